#!/usr/bin/env python3
"""Times zelkin beside the one-parse reference and the two common peers.

Run through bench/run.sh, which installs the peers, builds the programs and
makes the documents; this script only checks answers and times.

  bench.py --build DIR --data DIR [--reps N] [--startup-runs N]
           [--only NAME[,NAME...]] [--results FILE] [--label TEXT]
           [--variant NAME=BINARY]... [--no-peers] [--no-huge-pages]

The workloads "many 2000", "many 10000", "many memory", "match mime" and
the "html" ones have no reference run: zelkin -H over many small files,
zelkin -m over a document's records and zelkin -p html on a page are held
against one peer run in CPU time, -p html's peak memory against xmllint
--html's, and -H's against zelkin's on the largest of its documents alone.

--variant adds another zelkin binary (an older build, a build with a change
taken out) that runs zelkin's command lines in the same interleaved rounds;
a table of their medians beside zelkin's shows what a change bought.

Every tool first runs each workload once and must print the same answer
(zelkin and the reference byte for byte; the peers after the differences
that are only presentation are taken out). Then the tools of a workload run
interleaved, A B C D, A B C D, ..., so that a slow spell of the shared
machine falls on all of them alike. Each run goes through zelkin_launch,
which reports the wall time, the CPU time and wait4's peak memory of the
command itself. The targets are on wall time; the CPU-time ratio is shown
beside it because it holds better while other work shares the machine.

Every tool also runs with glibc's heap on transparent huge pages
(GLIBC_TUNABLES=glibc.malloc.hugetlb=1; all four tools allocate through
glibc's malloc), right after its plain run in each round; the plain runs
have GLIBC_TUNABLES removed from their environment. Whether that pays
depends on the machine: the results' header records the kernel's huge-page
settings, the CPU and what zelkin_fault_probe measures for fresh memory.
--no-huge-pages leaves those runs out.

Absolute times move 10 to 25% between runs on a shared machine; the ratios
within one run are what to compare.
"""

import argparse
import datetime
import glob
import html
import json
import os
import platform
import statistics
import subprocess
import sys
import xml.etree.ElementTree as ET

TOOLS = ["zelkin", "zelkin-get-text", "zelkin-largest", "zelkin-xargs", "count-and-index",
         "reference", "reference-dyn", "xmllint", "xmlstarlet"]
PEERS = ["xmllint", "xmlstarlet"]
# The tools that also run with glibc's heap on huge pages, as "<tool>+hp".
HUGE_TOOLS = ["zelkin", "reference", "xmllint", "xmlstarlet"]
HUGE_SUFFIX = "+hp"
# Beside a list, zelkin's own get-text of the same query on the same
# document (the list's target is a multiple of it), and the recipe that the
# list replaces: a count, then one get-text per match. The recipe is timed
# in one round only, as one run of it takes a minute.
BESIDE_LIST = ["zelkin-get-text", "count-and-index"]
ONE_ROUND = ["count-and-index"]
COUNT_AND_INDEX = ('n=$("$0" -c "$1" "$2"); i=1; '
                   'while [ "$i" -le "$n" ]; do "$0" "($1)[$i]" "$2"; i=$((i + 1)); done')
# Beside zelkin -H over a folder's files, the same files through find and
# xargs -P2, which hands them to zelkin -H in batches, two processes at a
# time: what a script over a tree would run on this 2-core machine.
FIND_XARGS = 'find "$1" -name "*.xml" -print0 | xargs -0 -P2 "$0" -H "$2"'
# Tools that print another answer than zelkin's by design: get-text prints
# a list's first value alone, and zelkin-largest answers one document of
# the many (the memory that -H must stay near).
OTHER_ANSWER = ["zelkin-get-text", "zelkin-largest"]
# Debian's shared-mime-info: 851 mime-type elements in a default namespace.
MIME_DATABASE = "/usr/share/mime/packages/freedesktop.org.xml"
HUGE_TUNABLE = "glibc.malloc.hugetlb=1"
# Before a file given as a workload's standard input: feed it through a
# pipe, as `cat FILE | TOOL` does, rather than open it as standard input.
PIPE_PREFIX = "pipe:"
THP_SETTINGS = ["enabled", "defrag", "khugepaged/defrag"]


def plain_tool(tool):
    """The tool a huge-page variant runs: "xmllint+hp" -> "xmllint"."""
    return tool[:-len(HUGE_SUFFIX)] if tool.endswith(HUGE_SUFFIX) else tool


def environment(tool):
    """The plain environment without GLIBC_TUNABLES, so that a setting in
    the caller's shell cannot leak into the plain runs; the huge-page
    variants get the tunable alone."""
    env = {k: v for k, v in os.environ.items() if k != "GLIBC_TUNABLES"}
    if tool.endswith(HUGE_SUFFIX):
        env["GLIBC_TUNABLES"] = HUGE_TUNABLE
    return env


