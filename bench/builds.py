#!/usr/bin/env python3
"""Builds of zelkin against each other on the benchmark's documents.

  builds.py --zelkin NAME=BINARY [--zelkin NAME=BINARY]... [--build DIR]
            [--data DIR] [--reps N] [--startup-runs N] [--only NAME,...]
            [--huge-pages] [--raw FILE] [--label TEXT]

Where ratios.py holds zelkin's actions against each other on the 30 MiB
catalogue, this holds whole builds against each other, workload by
workload, in CPU time (user + system), wall time and peak memory (wait4's
ru_maxrss): a count and a get-text of the 30 MB and the 100 MB catalogues,
-f and -l on the 30 MB one, the document 100,000 levels deep, a document
of small records (bench/gen_docs.py items, 300,000 and 1,000,000 of them),
start-up on the 50-byte document, -H over 2,000 and 10,000 small files,
and -H over the 30 MB catalogue three times and 100 small files (the peak
memory of a run over many documents). With --huge-pages every command also
runs with glibc's heap on transparent huge pages
(GLIBC_TUNABLES=glibc.malloc.hugetlb=1) right after its plain run.

The builds run interleaved, each command by each build in turn (the
builds' order turning every round), so that a slow spell of the shared
machine falls on all of them alike. The tables give medians, and each
build's CPU time and peak memory as a multiple of the first build's: the
CPU time's as the median of the ratios of runs made one right after the
other, with their range in brackets, which a slow spell moves less than
a ratio of medians.
The documents are made in --data when missing (about 400 MB).
"""

import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

import bench

HERE = os.path.dirname(os.path.abspath(__file__))

# (file or folder in --data, gen_docs.py arguments before the output).
DOCUMENTS = [
    ("catalog30.xml", ["catalog", "30"]),
    ("catalog.xml", ["catalog", "100"]),
    ("deep.xml", ["deep", "100000"]),
    ("items30.xml", ["items", "300000"]),
    ("items.xml", ["items", "1000000"]),
    ("tiny.xml", ["tiny"]),
    ("small2000", ["small", "2000"]),
    ("small10000", ["small", "10000"]),
]

TITLE_Q = "/catalog/record[3]/title"


def make_documents(data):
    """Each document made when missing, under a temporary name first, so
    that another run sharing the folder never reads half of one."""
    os.makedirs(data, exist_ok=True)
    for name, words in DOCUMENTS:
        path = os.path.join(data, name)
        if os.path.exists(path):
            continue
        partial = "%s.part%d" % (path, os.getpid())
        subprocess.run([sys.executable, os.path.join(HERE, "gen_docs.py")] + words + [partial],
                       check=True, stdout=subprocess.DEVNULL)
        os.replace(partial, path)


def small_files(data, folder, count=None):
    names = sorted(n for n in os.listdir(os.path.join(data, folder)) if n.endswith(".xml"))
    return [os.path.join(data, folder, n) for n in names[:count]]


def workloads(data):
    """(name, what, arguments after the program, runs a round)."""
    d = lambda name: os.path.join(data, name)
    cat30, cat = d("catalog30.xml"), d("catalog.xml")
    many_memory = [cat30] * 3 + small_files(data, "small2000", 100)
    return [
        ("count 30", "-c //record, 30 MB catalogue", ["-c", "//record", cat30], 1),
        ("get-text 30", "get-text %s, 30 MB" % TITLE_Q, [TITLE_Q, cat30], 1),
        ("full query 30", "-f '/catalog/record[position() <= 10000]', 30 MB",
         ["-f", "/catalog/record[position() <= 10000]", cat30], 1),
        ("list 30", "-l //title, 30 MB", ["-l", "//title", cat30], 1),
        ("count 100", "-c //record, 100 MB catalogue", ["-c", "//record", cat], 1),
        ("get-text 100", "get-text %s, 100 MB" % TITLE_Q, [TITLE_Q, cat], 1),
        ("deep count", "-c //d, 100,000 levels deep", ["-c", "//d", d("deep.xml")], 3),
        ("deep get-text", "get-text //e, 100,000 levels deep", ["//e", d("deep.xml")], 3),
        ("items count 30", "-c //item, 300,000 small records (30 MB)",
         ["-c", "//item", d("items30.xml")], 1),
        ("items get-text 30", "get-text //item[last()]/name, 300,000 small records",
         ["//item[last()]/name", d("items30.xml")], 1),
        ("items count", "-c //item, 1,000,000 small records (100 MB)",
         ["-c", "//item", d("items.xml")], 1),
        ("start-up", "get-text //b, 50-byte document", ["//b", d("tiny.xml")], 30),
        ("many 2000", "-H /record/title, 2,000 files of 400 bytes",
         ["-H", "/record/title"] + small_files(data, "small2000"), 3),
        ("many 10000", "-H /record/title, 10,000 files of 400 bytes",
         ["-H", "/record/title"] + small_files(data, "small10000"), 1),
        ("many memory", "-H //title, 30 MB catalogue three times and 100 small files",
         ["-H", "//title"] + many_memory, 1),
    ]


