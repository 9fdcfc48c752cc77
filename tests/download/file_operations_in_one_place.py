#!/usr/bin/env python3
"""Every file operation of a download, a merge or the login's store goes through
download/local_file.h:

  file_operations_in_one_place.py SOURCE_DIR

Windows takes a path past 260 characters only in the extended-length form
that the local file's Windows side builds, and neither std::filesystem nor
the standard streams of mingw build it; Wine enforces no limit, so no test
run there would notice a file touched another way. Names each line of
download/ outside the platforms' own files (*_posix.cpp, *_win32.cpp) that
touches the file system through the standard library, and each such line of
media/ and of the login's store (app/login_store*). Exits 1 when there is one.
"""

import pathlib
import re
import sys

PLACES = ("download/*", "media/*", "app/login_store*")
# std::filesystem's operations (its path and value types are harmless), the
# standard streams and C's files.
OPERATION = re.compile(
    r"\b(?:std::filesystem|fs)::(?!path\b|u8path\b|file_type\b|perms\b|filesystem_error\b)\w+\s*\("
    r"|\b(?:std::filesystem|fs)::(?:recursive_)?directory_iterator\b"
    r"|\bstd::[io]?fstream\b|\b_?w?fopen\b"
)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)


def main(source_dir):
    root = pathlib.Path(source_dir)
    found = []
    for path in sorted(path for place in PLACES for path in root.glob(place)):
        if path.suffix not in (".cpp", ".h") or path.stem.endswith(("_posix", "_win32")):
            continue
        text = COMMENT.sub(lambda comment: "\n" * comment.group().count("\n"), path.read_text(encoding="utf-8"))
        for match in OPERATION.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            found.append(f"{path.parent.name}/{path.name}:{line}: {match.group().rstrip('( ')}")
    for place in found:
        print(f"{place}: a file operation outside download/local_file.h")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
