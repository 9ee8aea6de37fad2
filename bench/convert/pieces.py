#!/usr/bin/env python3
"""kudel-convert's wall time, CPU time (user + system) and page faults on the
64 MiB corpus of run.sh in both encodings (Shift-JIS CR LF, UTF-8 LF), for
each thread count, the document on standard input and the output into a
file on the build's disk. With a second build directory its kudel-convert
runs in turn with the first, round after round (the order swapped every
round); the medians of the rounds are printed, and the ratio after / before.

  bench/convert/pieces.py BUILD_DIR [BEFORE_BUILD_DIR]

ROUNDS (default 11) rounds; THREADS (default ",1,3,8": empty is the
default count) the thread counts; CORE pins every run to that core;
BENCH_DIC another Shift-JIS dictionary. run.sh makes the documents first.
"""
import os
import statistics
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    binaries = {"after": os.path.join(build, "tools/kudel-convert/kudel-convert")}
    if len(sys.argv) > 2:
        binaries["before"] = os.path.join(os.path.abspath(sys.argv[2]), "tools/kudel-convert/kudel-convert")
    work = os.path.join(build, "bench-data/convert")
    documents = {"Shift-JIS": os.path.join(work, "prose64.txt"), "UTF-8": os.path.join(work, "prose-utf8-64m.txt")}
    dictionary = os.environ.get("BENCH_DIC") or os.path.join(work, "nagoya-1478.dic")
    for path in list(documents.values()) + [dictionary]:
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: run bench/convert/run.sh {build} first")
    rounds = int(os.environ.get("ROUNDS", "11"))
    threads = os.environ.get("THREADS", ",1,3,8").split(",")
    core = os.environ.get("CORE")
    out = os.path.join(work, "pieces.tmp")
    names = list(binaries)
    print(f"medians of {rounds} alternated rounds; load average {open('/proc/loadavg').read().split()[:3]}")
    print(f"{'threads':8} {'document':10} {'run':7} {'wall s':>8} {'CPU s':>8} {'faults':>7}")
    for count in threads:
        env = dict(os.environ)
        env.pop("KUDEL_THREADS", None)
        if count:
            env["KUDEL_THREADS"] = count
        times = {}
        for r in range(rounds):
            for document, path in documents.items():
                for name in names if r % 2 == 0 else reversed(names):
                    command = [binaries[name], "-d", dictionary]
                    if core:
                        command = ["taskset", "-c", core] + command
                    with open(path, "rb") as source, open(out, "wb") as sink:
                        start = time.perf_counter()
                        child = subprocess.Popen(command, stdin=source, stdout=sink, env=env)
                        _, status, usage = os.wait4(child.pid, 0)
                        wall = time.perf_counter() - start
                    if status != 0:
                        sys.exit(f"{' '.join(command)} failed ({status})")
                    times.setdefault((document, name), []).append(
                        (wall, usage.ru_utime + usage.ru_stime, usage.ru_minflt))
        for document in documents:
            medians = {}
            for name in names:
                runs = times[(document, name)]
                medians[name] = [statistics.median(run[i] for run in runs) for i in range(3)]
                wall, cpu, faults = medians[name]
                print(f"{count or 'default':8} {document:10} {name:7} {wall:8.4f} {cpu:8.4f} {faults:7.0f}")
            if "before" in medians:
                a, b = medians["after"], medians["before"]
                print(f"{count or 'default':8} {document:10} {'ratio':7} {a[0] / b[0]:8.2f} {a[1] / b[1]:8.2f} "
                      f"{a[2] / b[2]:7.2f}")
    os.unlink(out)


if __name__ == "__main__":
    main()
