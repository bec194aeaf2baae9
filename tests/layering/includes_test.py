"""Every header the program's sources include stays in their layer: a
folder's sources reach only their own folder and the folders below it, and
only through the include path the build gives the folder.

Two checks, so that no spelling gets around the include path:
- what the compiler read: each object's dependency file, written as it
  compiled, lists every file it opened; each is followed to its real path
  (through "..", absolute names and the build's include links alike) and
  must lie in the object's folder or one below it;
- how the sources spell it: an include names a header as the include path
  would find it, never with a ".." or an absolute path, nor through a macro
  (which the first check sees only as expanded in this build).

    includes_test.py SOURCE_DIR BUILD_DIR LAYER...    # lowest layer first
"""

import os
import re
import sys

INCLUDE = re.compile(r"^\s*(?:#|%:)\s*(include|include_next|import)\b\s*(.*)$")


def dependencies(path):
    """The files a dependency file lists, the object's own source among them."""
    with open(path, encoding="utf-8") as file:
        text = file.read().replace("\\\n", " ")
    files = []
    for rule in text.splitlines():
        _, colon, prerequisites = rule.partition(": ")
        if colon:
            # A blank inside a name is escaped with a backslash.
            files += [name.replace("\\ ", " ") for name in re.findall(r"(?:\\ |\S)+", prerequisites)]
    return files


def compiled(source_dir, build_dir, layers):
    """(folder, object's dependency file, file read outside the folder's reach)."""
    project = os.path.realpath(source_dir)
    build = os.path.realpath(build_dir)
    for index, folder in enumerate(layers):
        reach = set(layers[: index + 1])
        found = 0
        for root, _, names in os.walk(os.path.join(build_dir, folder, "CMakeFiles")):
            for name in names:
                if not name.endswith(".o.d"):
                    continue
                found += 1
                depfile = os.path.join(root, name)
                for dependency in dependencies(depfile):
                    real = os.path.realpath(os.path.join(build_dir, dependency))
                    if os.path.commonpath([real, project]) != project or os.path.commonpath([real, build]) == build:
                        continue
                    top = os.path.relpath(real, project).split(os.sep)[0]
                    if top not in reach:
                        yield folder, os.path.relpath(depfile, build_dir), os.path.relpath(real, project)
        if found == 0:
            yield folder, "(none)", "no dependency file: the build must come first, with a generator that writes them"


def spelled(source_dir, layers):
    """(source, line number, include) that leaves the include path."""
    for folder in layers:
        for root, _, names in os.walk(os.path.join(source_dir, folder)):
            for name in sorted(names):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as file:
                    lines = file.read().replace("\\\n", "").splitlines()
                for number, line in enumerate(lines, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    operand = match.group(2)
                    header = re.match(r'"([^"]*)"|<([^>]*)>', operand)
                    named = header and (header.group(1) if header.group(1) is not None else header.group(2))
                    if not named or named.startswith("/") or ".." in re.split(r"[/\\]", named):
                        yield os.path.relpath(path, source_dir), number, line.strip()


def main():
    source_dir, build_dir, layers = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = [f"{folder}: {depfile} read {header}" for folder, depfile, header in compiled(source_dir, build_dir, layers)]
    failures += [f"{source}:{number}: {line}: not through the include path"
                 for source, number, line in spelled(source_dir, layers)]
    for failure in failures:
        print(failure)
    print(f"{len(failures)} includes out of their layer" if failures else "every include stays in its layer")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