def workloads(data):
    """(name, description, {tool: (argv, stdin file)}, check kind, targets
    (zelkin / reference, zelkin / best peer)). A tool absent from a workload
    does not run in it. xmllint gets --huge for the deep document, which
    libxml2 refuses past 256 levels without it; xmlstarlet has no such
    switch."""
    cat = os.path.join(data, "catalog.xml")
    cat30 = os.path.join(data, "catalog30.xml")
    deep = os.path.join(data, "deep.xml")
    wide = os.path.join(data, "wide.xml")
    wide1 = os.path.join(data, "wide1.xml")
    tiny = os.path.join(data, "tiny.xml")
    page = os.path.join(data, "page.html")
    cat1252 = os.path.join(data, "catalog1252.xml")
    cat1252_utf8 = os.path.join(data, "catalog1252-utf8.xml")
    small = {n: os.path.join(data, "small%d" % n) for n in (2000, 10000)}
    full_q = "/catalog/record[position() <= 10000]"
    start_q = "/catalog/record[3]/title"
    end_q = "/catalog/record[last()]/title"

    def count(doc, q, huge=False, stdin=False):
        src = "-" if stdin else doc
        return {
            "zelkin": (["zelkin", "-c", "--stdin", q] if stdin else ["zelkin", "-c", q, doc],
                       doc if stdin else None),
            "reference": (["reference", "-c", q, src], doc if stdin else None),
            "xmllint": (["xmllint"] + (["--huge"] if huge else []) +
                        ["--xpath", "count(%s)" % q, src], doc if stdin else None),
            "xmlstarlet": (["xmlstarlet", "sel", "-T", "-t", "-v", "count(%s)" % q] +
                           ([] if stdin else [doc]), doc if stdin else None),
        }

    def piped(doc, q, zelkin_args, reference_flag, xpath):
        """Every tool reads `doc` from a pipe on standard input: zelkin by
        naming it /dev/stdin (or with -@ when zelkin_args hold it), the
        others as "-" or with no file at all."""
        src = PIPE_PREFIX + doc
        return {
            "zelkin": (["zelkin"] + zelkin_args, src),
            "reference": (["reference", reference_flag, q, "-"], src),
            "xmllint": (["xmllint", "--xpath", xpath, "-"], src),
            "xmlstarlet": (["xmlstarlet", "sel", "-T", "-t", "-v", xpath], src),
        }

    def get_text(doc, q, huge=False):
        # string() of a node set is the first node's text, which is what
        # get-text prints; xmlstarlet's -v of a bare node set prints them all.
        return {
            "zelkin": (["zelkin", q, doc], None),
            "reference": (["reference", "-g", q, doc], None),
            "xmllint": (["xmllint"] + (["--huge"] if huge else []) +
                        ["--xpath", "string(%s)" % q, doc], None),
            "xmlstarlet": (["xmlstarlet", "sel", "-T", "-t", "-v", "string(%s)" % q, doc], None),
        }

    def list_values(doc, q, xmlstarlet_q, xmllint_q, loop=False):
        # The peers find no element of a default namespace by its plain
        # name: xmlstarlet binds that namespace to the prefix "_", xmllint
        # needs local-name().
        tools = {
            "zelkin": (["zelkin", "-l", q, doc], None),
            "zelkin-get-text": (["zelkin", q, doc], None),
            "reference": (["reference", "-l", q, doc], None),
            "xmllint": (["xmllint", "--xpath", xmllint_q, doc], None),
            "xmlstarlet": (["xmlstarlet", "sel", "-t", "-v", xmlstarlet_q, "-n", doc], None),
        }
        if loop:
            tools["count-and-index"] = (["sh", "-c", COUNT_AND_INDEX, "zelkin", q, doc], None)
        return tools

    def full_query(doc, q):
        return {
            "zelkin": (["zelkin", "-f", q, doc], None),
            "reference": (["reference", "-f", q, doc], None),
            "xmllint": (["xmllint", "--xpath", q, doc], None),
            "xmlstarlet": (["xmlstarlet", "sel", "-t", "-c", q, doc], None),
        }

    def many(folder, q):
        # One value of each file with its name, in one run of each tool.
        # xmllint cannot print names; its values are held against zelkin's.
        files = sorted(glob.glob(os.path.join(folder, "*.xml")))
        return {
            "zelkin": (["zelkin", "-H", q] + files, None),
            "zelkin-xargs": (["sh", "-c", FIND_XARGS, "zelkin", folder, q], None),
            "xmllint": (["xmllint", "--xpath", "string(%s)" % q] + files, None),
            "xmlstarlet": (["xmlstarlet", "sel", "-t", "-f", "-o", "\t", "-v", q, "-n"] + files,
                           None),
        }

    def html_page(zelkin_args, xmllint_xpath):
        # The page as HTML: zelkin's -p html beside xmllint --html, on
        # queries whose answers both trees share (libxml2's HTML parser
        # adds no tbody, so none goes through one).
        return {
            "zelkin": (["zelkin", "-p", "html"] + zelkin_args + [page], None),
            "xmllint": (["xmllint", "--html", "--xpath", xmllint_xpath, page], None),
        }

    def converted(workload):
        # zelkin and the peers read the windows-1252 catalogue; the reference
        # reads its twin in UTF-8, the same text, which it parses once
        # without converting: the floor for a conversion and a parse.
        utf8_twin = {"reference": ([a if a != cat1252 else cat1252_utf8
                                    for a in workload["reference"][0]], None)}
        return dict(workload, **utf8_twin)

    startup = get_text(tiny, "//b")
    startup["reference-dyn"] = (["reference-dyn", "-g", "//b", tiny], None)
    return [
        ("count", "count(//record), 100 MB catalogue", count(cat, "//record"), "text",
         (1.05, 0.35)),
        ("get-text start", "get-text " + start_q, get_text(cat, start_q), "text",
         (1.25, 0.35)),
        ("get-text end", "get-text " + end_q, get_text(cat, end_q), "text",
         (1.25, 0.35)),
        ("full query", "full query " + full_q + " (10,000 records)", full_query(cat, full_q),
         "xml", (2.0, 0.65)),
        ("count 1252", "count(//record), the catalogue in windows-1252 (reference: in UTF-8)",
         converted(count(cat1252, "//record")), "text", (2.0, 0.4)),
        ("get-text 1252", "get-text " + end_q + ", in windows-1252 (reference: in UTF-8)",
         converted(get_text(cat1252, end_q)), "text", (2.5, 0.45)),
        ("count stdin", "count(//record), 100 MB on standard input",
         count(cat, "//record", stdin=True), "text", (1.10, 0.45)),
        ("count pipe", "count(//record), 100 MB from a pipe named /dev/stdin",
         piped(cat, "//record", ["-c", "//record", "/dev/stdin"], "-c", "count(//record)"),
         "text", (1.10, 0.45)),
        ("get-text pipe", "get-text " + start_q + ", 100 MB from a pipe named /dev/stdin",
         piped(cat, start_q, [start_q, "/dev/stdin"], "-g", "string(%s)" % start_q),
         "text", (1.25, 0.35)),
        ("get-text stdin", "get-text " + start_q + ", 100 MB piped to -@",
         piped(cat, start_q, ["-@", start_q], "-g", "string(%s)" % start_q),
         "text", (1.25, 0.35)),
        ("count 30", "count(//record), 30 MB catalogue", count(cat30, "//record"), "text",
         (1.05, 0.35)),
        ("get-text 30", "get-text " + start_q + ", 30 MB", get_text(cat30, start_q), "text",
         (1.25, 0.35)),
        ("full query 30", "full query " + full_q + ", 30 MB", full_query(cat30, full_q),
         "xml", (2.0, 0.65)),
        ("start-up", "get-text //b, 50-byte document", startup, "text", (0.6, 0.4)),
        ("deep count", "count(//d), 100,000 levels deep", count(deep, "//d", huge=True),
         "text", (1.1, 0.7)),
        ("deep get-text", "get-text //e, 100,000 levels deep",
         get_text(deep, "//e", huge=True), "text", (1.3, 0.7)),
        ("wide count", "count(//@*), 300,000 attributes, 200 an element",
         count(wide, "//@*"), "text", (1.05, 0.35)),
        ("wide1 count", "count(//@*), 300,000 attributes on one element",
         count(wide1, "//@*"), "text", (1.05, 0.35)),
        ("list 30", "list //title, 30 MB catalogue",
         list_values(cat30, "//title", "//title", "//title/text()"), "values", (1.3, 0.5)),
        ("list", "list //title, 100 MB catalogue",
         list_values(cat, "//title", "//title", "//title/text()"), "values", (1.3, 0.5)),
        ("list mime", "list //mime-type/@type, 851 values, 2.4 MB",
         list_values(MIME_DATABASE, "//mime-type/@type", "//_:mime-type/@type",
                     "//*[local-name()='mime-type']/@type", loop=True), "values", (1.3, 0.5)),
        # The rows below have no reference run; their goals are on CPU time
        # against each peer, or on peak memory against zelkin on the
        # largest document alone.
        ("many 2000", "-H /record/title, 2,000 files of about 400 bytes",
         many(small[2000], "/record/title"), "records",
         dict(cpu={"xmlstarlet": 0.5, "xmllint": 1.0})),
        ("many 10000", "-H /record/title, 10,000 files of about 400 bytes",
         many(small[10000], "/record/title"), "records",
         dict(cpu={"xmlstarlet": 0.5, "xmllint": 1.0})),
        ("many memory", "-H //title, the 30 MB catalogue three times and 100 small files",
         {"zelkin": (["zelkin", "-H", "//title", cat30, cat30, cat30] +
                     sorted(glob.glob(os.path.join(small[2000], "*.xml")))[:100], None),
          "zelkin-largest": (["zelkin", "//title", cat30], None)}, "text",
         dict(memory={"zelkin-largest": 1.15})),
        # xmlstarlet binds the default namespace to "_"; zelkin matches
        # names as written. Both must print the very same bytes.
        # An HTML page read as browsers read it, beside xmllint's HTML
        # parser: at most 1.3 times its CPU time, 1.2 times its memory.
        ("html count", "-p html count(//td), 20 MB page",
         html_page(["-c", "//td"], "count(//td)"), "text",
         dict(cpu={"xmllint": 1.3}, memory={"xmllint": 1.2})),
        ("html get-text", "-p html get-text //title, 20 MB page",
         html_page(["//title"], "string(//title)"), "text",
         dict(cpu={"xmllint": 1.3}, memory={"xmllint": 1.2})),
        ("html list", "-p html list //h2, 20 MB page",
         html_page(["-l", "//h2"], "//h2/text()"), "values",
         dict(cpu={"xmllint": 1.3}, memory={"xmllint": 1.2})),
        ("match mime", "-m //mime-type -f 'concat(@type, \" \", comment[1])', 851 records",
         {"zelkin": (["zelkin", "-m", "//mime-type", "-f", 'concat(@type, " ", comment[1])',
                      MIME_DATABASE], None),
          "xmlstarlet": (["xmlstarlet", "sel", "-t", "-m", "//_:mime-type", "-v",
                          'concat(@type, " ", _:comment[1])', "-n", MIME_DATABASE], None)},
         "bytes", dict(cpu={"xmlstarlet": 0.25})),
    ]


