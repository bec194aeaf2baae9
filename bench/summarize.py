"""Turns bench/run's raw figures into the Markdown tables of bench/README.md.

Usage: python3 summarize.py RESULTS_FOLDER
"""

import datetime
import glob
import json
import os
import statistics
import sys

PEERS = ["qrencode", "zint"]
MEBIBYTE_KIB = 1024


def read_rounds(folder):
    """Every run's wall time in ms, round by round, and every round's mean CPU time, per command."""
    rounds, cpu = {}, {}
    for path in sorted(glob.glob(os.path.join(folder, "round-*.json"))):
        with open(path) as file:
            for result in json.load(file)["results"]:
                name = result["command"]
                rounds.setdefault(name, []).append([t * 1000 for t in result["times"]])
                cpu.setdefault(name, []).append((result["user"] + result["system"]) * 1000)
    return rounds, cpu


def pair_ratios(numerator, denominator):
    """Run i of one command over run i of the other in the same round, round by round."""
    return [[a / b for a, b in zip(ours, theirs)] for ours, theirs in zip(numerator, denominator)]


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as file:
        for line in file:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{model}, {os.cpu_count()} cores"


def timing_table(rounds, cpu):
    median = {name: statistics.median(t for round in values for t in round) for name, values in rounds.items()}
    lines = [
        "| job | command | median wall (ms) | mean CPU, user + sys (ms) | ratio | ratio by round, min – max |",
        "|---|---|---:|---:|---:|---|",
    ]

    def row(job, name, numerator=None, denominator=None):
        ratio = spread = ""
        if numerator:
            by_round = pair_ratios(rounds[numerator], rounds[denominator])
            ratio = f"{statistics.median(r for round in by_round for r in round):.2f}"
            per_round = [statistics.median(round) for round in by_round]
            spread = f"{min(per_round):.2f} – {max(per_round):.2f}"
        lines.append(f"| {job} | {name} | {median[name]:.2f} | {statistics.mean(cpu[name]):.2f} | {ratio} | {spread} |")

    for job, velmora, size in (("default", "velmora-default", "default"), ("large PNG", "velmora-large-png", "large")):
        row(job, velmora)
        for peer in PEERS:
            row(job, f"{peer}-{size}", velmora, f"{peer}-{size}")
        if size == "default":
            row(job, "floor-default", velmora, "floor-default")
    for job, name in (("large JPEG", "velmora-large-jpg"), ("large BMP", "velmora-large-bmp")):
        row(job, name, name, "velmora-large-png")
    for name in ("velmora-default", "velmora-large-png", "velmora-large-jpg", "velmora-large-bmp"):
        if f"before-{name}" in rounds:
            row("before", f"before-{name}", name, f"before-{name}")
    for name in ("baseline", "baseline-iostreams", "baseline-tclap", "true", "velmora-version"):
        row("start and exit", name)
    for peer in PEERS:
        row("start and exit", f"{peer}-version", "velmora-version", f"{peer}-version")
    some = next(iter(rounds.values()))
    return lines, sum(len(round) for round in some), len(some)


def memory_table(folder):
    samples = {}
    with open(os.path.join(folder, "memory.tsv")) as file:
        for line in file:
            name, kib = line.split()
            samples.setdefault(name, []).append(int(kib))
    peak = {name: statistics.median(values) for name, values in samples.items()}
    baseline = peak["baseline"]
    lines = [
        "| process | max RSS (KiB) | over the baseline (KiB) | over the same tool's --version (KiB) "
        "| velmora within 1 MiB of the baseline |",
        "|---|---:|---:|---:|---|",
    ]
    for name, kib in peak.items():
        tool = name.split("-")[0]
        own_start = peak.get(f"{tool}-version")
        over_start = f"{kib - own_start:+.0f}" if own_start and not name.endswith("-version") else ""
        verdict = ""
        if tool == "velmora" and not name.endswith("-version"):
            verdict = "yes" if kib - baseline <= MEBIBYTE_KIB else "no"
        lines.append(f"| {name} | {kib:.0f} | {kib - baseline:+.0f} | {over_start} | {verdict} |")
    return lines


def main():
    folder = sys.argv[1]
    rounds, cpu = read_rounds(folder)
    timing, runs, round_count = timing_table(rounds, cpu)
    png_bytes = {}
    for size in ("default", "large"):
        with open(os.path.join(folder, f"{size}-png-bytes")) as file:
            png_bytes[size] = int(file.read())
    print(f"Measured {datetime.date.today()} on {machine()}: {runs} runs of each command in {round_count} rounds.\n")
    print("\n".join(timing))
    print("\nratio: the median, over every pair of runs (run i of each command in the same round), of velmora's"
          " wall time over the peer's in a peer's row (velmora --version over the peer's --version in the last"
          " rows), of the job's over the large PNG job's in the JPEG and BMP rows, of velmora's default job over"
          " the floor program's (which only writes the same bytes) in the floor row, of velmora's job over the other"
          " build's (VELMORA_BEFORE) in a before row; by round: the median of each"
          " round's pairs.\n")
    print("\n".join(memory_table(folder)))
    print(f"\nThe default PNG is {png_bytes['default']} bytes, the large PNG {png_bytes['large']} bytes.")


if __name__ == "__main__":
    main()
