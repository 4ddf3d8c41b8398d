#!/usr/bin/env python3
"""Reading by record (-b) beside the whole tree: CPU time and peak memory.

  by_record.py ZELKIN [--data DIR] [--rounds N] [--pipe-gib G]

Runs, interleaved, N rounds (default 5) of each command on the 100 MiB
catalogue of gen_docs.py (made in DIR when missing, default bench-data/; GNU time measures):
the count of //record with and without -b, the three-field answer of each
record with and without -b, and xmllint --stream --pattern //record (where
xmllint is installed) beside the count. Prints the medians of CPU time
(user + system) and wall time, peak memory (wait4's ru_maxrss) and the
ratios. With --pipe-gib, it also answers a catalogue of G GiB generated into
a pipe, never written to disk, with -b, for its peak memory.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIELDS = 'concat(@id, "\t", title, "\t", note)'


def run(cmd, stdin=None):
    """CPU seconds, wall seconds and peak KiB of one run, output discarded.

    Through GNU time: wait4 on a child that Python forks would count the
    interpreter's own pages, copied before the exec, in its peak."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.monotonic()
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%U %S %M"] + cmd,
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        wall = time.monotonic() - start
        user, system, peak = report.read().split()
    return float(user) + float(system), wall, int(peak)


# Writes a catalogue of about G GiB on standard output: the 100 MiB
# catalogue's records again and again between its first and last lines, so
# that it is made as fast as it is read and never lands on disk.
PIPE_WRITER = """
import sys
data = open(sys.argv[1], 'rb').read()
first = data.index(b'<record')
last = data.rindex(b'</catalog>')
out = sys.stdout.buffer
out.write(data[:first])
body = data[first:last]
for _ in range(max(1, int(float(sys.argv[2]) * 2**30 / len(body)))):
    out.write(body)
out.write(data[last:])
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zelkin")
    parser.add_argument("--data", default="bench-data")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--pipe-gib", type=float, default=0)
    args = parser.parse_args()
    os.makedirs(args.data, exist_ok=True)
    cat = os.path.join(args.data, "catalog100.xml")
    if not os.path.exists(cat):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_docs.py"), "catalog", "100", cat],
                       check=True, stdout=subprocess.DEVNULL)
    z = args.zelkin
    cmds = {
        "count, tree": [z, "-c", "//record", cat],
        "count, -b": [z, "-b", "-c", "//record", cat],
        "three fields, tree": [z, "-m", "//record", "-f", FIELDS, cat],
        "three fields, -b": [z, "-b", "-m", "//record", "-f", FIELDS, cat],
    }
    if shutil.which("xmllint"):
        cmds["xmllint --stream --pattern"] = ["xmllint", "--stream", "--pattern", "//record",
                                              "--noout", cat]
    results = {name: [] for name in cmds}
    for _ in range(args.rounds):
        for name, cmd in cmds.items():
            results[name].append(run(cmd))
    med = {}
    print("| command | CPU s | wall s | peak MiB |")
    print("|---|---|---|---|")
    for name, runs in results.items():
        cpu = statistics.median(r[0] for r in runs)
        wall = statistics.median(r[1] for r in runs)
        peak = statistics.median(r[2] for r in runs) / 1024
        med[name] = (cpu, wall, peak)
        print("| %s | %.3f | %.3f | %.1f |" % (name, cpu, wall, peak))
    print()
    print("CPU -b count / tree count: %.2f" % (med["count, -b"][0] / med["count, tree"][0]))
    print("CPU -b three fields / tree: %.2f" %
          (med["three fields, -b"][0] / med["three fields, tree"][0]))
    if "xmllint --stream --pattern" in med:
        print("CPU -b count / xmllint --stream: %.2f" %
              (med["count, -b"][0] / med["xmllint --stream --pattern"][0]))
    if args.pipe_gib > 0:
        gen = subprocess.Popen([sys.executable, "-c", PIPE_WRITER, cat, str(args.pipe_gib)],
                               stdout=subprocess.PIPE)
        cpu, wall, peak = run([z, "-b", "-@", "-m", "//record", "-f", FIELDS], stdin=gen.stdout)
        gen.stdout.close()
        gen.wait()
        print("%.1f GiB catalogue through a pipe, -b three fields: CPU %.1f s, wall %.1f s, "
              "peak %.1f MiB" % (args.pipe_gib, cpu, wall, peak / 1024))


if __name__ == "__main__":
    main()