def parse_builds(given):
    builds = []
    for one in given:
        if "=" not in one:
            sys.exit("builds.py: give each build as NAME=BINARY")
        name, path = one.split("=", 1)
        if not os.access(path, os.X_OK):
            sys.exit("builds.py: %s is not an executable zelkin" % path)
        builds.append((name, os.path.abspath(path)))
    if not builds or len({n for n, _ in builds}) != len(builds):
        sys.exit("builds.py: give one --zelkin NAME=BINARY or more, each with its own NAME")
    return builds


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zelkin", action="append", default=[], metavar="NAME=BINARY")
    ap.add_argument("--build", default="build-bench", help="folder holding bench/zelkin_launch")
    ap.add_argument("--data", default="", help="documents' folder (default BUILD/bench-data)")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--only", default="", help="workloads by name, comma-separated")
    ap.add_argument("--huge-pages", action="store_true",
                    help="also run every command with glibc's heap on huge pages")
    ap.add_argument("--limit", type=float, default=300.0)
    ap.add_argument("--raw", default="", help="also write every run's figures as JSON")
    ap.add_argument("--label", default="")
    args = ap.parse_args()

    launcher = os.path.join(args.build, "bench", "zelkin_launch")
    if not os.access(launcher, os.X_OK):
        sys.exit("builds.py: no %s; build it with -DZELKIN_BUILD_BENCH=ON" % launcher)
    builds = parse_builds(args.zelkin)
    data = args.data or os.path.join(args.build, "bench-data")
    make_documents(data)
    loads = workloads(data)
    if args.only:
        wanted = [w.strip() for w in args.only.split(",")]
        unknown = set(wanted) - {w[0] for w in loads}
        if unknown:
            sys.exit("builds.py: no workload %s" % ", ".join(sorted(unknown)))
        loads = [w for w in loads if w[0] in wanted]
    variants = [""] + ([bench.HUGE_SUFFIX] if args.huge_pages else [])
    envs = {v: bench.environment("zelkin" + v) for v in variants}
    load_before = bench.load_average()

    # Every build answers every workload once before any timing, and all
    # print the same bytes.
    failed, notes = {}, []
    out = os.path.join(data, "out", "builds.%d.out" % os.getpid())
    os.makedirs(os.path.dirname(out), exist_ok=True)
    for key, _, argv, _ in loads:
        first = None
        for name, path in builds:
            _, _, status, err, _ = bench.launch(launcher, [path] + argv, None, out, args.limit,
                                                envs[""])
            with open(out, "rb") as f:
                got = f.read()
            if status != "0" or not got.strip():
                failed[(name, key)] = "status %s: %s" % (status, err.strip()[:120])
            elif first is None:
                first = got
            elif got != first:
                notes.append("%s, %s: prints other bytes than %s" % (name, key, builds[0][0]))
    if os.path.exists(out):
        os.remove(out)
    for (name, key), why in sorted(failed.items()):
        print("%s, %s: not timed, %s" % (name, key, why), file=sys.stderr)
    for note in notes:
        print(note, file=sys.stderr)

    runs = {(n + v, k): dict(seconds=[], cpu=[], max_rss_kib=[])
            for n, _ in builds for v in variants for k, *_ in loads}
    for round_index in range(args.reps):
        turn = round_index % len(builds)
        order = builds[turn:] + builds[:turn]
        for key, _, argv, count in loads:
            for _ in range(count):
                for name, path in order:
                    for v in variants:
                        if (name, key) in failed:
                            continue
                        seconds, rss, status, _, cpu = bench.launch(
                            launcher, [path] + argv, None, limit=args.limit, env=envs[v])
                        if status != "0":
                            failed[(name, key)] = "status %s in round %d" % (status,
                                                                             round_index + 1)
                            continue
                        r = runs[(name + v, key)]
                        r["seconds"].append(seconds)
                        r["cpu"].append(cpu)
                        r["max_rss_kib"].append(rss)
        print("round %d of %d done" % (round_index + 1, args.reps), file=sys.stderr, flush=True)

    med = {nk: {f: statistics.median(vals) for f, vals in r.items()}
           for nk, r in runs.items() if r["cpu"]}
    facts = dict(load_before=load_before, load_after=bench.load_average())
    print(render(builds, variants, loads, runs, med, failed, notes, facts, args))
    if args.raw:
        with open(args.raw, "w") as f:
            json.dump(dict(builds=dict(builds), facts=facts,
                           runs={"%s: %s" % nk: r for nk, r in runs.items()}), f, indent=1)


