#!/usr/bin/env python3
"""Runs the benchmark pairs listed in bench/pairs.txt and prints one table.

Each line of the list names one pair: our benchmark and its peer, both in the
same program, so that one process run measures them side by side. The table
gives both times and their ratio (ours / peer); the same rows go to a CSV file.

Usage: bench-report.py BUILD_DIR [PAIRS_FILE] [--csv FILE] [--runner CMD...]
The runner (for example testing/with-display.sh) is put before each program.
"""

import argparse
import csv
import json
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


@dataclass
class Pair:
    area: str
    what: str
    program: str
    ours: str
    peer: str
    peer_text: str
    line: int


def read_pairs(path):
    """Lines are "area | what | program | ours | peer | peer text"; '#' starts a comment."""
    pairs = []
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        text = raw.split("#", 1)[0].strip()
        if not text:
            continue
        fields = [f.strip() for f in text.split("|")]
        if len(fields) != 6 or not all(fields):
            raise SystemExit(f"{path}:{number}: want 6 non-empty fields separated by '|'")
        pairs.append(Pair(*fields, line=number))
    return pairs


def run_program(build_dir, program, names, runner, repetitions):
    """Runs one program on exactly the named benchmarks; answers name -> ns per iteration."""
    binary = Path(build_dir) / "bench" / program
    if not binary.is_file():
        return None, f"{binary} is not built"
    pattern = "^(" + "|".join(re.escape(n) for n in sorted(names)) + ")$"
    command = runner + [str(binary), f"--benchmark_filter={pattern}", "--benchmark_format=json"]
    if repetitions > 1:
        command += [f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"]
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        return None, f"{program} failed ({done.returncode}): {done.stderr.strip()[-400:]}"
    try:
        report = json.loads(done.stdout)
    except json.JSONDecodeError as error:
        return None, f"{program} wrote no JSON report: {error}"
    times = {}
    for row in report.get("benchmarks", []):
        if row.get("error_occurred"):
            continue
        name = row["name"]
        if repetitions > 1:
            # Aggregates are named "<name>_median"; the median stands for the pair.
            if row.get("aggregate_name") != "median":
                continue
            name = row["run_name"]
        times[name] = row["real_time"] * NANOSECONDS[row.get("time_unit", "ns")]
    return times, None


def show_time(ns):
    for unit, size in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= size:
            return f"{ns / size:.3g} {unit}"
    return f"{ns:.3g} ns"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("pairs", nargs="?", default=str(Path(__file__).resolve().parent.parent / "bench" / "pairs.txt"))
    parser.add_argument("--csv", default=None)
    parser.add_argument("--repetitions", type=int, default=1)
    parser.add_argument("--runner", nargs=argparse.REMAINDER, default=[])
    args = parser.parse_args()

    pairs = read_pairs(args.pairs)
    by_program = {}
    for pair in pairs:
        by_program.setdefault(pair.program, set()).update((pair.ours, pair.peer))

    times, problems = {}, []
    for program, names in by_program.items():
        found, problem = run_program(args.build_dir, program, names, args.runner, args.repetitions)
        if problem:
            problems.append(problem)
            continue
        times[program] = found

    rows = []
    for pair in pairs:
        found = times.get(pair.program, {})
        ours, peer = found.get(pair.ours), found.get(pair.peer)
        if pair.program in times and (ours is None or peer is None):
            missing = pair.ours if ours is None else pair.peer
            problems.append(f"{args.pairs}:{pair.line}: {pair.program} has no benchmark {missing}")
        ratio = ours / peer if ours is not None and peer else None
        rows.append((pair, ours, peer, ratio))

    header = ("Area", "Measured", "Ours", "Peer", "Peer time", "Ratio")
    table = [header]
    for pair, ours, peer, ratio in rows:
        table.append((pair.area, pair.what, show_time(ours) if ours is not None else "-", pair.peer_text,
                      show_time(peer) if peer is not None else "-", f"{ratio:.2f}" if ratio is not None else "-"))
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for index, row in enumerate(table):
        print(" | ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if index == 0:
            print("-|-".join("-" * w for w in widths))

    if args.csv:
        with open(args.csv, "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out)
            writer.writerow(["area", "measured", "program", "ours", "ours_ns", "peer", "peer_benchmark", "peer_ns",
                             "ratio"])
            for pair, ours, peer, ratio in rows:
                writer.writerow([pair.area, pair.what, pair.program, pair.ours,
                                 f"{ours:.1f}" if ours is not None else "", pair.peer_text, pair.peer,
                                 f"{peer:.1f}" if peer is not None else "", f"{ratio:.3f}" if ratio is not None else ""])

    for problem in problems:
        print(f"bench-report: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
