#!/usr/bin/env bash
# Installs the debugger tests' DAP client (npm @vscode/debugadapter-testsupport, pinned by
# tests/dap/package-lock.json) into a folder of its own: DEST/node_modules. A folder already
# installed from the same lock file is kept.
set -euo pipefail
SRC=$1
DEST=$2
mkdir -p "$DEST"
if [ -d "$DEST/node_modules/@vscode/debugadapter-testsupport" ] && cmp -s "$SRC/package-lock.json" "$DEST/package-lock.json"; then
  exit 0
fi
cp "$SRC/package.json" "$SRC/package-lock.json" "$DEST/"
cd "$DEST"
npm ci --no-audit --no-fund --loglevel=error
