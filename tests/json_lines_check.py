#!/usr/bin/env python3
"""Parses every line that the JSON rows of json_test printed with Python's
own JSON parser (strictly: no NaN, no infinities), so that zelkin's JSON is
checked by a parser that neither zelkin nor its tests wrote.

Usage: json_lines_check.py FILE MINIMUM -- FILE holds the lines, at least
MINIMUM of them."""
import json
import sys


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def main():
    path, minimum = sys.argv[1], int(sys.argv[2])
    with open(path, "rb") as lines_file:
        lines = lines_file.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    failures = 0
    for number, line in enumerate(lines, 1):
        try:
            json.loads(line.decode("utf-8"), parse_constant=refuse_constant)
        except (UnicodeDecodeError, ValueError) as error:
            failures += 1
            print(f"{path}:{number}: {error}: {line!r}")
    if len(lines) < minimum:
        print(f"{path}: {len(lines)} lines, fewer than the {minimum} expected")
        failures += 1
    print(f"{len(lines)} lines, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