def command(tools, paths, tool):
    """The tool's command line with its program's path in front; a recipe
    in sh (count and index, find and xargs) gets zelkin's path as its $0."""
    argv, stdin = tools[plain_tool(tool)]
    if argv[0] == "sh":
        return argv[:3] + [paths["zelkin"]] + argv[4:], stdin
    return [paths[plain_tool(tool)]] + argv[1:], stdin


def launch(launcher, argv, stdin, out="/dev/null", limit=None, env=None):
    """`stdin` is a file for standard input, or PIPE_PREFIX and a file fed
    to standard input through a pipe."""
    cmd = [launcher]
    if stdin and stdin.startswith(PIPE_PREFIX):
        cmd += ["-p", stdin[len(PIPE_PREFIX):]]
    elif stdin:
        cmd += ["-i", stdin]
    cmd += ["-o", out]
    if limit:
        cmd += ["-t", str(limit)]
    cmd += ["--"] + argv
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True,
                         env=env)
    seconds, rss, status, cpu = res.stdout.decode().split()
    return float(seconds), int(rss), status, res.stderr.decode(errors="replace"), float(cpu)


def canonical_xml(raw):
    """The node set's XML with presentation taken out: indentation, empty
    element and CDATA forms, character references and attribute quoting."""
    body = raw.decode("utf-8")
    wrapped = "<r>" + body + "</r>"
    try:
        return ET.canonicalize(wrapped, strip_text=True)
    except ET.ParseError as e:
        return "unparsable output: %s" % e


