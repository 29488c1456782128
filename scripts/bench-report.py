#!/usr/bin/env python3
"""Runs the benchmark pairs listed in bench/pairs.txt and prints one table.

Each line of the list names one pair: our benchmark and its peer, both in the
same program, so that one process run measures them side by side. The table
gives both times and their ratio (ours / peer); the same rows go to a CSV file.

A second list, bench/frames.txt beside the pairs (or --frames FILE), names
the frame-time benchmarks: frames drawn on the display's GL, each run with
LP_NUM_THREADS=2, which report the median and the 99th percentile of their
frames in milliseconds (counters "median_ms", "p99_ms" and "frames"). They are
printed as a second table, "Frame times", and with --csv written to a second
CSV file beside the first (its name ending in "-frames.csv").

Usage: bench-report.py BUILD_DIR [PAIRS_FILE] [--csv FILE] [--frames FILE] [--runner CMD...]
The runner (for example testing/with-display.sh) is put before each program.
"""

import argparse
import csv
import json
import os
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


def run_json(build_dir, program, names, runner, extra=(), env=None):
    """Runs one program on exactly the named benchmarks; answers its JSON report."""
    binary = Path(build_dir) / "bench" / program
    if not binary.is_file():
        return None, f"{binary} is not built"
    pattern = "^(" + "|".join(re.escape(n) for n in sorted(names)) + ")$"
    command = runner + [str(binary), f"--benchmark_filter={pattern}", "--benchmark_format=json", *extra]
    done = subprocess.run(command, capture_output=True, text=True, check=False, env=env)
    if done.returncode != 0:
        return None, f"{program} failed ({done.returncode}): {done.stderr.strip()[-400:]}"
    try:
        return json.loads(done.stdout), None
    except json.JSONDecodeError as error:
        return None, f"{program} wrote no JSON report: {error}"


def run_program(build_dir, program, names, runner, repetitions):
    """Runs one program on exactly the named benchmarks; answers name -> ns per iteration."""
    extra = []
    if repetitions > 1:
        extra = [f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"]
    report, problem = run_json(build_dir, program, names, runner, extra)
    if problem:
        return None, problem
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
        # CPU time of the measuring thread: steady on a busy machine, where the
        # wall clock also counts the time other processes held the core. A
        # benchmark that asks for real time (its name ends in "/real_time",
        # as for work done on other threads or by the GL) keeps the wall clock.
        clock = "real_time" if name.endswith("/real_time") else "cpu_time"
        times[name] = row[clock] * NANOSECONDS[row.get("time_unit", "ns")]
    return times, None


@dataclass
class FrameRun:
    what: str
    program: str
    benchmark: str
    line: int


def read_frames(path):
    """Lines are "what | program | benchmark"; '#' starts a comment."""
    runs = []
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        text = raw.split("#", 1)[0].strip()
        if not text:
            continue
        fields = [f.strip() for f in text.split("|")]
        if len(fields) != 3 or not all(fields):
            raise SystemExit(f"{path}:{number}: want 3 non-empty fields separated by '|'")
        runs.append(FrameRun(*fields, line=number))
    return runs


def run_frames(build_dir, runs, runner, path):
    """Answers (rows of (run, median ms, p99 ms, frames, label), problems)."""
    env = dict(os.environ, LP_NUM_THREADS="2")
    by_program = {}
    for run in runs:
        by_program.setdefault(run.program, set()).add(run.benchmark)
    found, problems = {}, []
    for program, names in by_program.items():
        report, problem = run_json(build_dir, program, names, runner, env=env)
        if problem:
            problems.append(problem)
            continue
        for row in report.get("benchmarks", []):
            if row.get("error_occurred"):
                problems.append(f"{program} {row['name']}: {row.get('error_message', 'failed')}")
                continue
            if "median_ms" in row:
                found[row["name"]] = (row["median_ms"], row["p99_ms"], int(row.get("frames", 0)), row.get("label", ""))
    rows = []
    for run in runs:
        figures = found.get(run.benchmark)
        if figures is None and not any(run.program in p for p in problems):
            problems.append(f"{path}:{run.line}: {run.program} has no frame figures from {run.benchmark}")
        rows.append((run, *(figures or (None, None, None, ""))))
    return rows, problems


def print_table(table):
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for index, row in enumerate(table):
        print(" | ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if index == 0:
            print("-|-".join("-" * w for w in widths))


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
    parser.add_argument("--frames", default=None)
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
    print_table(table)

    frames_path = Path(args.frames) if args.frames else Path(args.pairs).parent / "frames.txt"
    frame_rows = []
    if frames_path.is_file():
        frame_rows, frame_problems = run_frames(args.build_dir, read_frames(frames_path), args.runner, frames_path)
        problems += frame_problems
        frame_table = [("Frame times", "Program", "Frames", "Median", "99th percentile", "Conditions")]
        for run, median, p99, count, label in frame_rows:
            frame_table.append((run.what, run.program, str(count) if count is not None else "-",
                                f"{median:.2f} ms" if median is not None else "-",
                                f"{p99:.2f} ms" if p99 is not None else "-", label))
        print()
        print_table(frame_table)

    if args.csv:
        with open(args.csv, "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out)
            writer.writerow(["area", "measured", "program", "ours", "ours_ns", "peer", "peer_benchmark", "peer_ns",
                             "ratio"])
            for pair, ours, peer, ratio in rows:
                writer.writerow([pair.area, pair.what, pair.program, pair.ours,
                                 f"{ours:.1f}" if ours is not None else "", pair.peer_text, pair.peer,
                                 f"{peer:.1f}" if peer is not None else "", f"{ratio:.3f}" if ratio is not None else ""])

    if args.csv and frame_rows:
        frames_csv = Path(args.csv).with_name(Path(args.csv).stem + "-frames.csv")
        with open(frames_csv, "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out)
            writer.writerow(["measured", "program", "benchmark", "frames", "median_ms", "p99_ms", "conditions"])
            for run, median, p99, count, label in frame_rows:
                writer.writerow([run.what, run.program, run.benchmark, count if count is not None else "",
                                 f"{median:.3f}" if median is not None else "", f"{p99:.3f}" if p99 is not None else "",
                                 label])

    for problem in problems:
        print(f"bench-report: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
