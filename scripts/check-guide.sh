#!/usr/bin/env bash
# Runs the fenced blocks of docs/guide.md marked "sh runnable", in order, in one shell, in an
# empty folder, with the build's programs on the PATH. Usage: check-guide.sh SOURCE BUILD
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script="$work/guide.sh"
{
  echo 'set -euo pipefail'
  awk '/^```sh runnable$/ {on = 1; next} /^```$/ {on = 0; next} on {print}' "$source_dir/docs/guide.md"
} > "$script"
blocks=$(grep -c '^```sh runnable$' "$source_dir/docs/guide.md")
cd "$work"
PATH="$build_dir/apps:$build_dir/tools:$PATH" bash "$script"
echo "guide: $blocks runnable blocks passed"