def listed_values(raw):
    """A peer's list with presentation taken out: one value a line, XML
    references expanded, and an attribute printed as ' name="value"' taken
    for its value."""
    values = []
    for line in raw.decode("utf-8").split("\n"):
        if line.startswith(" ") and line.endswith('"') and '="' in line:
            line = line.split('="', 1)[1][:-1]
        values.append(html.unescape(line))
    while values and values[-1] == "":
        values.pop()
    return values


def records(raw):
    return raw.decode("utf-8").split("\n")


def same_answer(kind, expected, got, tool):
    """Whether `tool` printed zelkin's answer `expected`. For -H records,
    xmlstarlet escapes its values as XML and xmllint prints the values
    alone. Under xargs -P2 two zelkin processes write to one file, each a
    buffer at a time, so their records interleave and may be cut where a
    buffer ends: the same bytes in another order is all that holds."""
    if kind == "records":
        if tool == "zelkin-xargs":
            return sorted(expected) == sorted(got)
        if tool == "xmllint":
            return [r.split("\t", 1)[-1] for r in records(expected)] == records(got)
        return records(expected) == [html.unescape(r) for r in records(got)]
    if kind == "bytes":
        return expected == got
    if kind == "xml":
        return canonical_xml(expected) == canonical_xml(got)
    if kind == "values":
        return listed_values(expected) == listed_values(got)
    return expected.rstrip(b"\n") == got.rstrip(b"\n")