def paired_ratio(runs, a, b):
    """The median and the range of the ratios of runs made one right after
    the other, a's over b's."""
    ratios = [x / y for x, y in zip(runs[a]["cpu"], runs[b]["cpu"]) if y > 0]
    if not ratios:
        return "—"
    return "%.2f [%.2f–%.2f]" % (statistics.median(ratios), min(ratios), max(ratios))


def render(builds, variants, loads, runs, med, failed, notes, facts, args):
    names = [n for n, _ in builds]
    first = names[0]
    lines = ["Medians of %d interleaved rounds%s; CPU time is user + system; peak memory is "
             "wait4's ru_maxrss; each later build's CPU time and peak memory as a multiple of "
             "%s's, the CPU time's as the median of the ratios of runs made one right after "
             "the other, with their range." % (
                 args.reps, " (" + args.label + ")" if args.label else "", first),
             "Machine: %s, %d cores, Linux %s; %s. Load average (1, 5, 15 minutes): %s before, "
             "%s after." % (bench.cpu_model(), os.cpu_count() or 0, platform.release(),
                            datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
                            facts["load_before"], facts["load_after"]),
             ""]
    for v in variants:
        if v:
            lines += ["With glibc's heap on transparent huge pages (%s); in brackets, CPU time "
                      "with huge pages / plain, of the same build:" % bench.HUGE_TUNABLE, ""]
        head = "| workload | " + " | ".join("%s CPU | %s wall | %s peak" % (n, n, n)
                                            for n in names)
        head += "".join(" | CPU %s / %s | peak %s / %s" % (n, first, n, first)
                        for n in names[1:])
        lines += [head + " |", "|---|" + "---|---|---|" * len(names) + "---|---|" * (
            len(names) - 1)]
        for key, what, _, _ in loads:
            cells = []
            for n in names:
                m = med.get((n + v, key))
                if not m:
                    cells.append("failed | — | —")
                    continue
                cpu = bench.fmt_time(m["cpu"])
                plain = med.get((n, key))
                if v and plain and plain["cpu"] > 0:
                    cpu += " (%.2f)" % (m["cpu"] / plain["cpu"])
                cells.append("%s | %s | %.1f MiB" % (cpu, bench.fmt_time(m["seconds"]),
                                                     m["max_rss_kib"] / 1024))
            for n in names[1:]:
                a, b = med.get((n + v, key)), med.get((first + v, key))
                cells.append("%s | %.3f" % (paired_ratio(runs, (n + v, key), (first + v, key)),
                                            a["max_rss_kib"] / b["max_rss_kib"])
                             if a and b else "— | —")
            lines.append("| %s | %s |" % (what.replace("|", "\\|"), " | ".join(cells)))
        lines.append("")
    if failed:
        lines.append("Not timed:")
        lines += ["- %s, %s: %s" % (n, k, why) for (n, k), why in sorted(failed.items())]
        lines.append("")
    if notes:
        lines.append("Answers that differ:")
        lines += ["- " + note for note in notes]
        lines.append("")
    return "\n".join(lines)


if __name__ == "__main__":
    main()
