#!/usr/bin/env python3
"""Every Chinese text of the program is written once, in text/phrases.cpp:

  phrases_in_one_place.py SOURCE_DIR

Reads the string and character literals of the program's sources (app/,
site/, http/, download/, text/; comments may quote texts, tests may expect
them) and names each line outside text/phrases.cpp whose literal holds a
Chinese character. Exits 1 when there is one.
"""

import pathlib
import re
import sys

FOLDERS = ["app", "site", "http", "download", "text"]
HOME = pathlib.PurePosixPath("text/phrases.cpp")
CHINESE = re.compile("[\u3400-\u4dbf\u4e00-\u9fff]")
# A comment, a raw string, a string or a character literal, leftmost first.
TOKEN = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\((.*?)\)\1"|"((?:\\.|[^"\\\n])*)"|\'((?:\\.|[^\'\\\n])*)\'',
    re.DOTALL,
)


def chinese_literal_lines(text):
    """The line numbers of the literals in text that hold a Chinese character."""
    for token in TOKEN.finditer(text):
        literal = token.group(2) or token.group(3) or token.group(4)
        if literal and CHINESE.search(literal):
            yield text.count("\n", 0, token.start()) + 1


def main(source_dir):
    root = pathlib.Path(source_dir)
    found = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            relative = pathlib.PurePosixPath(path.relative_to(root))
            if path.suffix not in (".cpp", ".h") or relative == HOME:
                continue
            text = path.read_text(encoding="utf-8")
            found += [f"{relative}:{line}" for line in sorted(set(chinese_literal_lines(text)))]
    for place in found:
        print(f"{place}: a Chinese literal outside {HOME}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