def fmt_time(t):
    if t is None:
        return "—"
    if t < 0.1:
        return "%.2f ms" % (t * 1000)
    return "%.3f s" % t


def fmt_ratio(r, target):
    if r is None:
        return "—"
    mark = "ok" if r <= target else "NOT MET"
    return "%s (≤ %.2f, %s)" % ("%.2f" % r if r >= 0.01 else "%.4f" % r, target, mark)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--reps", type=int, default=11)
    ap.add_argument("--startup-runs", type=int, default=300)
    ap.add_argument("--small-reps", type=int, default=0,
                    help="repetitions for the deep and wide documents (default 3 x --reps)")
    ap.add_argument("--peer-limit", type=float, default=20.0,
                    help="seconds after which a peer's run is stopped and reported as slower")
    ap.add_argument("--only", default="")
    ap.add_argument("--results", default="")
    ap.add_argument("--label", default="")
    ap.add_argument("--variant", action="append", default=[])
    ap.add_argument("--no-peers", action="store_true",
                    help="leave xmllint and xmlstarlet out (for comparing variants)")
    ap.add_argument("--no-huge-pages", action="store_true",
                    help="leave out the runs with glibc's heap on huge pages")
    ap.add_argument("--raw", default="",
                    help="also write every run's wall time, CPU time and peak memory as JSON")
    ap.add_argument("--probe-mib", type=int, default=256,
                    help="MiB that zelkin_fault_probe touches for the header (0: no probe)")
    args = ap.parse_args()
    variants = [v.split("=", 1) for v in args.variant]

    paths = {
        "zelkin": os.path.join(args.build, "zelkin"),
        "zelkin-get-text": os.path.join(args.build, "zelkin"),
        "zelkin-largest": os.path.join(args.build, "zelkin"),
        "reference": os.path.join(args.build, "bench", "zelkin_reference"),
        "reference-dyn": os.path.join(args.build, "bench", "zelkin_reference_dynamic"),
        "xmllint": "xmllint",
        "xmlstarlet": "xmlstarlet",
    }
    for vname, vpath in variants:
        paths[vname] = vpath
    launcher = os.path.join(args.build, "bench", "zelkin_launch")
    small_reps = args.small_reps or 3 * args.reps
    only = set(filter(None, args.only.split(",")))
    scratch = os.path.join(args.data, "out")
    os.makedirs(scratch, exist_ok=True)

    machine = machine_facts(os.path.join(args.build, "bench", "zelkin_fault_probe"),
                            args.probe_mib)
    rows, raw = [], {}
    for name, desc, tools, kind, targets in workloads(args.data):
        if only and name not in only:
            continue
        if MIME_DATABASE in tools["zelkin"][0] and not os.path.exists(MIME_DATABASE):
            print("%-15s skipped: no %s (Debian's shared-mime-info)" % (name, MIME_DATABASE))
            continue
        # The answers first: a tool that answers differently, fails or is
        # too slow is reported as such and not timed.
        answers, status_of = {}, {}
        for vname, _ in variants:
            tools[vname] = tools["zelkin"]
        if args.no_peers:
            for p in PEERS:
                tools.pop(p, None)
        # Each tool's huge-page run right after its plain one, so that both
        # meet the same spell of the machine; other zelkin builds after zelkin.
        order = []
        for tool in (t for t in TOOLS if t in tools):
            order.append(tool)
            if tool in HUGE_TOOLS and not args.no_huge_pages:
                order.append(tool + HUGE_SUFFIX)
        insert_at = 2 if order[1:2] == ["zelkin" + HUGE_SUFFIX] else 1
        order[insert_at:insert_at] = [v for v, _ in variants]
        for tool in order:
            argv, stdin = command(tools, paths, tool)
            out = os.path.join(scratch, "%s.%s.out" % (name.replace(" ", "_"), tool))
            limit = args.peer_limit if plain_tool(tool) in PEERS else None
            seconds, rss, status, err, _ = launch(launcher, argv, stdin, out, limit,
                                                  environment(tool))
            with open(out, "rb") as f:
                answers[tool] = f.read()
            os.remove(out)
            if status == "timeout":
                status_of[tool] = ("slow", seconds)
            elif status != "0" or not answers[tool].strip():
                status_of[tool] = ("fails", err.strip().splitlines()[:1])
            else:
                status_of[tool] = ("ok", None)
        expected = answers["zelkin"]
        if status_of["zelkin"][0] != "ok" or answers.get("reference", expected) != expected:
            sys.exit("zelkin and the reference disagree on %s: %r vs %r"
                     % (name, expected[:200], answers["reference"][:200]))
        for tool in order:
            if status_of[tool][0] != "ok" or plain_tool(tool) in OTHER_ANSWER:
                continue
            # Builds of zelkin and the reference print the very same bytes.
            exact = plain_tool(tool) not in PEERS + ["zelkin-xargs"]
            if (answers[tool] != expected if exact
                    else not same_answer(kind, expected, answers[tool], plain_tool(tool))):
                status_of[tool] = ("differs", answers[tool][:80])
        answers.clear()

        timed = [t for t in order if status_of[t][0] == "ok"]
        reps = args.startup_runs if name == "start-up" else (
            small_reps if name.startswith(("deep", "wide")) else args.reps)
        times = {t: [] for t in timed}
        peaks = {t: [] for t in timed}
        cpus = {t: [] for t in timed}
        for round_index in range(reps):
            for tool in timed:
                if round_index > 0 and plain_tool(tool) in ONE_ROUND:
                    continue
                argv, stdin = command(tools, paths, tool)
                seconds, rss, status, _, cpu = launch(launcher, argv, stdin,
                                                      env=environment(tool))
                times[tool].append(seconds)
                peaks[tool].append(rss)
                cpus[tool].append(cpu)
        med = {t: statistics.median(times[t]) for t in timed}
        mem = {t: statistics.median(peaks[t]) for t in timed}
        cpu_med = {t: statistics.median(cpus[t]) for t in timed}
        base = "reference-dyn" if name == "start-up" else "reference"
        ratio_ref = med["zelkin"] / med[base] if base in med else None
        cpu_ratio = (cpu_med["zelkin"] / cpu_med[base]
                     if base in cpu_med and cpu_med[base] > 0 else None)
        ok_peers = [p for p in PEERS if p in med]
        slow_peers = [status_of[p][1] for p in PEERS if status_of.get(p, ("",))[0] == "slow"]
        if ok_peers:
            best = min(med[p] for p in ok_peers)
            ratio_peer = med["zelkin"] / best
            peer_note = ""
        elif slow_peers:
            best = min(slow_peers)
            ratio_peer = med["zelkin"] / best
            peer_note = "<"
        else:
            ratio_peer, peer_note = None, ""
        mem_ratio = mem["zelkin"] / mem["reference"] if "reference" in mem else None
        row = dict(name=name, desc=desc, med=med, mem=mem, status=status_of,
                   ratio_ref=ratio_ref, ratio_peer=ratio_peer, peer_note=peer_note,
                   mem_ratio=mem_ratio, targets=targets, reps=reps, cpu_ratio=cpu_ratio,
                   cpu=cpu_med)
        rows.append(row)
        raw[name] = {t: dict(seconds=times[t], cpu=cpus[t], max_rss_kib=peaks[t]) for t in timed}
        figure = lambda x: "%.2f" % x if x else "—"
        print("%-15s zelkin %s  ref %s  z/ref %s (cpu %s)  z/peer %s%s  mem z/ref %s%s" % (
            name, fmt_time(med["zelkin"]), fmt_time(med.get("reference")), figure(ratio_ref),
            figure(cpu_ratio), peer_note, "%.3f" % ratio_peer if ratio_peer else "—",
            figure(mem_ratio),
            "".join("  %s hp/plain %.2f" % (t, med[t + HUGE_SUFFIX] / med[t])
                    for t in HUGE_TOOLS if t in med and t + HUGE_SUFFIX in med)),
            flush=True)

    machine["load_after"] = load_average()
    text = render(rows, args, [v for v, _ in variants], machine)
    print()
    print(text)
    if args.results:
        with open(args.results, "w") as f:
            f.write(text)
    if args.raw:
        with open(args.raw, "w") as f:
            json.dump(dict(machine=machine, runs=raw), f, indent=1)


