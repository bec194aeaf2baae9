"""Summarises bench/profile's callgrind listings and exit snapshots as Markdown.

Usage: python3 summarize_profile.py PROFILE_FOLDER
"""

import glob
import os
import re
import sys

FUNCTION_LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(\S.*?)(?:\s+\[(.+)\])?$")
TOP_FUNCTIONS = 5


def read_functions(path):
    """Total instructions, and (instructions, function, object) by function."""
    total, functions = 0, []
    with open(path) as file:
        for line in file:
            match = FUNCTION_LINE.match(line)
            if not match:
                continue
            count = int(match.group(1).replace(",", ""))
            where = match.group(2)
            if where == "PROGRAM TOTALS":
                total = count
                continue
            function = where.split(":", 1)[1] if ":" in where else where
            functions.append((count, function, os.path.basename(match.group(3) or "")))
    return total, functions


LIBRARIES = (("libqrencode", "libqrencode"), ("libpng", "libpng"), ("libz.so", "zlib"), ("libjpeg", "libjpeg"),
             ("libc.so", "libc"), ("ld-linux", "ld.so"))


def library(name):
    for prefix, label in LIBRARIES:
        if name.startswith(prefix):
            return label
    return name


def instruction_table(folder):
    lines = [
        "| job | instructions (M) | in the program's own file | "
        + " | ".join(label for _, label in LIBRARIES)
        + " | top functions (share of all) |",
        "|---|---:|---:|" + "---:|" * len(LIBRARIES) + "---|",
    ]
    for path in sorted(glob.glob(os.path.join(folder, "*.functions"))):
        job = os.path.basename(path)[: -len(".functions")]
        total, functions = read_functions(path)
        program = next((where for _, function, where in functions if function == "main"), None)
        shares = {}
        for count, _, where in functions:
            label = "program" if where == program else library(where)
            shares[label] = shares.get(label, 0) + count
        top = ", ".join(f"{name[:48]}{f' ({library(where)})' if where else ''} {count / total:.0%}"
                        for count, name, where in sorted(functions, reverse=True)[:TOP_FUNCTIONS])
        labels = ["program"] + [label for _, label in LIBRARIES]
        cells = " | ".join(f"{shares.get(label, 0) / total:.0%}" for label in labels)
        lines.append(f"| {job} | {total / 1e6:.2f} | {cells} | {top} |")
    return lines


def read_snapshot(prefix):
    status = {}
    with open(prefix + ".status") as file:
        for line in file:
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                status[key] = int(value.split()[0])
    resident, program, current = {}, None, None
    with open(prefix + ".smaps") as file:
        for line in file:
            fields = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+$", fields[0]):
                current = fields[5] if len(fields) > 5 else ""
                program = program or current
            elif fields[0] == "Rss:":
                label = mapping_label(current, program)
                resident[label] = resident.get(label, 0) + int(fields[1])
    return status, resident


def mapping_label(path, program):
    if path == program:
        return "program"
    name = os.path.basename(path)
    if name.startswith("libc.so"):
        return "libc"
    if name.startswith("ld-linux"):
        return "ld.so"
    if path == "[heap]":
        return "heap"
    # The snapshot module is the profile's own, and counts with the other files.
    if path.startswith("/") and ".so." in name:
        return "other shared libraries"
    if path.startswith("/"):
        return "other files"
    return "stack and anonymous"


def memory_table(folder):
    columns = ["program", "libc", "ld.so", "other shared libraries", "other files", "heap", "stack and anonymous"]
    lines = [
        "| process | peak (VmHWM) | resident at exit: " + " | ".join(columns) + " | of which anonymous |",
        "|---|" + "---:|" * (len(columns) + 2),
    ]
    for path in sorted(glob.glob(os.path.join(folder, "*.status"))):
        prefix = path[: -len(".status")]
        status, resident = read_snapshot(prefix)
        cells = " | ".join(str(resident.get(column, 0)) for column in columns)
        lines.append(f"| {os.path.basename(prefix)} | {status['VmHWM']} | {cells} | {status['RssAnon']} |")
    return lines


def main():
    folder = sys.argv[1]
    print("Instructions by callgrind (the same from run to run):\n")
    print("\n".join(instruction_table(folder)))
    print("\nResident memory in KiB, by mapping, as the process exits (one run each):\n")
    print("\n".join(memory_table(folder)))


if __name__ == "__main__":
    main()
