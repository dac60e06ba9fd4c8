#!/usr/bin/env python3
"""Writes a program's man page from its --help, which its option table prints, so the page
cannot drift from the options: man-page.py PROGRAM VERSION OUT.1

The help text is read as: a first line "NAME: summary" (or the summary alone), a "Usage:" line,
then sections ("Modes:", "Options ...:") of entries "  LEFT   TEXT" (TEXT may start on the next
line, indented). A program with modes gets one section for each mode, from "PROGRAM MODE --help".
"""
import re
import subprocess
import sys


def help_of(program, *words):
    out = subprocess.run([program, *words, "--help"], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def roff(text):
    text = text.replace("\\", "\\\\").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def sections(lines):
    """[(title, [(left, text)])] from the lines after the usage line."""
    result, entries = [], None
    for line in lines:
        if not line.strip():
            continue
        if not line.startswith(" "):
            entries = []
            result.append((line.rstrip(":"), entries))
        elif entries is not None:
            m = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
            if line.startswith(" " * 8) and entries:
                left, text = entries[-1]
                entries[-1] = (left, (text + " " + line.strip()).strip())
            elif m:
                entries.append((m.group(1), m.group(2) or ""))
    return result


def write_entries(out, entries):
    for left, text in entries:
        out.append(".TP")
        out.append("\\fB" + roff(left) + "\\fR")
        out.append(roff(text))


def main():
    program, version, path = sys.argv[1:4]
    name = program.rsplit("/", 1)[-1]
    lines = help_of(program)
    first = lines[0]
    summary = first.split(": ", 1)[1] if first.startswith(name + ":") else first
    usage = next((l for l in lines if l.startswith("Usage:")), "")
    usage = usage.replace("Usage: ", "").replace(program, name)
    body = lines[lines.index(next(l for l in lines if l.startswith("Usage:"))) + 1:]
    out = [
        '.TH %s 1 "" "velmor %s" "Velmor"' % (name.upper(), version),
        ".SH NAME",
        "%s \\- %s" % (roff(name), roff(summary.rstrip("."))),
        ".SH SYNOPSIS",
        "\\fB%s\\fR %s" % (roff(name), roff(usage.split(" ", 1)[1] if " " in usage else "")),
        ".SH DESCRIPTION",
        roff(summary),
    ]
    modes = []
    for title, entries in sections(body):
        out.append(".SH " + roff(title.upper()))
        write_entries(out, entries)
        if title == "Modes":
            modes = [left for left, _ in entries]
    for mode in modes:
        mode_lines = help_of(program, mode)
        out.append(".SH MODE: " + roff(mode.upper()))
        out.append(roff(mode_lines[0]))
        usage = next((l for l in mode_lines if l.startswith("Usage:")), "")
        out.append(".PP")
        out.append(roff(usage.replace("Usage: ", "").replace(program, name)))
        start = mode_lines.index(usage) + 1 if usage else 1
        for title, entries in sections(mode_lines[start:]):
            if title.startswith("Options of " + name):
                continue  # the program's own options have their section above
            out.append(".SS " + roff(title))
            write_entries(out, entries)
    out += [".SH SEE ALSO", "The reference pages in the docs folder of the Velmor sources: player.md, bundle-builder.md, embedding.md.", ""]
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