def cell(row, tool):
    st = row["status"].get(tool)
    if st is None:
        return "—"
    if st[0] == "ok":
        return fmt_time(row["med"][tool])
    if st[0] == "slow":
        return "> %.0f s (stopped)" % st[1]
    return st[0]


def render(rows, args, variants, machine):
    lines = []
    lines.append("Medians of interleaved runs%s; peak memory is wait4's ru_maxrss."
                 % (" (" + args.label + ")" if args.label else ""))
    lines.append("Machine: %s, %d cores, Linux %s, glibc %s; %s." % (
        cpu_model(), os.cpu_count() or 0, platform.release(), platform.libc_ver()[1] or "?",
        datetime.datetime.now().strftime("%Y-%m-%d")))
    lines.append("Transparent huge pages: %s." % ", ".join(
        "%s [%s]" % (k, v) for k, v in machine["thp"].items()))
    lines.append("Load average (1, 5, 15 minutes): %s before, %s after; other work shared "
                 "the machine when these are high next to its %d cores." % (
                     machine["load_before"], machine["load_after"], os.cpu_count() or 0))
    if machine["probe"]:
        lines.append("")
        lines.append("Fresh memory on this machine (zelkin_fault_probe):")
        lines.append("")
        lines.append("```")
        lines.extend(machine["probe"])
        lines.append("```")
    lines.append("")
    # Rows with a reference run; the others have goals of their own.
    ref_rows = [r for r in rows if not isinstance(r["targets"], dict)]
    if ref_rows:
        lines.append("| workload | zelkin | reference | xmllint | xmlstarlet | zelkin / reference "
                     "| zelkin / best peer | CPU time zelkin / reference | runs |")
        lines.append("|---|---|---|---|---|---|---|---|---|")
    for r in ref_rows:
        ref = cell(r, "reference")
        if r["name"] == "start-up":
            ref = "%s (as usual: %s)" % (ref, cell(r, "reference-dyn"))
        peer = fmt_ratio(r["ratio_peer"], r["targets"][1])
        if r["peer_note"]:
            peer = r["peer_note"] + " " + peer
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %d |" % (
            r["desc"], cell(r, "zelkin"), ref, cell(r, "xmllint"), cell(r, "xmlstarlet"),
            fmt_ratio(r["ratio_ref"], r["targets"][0]), peer,
            "%.2f" % r["cpu_ratio"] if r["cpu_ratio"] else "—", r["reps"]))
    if ref_rows:
        lines.append("")
    lines += goal_tables([r for r in rows if r not in ref_rows])
    list_rows = [r for r in rows if any(t in r["status"] for t in BESIDE_LIST)]
    if list_rows:
        lines.append("Lists beside zelkin's own get-text of the same query (its first value "
                     "alone) and beside the count-and-index recipe that the list replaces "
                     "(timed once):")
        lines.append("")
        lines.append("| workload | zelkin -l | zelkin get-text | list / get-text "
                     "| count and index | list / count and index |")
        lines.append("|---|---|---|---|---|---|")
        for r in list_rows:
            z = r["med"]["zelkin"]
            get_text_ratio = (fmt_ratio(z / r["med"]["zelkin-get-text"], r["targets"][0])
                              if "zelkin-get-text" in r["med"] else "—")
            loop_ratio = (("%.4f" % (z / r["med"]["count-and-index"]))
                          if "count-and-index" in r["med"] else "—")
            lines.append("| %s | %s | %s | %s | %s | %s |" % (
                r["desc"], cell(r, "zelkin"), cell(r, "zelkin-get-text"), get_text_ratio,
                cell(r, "count-and-index"), loop_ratio))
        lines.append("")
    if ref_rows:
        lines.append("Peak memory:")
        lines.append("")
        lines.append("| workload | zelkin | reference | xmllint | xmlstarlet "
                     "| zelkin / reference (target) |")
        lines.append("|---|---|---|---|---|---|")
    for r in ref_rows:
        # A count parses a stream's bytes where they stand, as it does a
        # file's; get-text loads twice, so it keeps the bytes read beside
        # each load.
        streamed = "stdin" in r["name"] or "pipe" in r["name"]
        target = 1.6 if streamed and not r["name"].startswith("count") else 1.05
        lines.append("| %s | %s | %s | %s | %s | %s |" % (
            r["name"], *[("%.1f MiB" % (r["mem"][t] / 1024)) if t in r["mem"] else "—"
                         for t in ("zelkin", "reference", "xmllint", "xmlstarlet")],
            fmt_ratio(r["mem_ratio"], target)))
    if ref_rows:
        lines.append("")
    huge_rows = [r for r in rows if any(t + HUGE_SUFFIX in r["status"] for t in HUGE_TOOLS)]
    if huge_rows:
        lines.append("With glibc's heap on transparent huge pages "
                     "(GLIBC_TUNABLES=%s), beside each tool's plain run of the same rounds; "
                     "the ratios are huge pages / plain, of wall time and of CPU time, "
                     "below 1 is faster:" % HUGE_TUNABLE)
        lines.append("")
        lines.append("| workload | zelkin | reference | xmllint | xmlstarlet "
                     "| peak memory zelkin, huge / plain |")
        lines.append("|---|---|---|---|---|---|")
        for r in huge_rows:
            lines.append("| %s | %s | %s | %s | %s | %s |" % (
                r["name"], *[huge_cell(r, t) for t in HUGE_TOOLS],
                "%.2f" % (r["mem"]["zelkin+hp"] / r["mem"]["zelkin"])
                if "zelkin+hp" in r["mem"] else "—"))
        lines.append("")
    notes = []
    for r in rows:
        for tool in TOOLS + [t + HUGE_SUFFIX for t in HUGE_TOOLS]:
            st = r["status"].get(tool)
            if st and st[0] == "fails":
                message = " ".join(st[1]).replace(os.path.join(args.data, ""), "")
                notes.append("- %s, %s: fails: %s" % (r["name"], tool, message or "no output"))
            elif st and st[0] == "differs":
                notes.append("- %s, %s: answers differently: %r" % (r["name"], tool, st[1]))
            elif st and st[0] == "slow":
                notes.append("- %s, %s: stopped after %.0f s, not timed" % (r["name"], tool, st[1]))
    if notes:
        lines.append("Tools not timed:")
        lines.extend(notes)
        lines.append("")
    if variants:
        lines.append("| workload | zelkin | " + " | ".join(variants) + " |")
        lines.append("|---|---|" + "---|" * len(variants))
        for r in rows:
            z = r["med"]["zelkin"]
            lines.append("| %s | %s | %s |" % (r["name"], fmt_time(z), " | ".join(
                "%s (%.2f×, %.1f MiB)" % (fmt_time(r["med"][v]), r["med"][v] / z,
                                          r["mem"][v] / 1024)
                if v in r["med"] else cell(r, v) for v in variants)))
        lines.append("")
    return "\n".join(lines)


