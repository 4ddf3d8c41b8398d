#!/usr/bin/env python3
"""Ratios between zelkin's own command lines, for one build or several.

  ratios.py [--zelkin [NAME=]BINARY]... [--build DIR] [--data DIR] [--reps N]
            [--results FILE] [--raw FILE] [--label TEXT]

What an action costs beyond the load it shares with the cheapest action on
the same document: get-text and a full query beside a count of the same
query, a document read from standard input (-@) beside the same file named,
the windows-1252 catalogue's get-text beside its count, on the catalogue
written in a default namespace, a count by a bound prefix (-N c=URI
//c:record) beside the same count by the name as written, and the same
pair on elements nested 100,000 deep whose outermost one alone declares the
namespace (-N d=URI -c //d:e beside -c //e), where a bound name must not
search every element's ancestors for the declaration. Every command
also reports its peak memory (wait4's ru_maxrss), listing and the pipe
named /dev/stdin included, so that a new build's memory can be held against
an old one's command by command.

Give --zelkin once per build, for example
  --zelkin before=/path/to/old/zelkin --zelkin after=build-bench/zelkin
and the builds run interleaved, each command by each build in turn (the
builds' order turning every round), so that a slow spell of the shared
machine falls on all of them alike; the tables put them side by side.
Without --zelkin, DIR/zelkin runs alone.

The documents are the 30 MiB catalogue of bench/gen_docs.py (catalog30.xml,
which bench/run.sh also makes), its windows-1252 conversion
(catalog30-1252.xml), the same records in a default namespace
(catalog30-ns.xml) and the nested elements (nested-ns.xml, gen_docs.py
nested); all are made in --data when missing. Times come from
zelkin_launch (built by bench/run.sh in DIR/bench). The ratios are of
medians, of CPU time (user + system of the command, which other work on
the machine disturbs less) and of wall time.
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

START_Q = "/catalog/record[3]/title"
FULL_Q = "/catalog/record[position() <= 10000]"
PIPE = bench.PIPE_PREFIX
# The default namespace of catalog30-ns.xml.
CATALOG_NS = "urn:example:catalog"
# nested-ns.xml: elements e nested this deep, in this default namespace.
NESTED_DEPTH = 100000
NESTED_NS = "urn:y"
HEADING = "## Engine ratios"
# A build's peak memory counts as higher than the first build's past this
# ratio: ru_maxrss moves by a few pages from one run to the next.
MEMORY_SLACK = 1.01


def commands(cat, cat1252, catns, nested):
    """(key, what the command is, arguments after the program, standard
    input: a file, PIPE and a file fed through a pipe, or None), in the
    order of a round: the two commands of a ratio run one after the other,
    so that they meet the same spell of the machine."""
    return [
        ("get-text -c", "-c " + START_Q, ["-c", START_Q, cat], None),
        ("get-text", "get-text " + START_Q, [START_Q, cat], None),
        ("get-text -@", "-@ %s < FILE" % START_Q, ["-@", START_Q], cat),
        ("get-text -@ pipe", "cat FILE | zelkin -@ " + START_Q, ["-@", START_Q], PIPE + cat),
        ("full query -c", "-c '%s'" % FULL_Q, ["-c", FULL_Q, cat], None),
        ("full query", "-f '%s'" % FULL_Q, ["-f", FULL_Q, cat], None),
        ("count", "-c //record FILE", ["-c", "//record", cat], None),
        ("count -@", "-@ -c //record < FILE", ["-@", "-c", "//record"], cat),
        ("get-text 1252 -c", "-c %s, windows-1252" % START_Q, ["-c", START_Q, cat1252], None),
        ("get-text 1252", "get-text %s, windows-1252" % START_Q, [START_Q, cat1252], None),
        ("list", "-l //title FILE", ["-l", "//title", cat], None),
        ("list -@", "-@ -l //title < FILE", ["-@", "-l", "//title"], cat),
        ("get-text pipe", "cat FILE | zelkin %s /dev/stdin" % START_Q,
         [START_Q, "/dev/stdin"], PIPE + cat),
        ("count pipe", "cat FILE | zelkin -c //record /dev/stdin",
         ["-c", "//record", "/dev/stdin"], PIPE + cat),
        ("list pipe", "cat FILE | zelkin -l //title /dev/stdin",
         ["-l", "//title", "/dev/stdin"], PIPE + cat),
        ("count ns", "-c //record FILE-NS", ["-c", "//record", catns], None),
        ("count ns bound", "-N c=%s -c //c:record FILE-NS" % CATALOG_NS,
         ["-N", "c=" + CATALOG_NS, "-c", "//c:record", catns], None),
        ("nested", "-c //e FILE-NESTED", ["-c", "//e", nested], None),
        ("nested bound", "-N d=%s -c //d:e FILE-NESTED" % NESTED_NS,
         ["-N", "d=" + NESTED_NS, "-c", "//d:e", nested], None),
    ]


# (what, numerator, denominator, goal or None for a figure shown only).
RATIOS = [
    ("get-text ÷ -c, " + START_Q, "get-text", "get-text -c", 1.10),
    ("-f ÷ -c, " + FULL_Q, "full query", "full query -c", 1.30),
    ("-@ -c //record < FILE ÷ -c //record FILE", "count -@", "count", 1.10),
    ("-@ get-text < FILE ÷ get-text FILE", "get-text -@", "get-text", 1.10),
    ("cat FILE | -@ get-text ÷ get-text FILE", "get-text -@ pipe", "get-text", None),
    ("get-text ÷ -c, windows-1252", "get-text 1252", "get-text 1252 -c", 1.10),
    ("-N c=URI -c //c:record ÷ -c //record, default namespace", "count ns bound", "count ns",
     1.30),
    ("-N d=URI -c //d:e ÷ -c //e, nested 100,000 deep", "nested bound", "nested", 2.00),
]

# Commands that must print the same bytes as another one: the same
# document, read another way.
SAME_AS = {"count -@": "count", "count pipe": "count", "get-text -@": "get-text",
           "get-text -@ pipe": "get-text", "get-text pipe": "get-text",
           "list -@": "list", "list pipe": "list", "count ns bound": "count ns",
           "nested bound": "nested"}


def make_documents(data):
    """The catalogue, its windows-1252 twin, made as bench/run.sh makes its
    own (characters windows-1252 lacks become iconv's transliterations), its
    twin in a default namespace, and the nested elements."""
    here = os.path.dirname(os.path.abspath(__file__))
    cat = os.path.join(data, "catalog30.xml")
    cat1252 = os.path.join(data, "catalog30-1252.xml")
    catns = os.path.join(data, "catalog30-ns.xml")
    nested = os.path.join(data, "nested-ns.xml")
    os.makedirs(data, exist_ok=True)
    for path, extra in ((cat, []), (catns, [CATALOG_NS])):
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(here, "gen_docs.py"), "catalog", "30",
                            path] + extra, check=True, stdout=subprocess.DEVNULL)
    if not os.path.exists(cat1252):
        partial = cat1252 + ".part"
        with open(partial, "wb") as out:
            subprocess.run(["sh", "-c", "iconv -f UTF-8 -t WINDOWS-1252//TRANSLIT \"$0\" | "
                            "sed '1s/encoding=\"UTF-8\"/encoding=\"windows-1252\"/'", cat],
                           check=True, stdout=out)
        os.replace(partial, cat1252)
    if not os.path.exists(nested):
        subprocess.run([sys.executable, os.path.join(here, "gen_docs.py"), "nested",
                        str(NESTED_DEPTH), nested, NESTED_NS], check=True)
    return cat, cat1252, catns, nested


def parse_builds(given, build):
    builds = []
    for one in given or [os.path.join(build, "zelkin")]:
        name, path = one.split("=", 1) if "=" in one else (
            "zelkin" if not given or len(given) == 1 else one, one)
        if not os.access(path, os.X_OK):
            sys.exit("ratios.py: %s is not an executable zelkin" % path)
        builds.append((name, os.path.abspath(path)))
    if len({n for n, _ in builds}) != len(builds):
        sys.exit("ratios.py: give each --zelkin its own NAME=")
    return builds


def version(path):
    res = subprocess.run([path, "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=False)
    lines = res.stdout.decode(errors="replace").splitlines()
    return lines[0] if lines else "?"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zelkin", action="append", default=[], metavar="[NAME=]BINARY")
    ap.add_argument("--build", default="build-bench",
                    help="folder holding bench/zelkin_launch (and zelkin when no --zelkin)")
    ap.add_argument("--data", default="", help="documents' folder (default BUILD/bench-data)")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--limit", type=float, default=300.0,
                    help="seconds after which a run is stopped and counted as failed")
    ap.add_argument("--results", default="",
                    help="also put the section into this markdown file, in place of an "
                         "earlier one")
    ap.add_argument("--raw", default="", help="also write every run's figures as JSON")
    ap.add_argument("--label", default="")
    args = ap.parse_args()

    launcher = os.path.join(args.build, "bench", "zelkin_launch")
    if not os.access(launcher, os.X_OK):
        sys.exit("ratios.py: no %s; build it with bench/run.sh or with "
                 "-DZELKIN_BUILD_BENCH=ON" % launcher)
    builds = parse_builds(args.zelkin, args.build)
    cat, cat1252, catns, nested = make_documents(args.data or
                                                 os.path.join(args.build, "bench-data"))
    cmds = commands(cat, cat1252, catns, nested)
    env = bench.environment("zelkin")
    load_before = bench.load_average()

    # Every command by every build once, before any timing: it must succeed
    # and print what the same document read another way prints.
    failed, notes, first_answers = {}, [], None
    scratch = os.path.join(os.path.dirname(cat), "out")
    os.makedirs(scratch, exist_ok=True)
    for name, path in builds:
        answers = {}
        for key, _, argv, stdin in cmds:
            out = os.path.join(scratch, "ratios.out")
            _, _, status, err, _ = bench.launch(launcher, [path] + argv, stdin, out,
                                                args.limit, env)
            with open(out, "rb") as f:
                answers[key] = f.read()
            os.remove(out)
            if status != "0" or not answers[key].strip():
                failed[(name, key)] = "status %s: %s" % (status, err.strip()[:120])
        for key, other in SAME_AS.items():
            if (name, key) not in failed and answers[key] != answers[other]:
                failed[(name, key)] = "prints other bytes than %r" % other
        # Builds of zelkin print the very same bytes; one that does not is
        # still timed, and the difference noted.
        if first_answers is None:
            first_answers = answers
        notes += ["%s, %s: prints other bytes than %s" % (name, key, builds[0][0])
                  for key, _, _, _ in cmds if answers[key] != first_answers[key]
                  and (name, key) not in failed]
    for (name, key), why in sorted(failed.items()):
        print("%s, %s: not timed, %s" % (name, key, why), file=sys.stderr)
    for note in notes:
        print(note, file=sys.stderr)

    runs = {(n, k): dict(seconds=[], cpu=[], max_rss_kib=[]) for n, _ in builds for k, *_ in cmds}
    for round_index in range(args.reps):
        turn = round_index % len(builds)
        order = builds[turn:] + builds[:turn]
        for key, _, argv, stdin in cmds:
            for name, path in order:
                if (name, key) in failed:
                    continue
                seconds, rss, status, _, cpu = bench.launch(launcher, [path] + argv, stdin,
                                                            limit=args.limit, env=env)
                if status != "0":
                    failed[(name, key)] = "status %s in round %d" % (status, round_index + 1)
                    continue
                r = runs[(name, key)]
                r["seconds"].append(seconds)
                r["cpu"].append(cpu)
                r["max_rss_kib"].append(rss)
        print("round %d of %d done" % (round_index + 1, args.reps), file=sys.stderr, flush=True)

    ok = {nk: r for nk, r in runs.items() if r["cpu"] and nk not in failed}
    med = {nk: {f: statistics.median(v) for f, v in r.items()} for nk, r in ok.items()}
    facts = dict(load_before=load_before, load_after=bench.load_average(),
                 versions={n: version(p) for n, p in builds}, notes=notes)
    text = render(builds, cmds, ok, med, failed, facts, args)
    print(text)
    if args.results:
        put_section(args.results, text)
    if args.raw:
        with open(args.raw, "w") as f:
            json.dump(dict(builds=dict(builds), facts=facts,
                           runs={"%s: %s" % nk: r for nk, r in runs.items()}), f, indent=1)


def ratio_cell(ok, med, name, num, den, field, goal):
    """The ratio of the medians, then the range of the rounds' own ratios,
    which shows how far one round's machine moves it."""
    a, b = med.get((name, num)), med.get((name, den))
    if a is None or b is None or b[field] <= 0:
        return "—"
    r = a[field] / b[field]
    rounds = [x / y for x, y in zip(ok[(name, num)][field], ok[(name, den)][field]) if y > 0]
    spread = " [%.2f–%.2f]" % (min(rounds), max(rounds)) if len(rounds) > 1 else ""
    if goal is None:
        return "%.2f%s" % (r, spread)
    return "%.2f %s%s" % (r, "ok" if r <= goal else "NOT MET", spread)


def cell_text(text):
    """A command line in a table cell: its own "|" escaped."""
    return text.replace("|", "\\|")


def render(builds, cmds, ok, med, failed, facts, args):
    names = [n for n, _ in builds]
    lines = [HEADING, ""]
    lines.append("Medians of %d interleaved rounds%s, on the 30 MiB catalogue (FILE: "
                 "catalog30.xml), its windows-1252 twin, its twin in a default namespace "
                 "(FILE-NS: catalog30-ns.xml) and elements nested %d deep in a default "
                 "namespace (FILE-NESTED: nested-ns.xml); CPU time is user + system of the "
                 "command; a ratio's brackets hold the range of the rounds' own ratios; peak "
                 "memory is wait4's ru_maxrss." % (
                     args.reps, " (" + args.label + ")" if args.label else "", NESTED_DEPTH))
    lines.append("Machine: %s, %d cores, Linux %s; %s. Load average (1, 5, 15 minutes): "
                 "%s before, %s after." % (
                     bench.cpu_model(), os.cpu_count() or 0, platform.release(),
                     datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
                     facts["load_before"], facts["load_after"]))
    lines.append("Builds: " + "; ".join("%s = %s (%s)" % (n, p, facts["versions"][n])
                                        for n, p in builds) + ".")
    lines.append("")
    head = "| ratio | goal | " + " | ".join("%s CPU | %s wall" % (n, n) for n in names) + " |"
    lines += [head, "|---|---|" + "---|---|" * len(names)]
    for what, num, den, goal in RATIOS:
        cells = ["%s | %s" % (ratio_cell(ok, med, n, num, den, "cpu", goal),
                              ratio_cell(ok, med, n, num, den, "seconds", goal)) for n in names]
        lines.append("| %s | %s | %s |" % (cell_text(what), "≤ %.2f" % goal if goal else "—",
                                           " | ".join(cells)))
    lines.append("")
    first = names[0]
    head = "| command | " + " | ".join("%s CPU | %s wall | %s peak" % (n, n, n) for n in names)
    if len(names) > 1:
        head += " | " + " | ".join("peak %s / %s" % (n, first) for n in names[1:])
    lines += [head + " |", "|---|" + "---|---|---|" * len(names) + "---|" * (len(names) - 1)]
    for key, what, _, _ in cmds:
        cells = []
        for n in names:
            m = med.get((n, key))
            cells.append("%s | %s | %.1f MiB" % (bench.fmt_time(m["cpu"]),
                                                 bench.fmt_time(m["seconds"]),
                                                 m["max_rss_kib"] / 1024)
                         if m else "failed | — | —")
        for n in names[1:]:
            a, b = med.get((n, key)), med.get((first, key))
            if a and b:
                r = a["max_rss_kib"] / b["max_rss_kib"]
                cells.append("%.3f%s" % (r, " (higher)" if r > MEMORY_SLACK else ""))
            else:
                cells.append("—")
        lines.append("| %s | %s |" % (cell_text(what), " | ".join(cells)))
    lines.append("")
    if failed:
        lines.append("Not timed:")
        lines += ["- %s, %s: %s" % (n, k, why) for (n, k), why in sorted(failed.items())]
        lines.append("")
    if facts["notes"]:
        lines.append("Answers that differ:")
        lines += ["- " + note for note in facts["notes"]]
        lines.append("")
    return "\n".join(lines)


def put_section(path, text):
    """Puts the section in place of the file's earlier one (from its heading
    to the next "## " heading), or at its end."""
    try:
        with open(path) as f:
            old = f.read().splitlines()
    except FileNotFoundError:
        old = []
    if HEADING in old:
        start = old.index(HEADING)
        end = next((i for i in range(start + 1, len(old)) if old[i].startswith("## ")), len(old))
    else:
        start = end = len(old)
        if old and old[-1] != "":
            old.append("")
            start = end = len(old)
    new = old[:start] + text.rstrip("\n").splitlines() + [""] + old[end:]
    with open(path, "w") as f:
        f.write("\n".join(new).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