def goal_tables(rows):
    """Many files in one run and a record per match: CPU time against each
    peer, and -H's peak memory against zelkin on its largest document."""
    lines = []
    cpu_rows = [r for r in rows if "cpu" in r["targets"]]
    if cpu_rows:
        lines.append("Many files in one run (-H), a record per match (-m) and HTML pages "
                     "(-p html), in CPU time (user + system, a command's children included), "
                     "which these goals are on; wall time and peak memory in brackets:")
        lines.append("")
        lines.append("| workload | zelkin | find \\| xargs -P2 zelkin -H | xmllint | xmlstarlet "
                     "| zelkin / xmllint | zelkin / xmlstarlet "
                     "| find \\| xargs / xmlstarlet | runs |")
        lines.append("|---|---|---|---|---|---|---|---|---|")
        for r in cpu_rows:
            def versus(num, den):
                if num not in r["cpu"] or den not in r["cpu"] or r["cpu"][den] <= 0:
                    return "—"
                ratio = r["cpu"][num] / r["cpu"][den]
                goal = r["targets"]["cpu"].get(den) if num == "zelkin" else None
                return fmt_ratio(ratio, goal) if goal else "%.2f" % ratio
            lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %d |" % (
                r["desc"].replace("|", "\\|"),
                *[cpu_cell(r, t) for t in ("zelkin", "zelkin-xargs", "xmllint", "xmlstarlet")],
                versus("zelkin", "xmllint"), versus("zelkin", "xmlstarlet"),
                versus("zelkin-xargs", "xmlstarlet"), r["reps"]))
        lines.append("")
    for r in rows:
        for alone, goal in r["targets"].get("memory", {}).items():
            if "zelkin" in r["mem"] and alone in r["mem"]:
                beside = ("zelkin on the largest document alone" if alone == "zelkin-largest"
                          else alone)
                lines.append("Peak memory of %s: %.1f MiB, beside %.1f MiB for %s: %s." % (
                    r["desc"], r["mem"]["zelkin"] / 1024, r["mem"][alone] / 1024, beside,
                    fmt_ratio(r["mem"]["zelkin"] / r["mem"][alone], goal)))
                lines.append("")
    return lines


def cpu_cell(row, tool):
    if tool in row["cpu"]:
        return "%s (%s, %.1f MiB)" % (fmt_time(row["cpu"][tool]), fmt_time(row["med"][tool]),
                                      row["mem"][tool] / 1024)
    return cell(row, tool)


def huge_cell(row, tool):
    """The huge-page run's median, its ratio to the plain run's and the same
    ratio of CPU time, which a busy machine disturbs less."""
    huge = tool + HUGE_SUFFIX
    if huge not in row["status"]:
        return "—"
    if huge in row["med"] and tool in row["med"]:
        cpu = row["cpu"]
        return "%s (%.2f; CPU %s)" % (
            fmt_time(row["med"][huge]), row["med"][huge] / row["med"][tool],
            "%.2f" % (cpu[huge] / cpu[tool]) if cpu[tool] > 0 else "—")
    return cell(row, huge)


def load_average():
    return " ".join("%.2f" % x for x in os.getloadavg())


def machine_facts(probe, probe_mib):
    """What decides whether huge pages pay, read before the runs: the
    kernel's settings, the load and the probe's timings of fresh memory."""
    thp = {}
    for name in THP_SETTINGS:
        try:
            with open("/sys/kernel/mm/transparent_hugepage/" + name) as f:
                text = f.read().strip()
        except OSError:
            text = "absent"
        # "always [madvise] never" -> "madvise"
        chosen = [w[1:-1] for w in text.split() if w.startswith("[")]
        thp[name] = chosen[0] if chosen else text
    facts = dict(thp=thp, load_before=load_average(), probe=[])
    if probe_mib and os.access(probe, os.X_OK):
        res = subprocess.run([probe, str(probe_mib), "5"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, check=False)
        facts["probe"] = res.stdout.decode(errors="replace").strip().splitlines()
    return facts


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


if __name__ == "__main__":
    main()
