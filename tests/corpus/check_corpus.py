#!/usr/bin/env python3
"""Converts the reviewed sentences of the corpus files with kudel-convert and the
built dictionary and compares each result with the reviewed conversion.

usage: check_corpus.py KUDEL_CONVERT DICTIONARY CORPUS...

Every sentence stands on a line of its own between lines holding only the
separator 〓 (no key contains it, so no match reaches from one sentence into the
next), and a last line of the separator ends the input, so that no sentence ends
the input in the middle of a longer key. Prints every sentence whose conversion
differs, with its file, line and source; exits 1 if there is one.

A case may carry a line "! " after its "> ": the conversion a reader judged
right where the dictionary does not give it yet (a known fault). The "> " line
still holds what the dictionary gives, so that any change is seen; the known
faults are counted at the end."""
import subprocess
import sys

SEPARATOR = "〓"


def read_cases(path, known):
    cases, source, pending = [], "", None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("@ "):
                source = line[2:]
            elif line.startswith("< "):
                if pending:
                    sys.exit("%s:%d: a sentence without its conversion" % (path, pending[1]))
                pending = (line[2:], number)
            elif line.startswith("> "):
                if not pending:
                    sys.exit("%s:%d: a conversion without its sentence" % (path, number))
                cases.append((path, pending[1], source, pending[0], line[2:]))
                pending = None
            elif line.startswith("! "):
                if pending or not cases or known.get(len(cases) - 1) is not None:
                    sys.exit("%s:%d: a known fault without its conversion" % (path, number))
                known[len(cases) - 1] = line[2:]
            elif line and not line.startswith("#"):
                sys.exit("%s:%d: a line that is no case: %r" % (path, number, line))
    if pending:
        sys.exit("%s:%d: a sentence without its conversion" % (path, pending[1]))
    return cases


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.split("\n\n")[1])
    convert, dictionary, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    cases, known = [], {}
    for path in files:
        offset = len(cases)
        mine = {}
        cases += read_cases(path, mine)
        known.update({offset + k: v for k, v in mine.items()})
    text = "".join(case[3] + "\n" + SEPARATOR + "\n" for case in cases)
    run = subprocess.run([convert, "-d", dictionary, "--utf8"], input=text.encode("utf-8"),
                         capture_output=True)
    if run.returncode != 0:
        sys.exit("kudel-convert failed: " + run.stderr.decode("utf-8", "replace"))
    lines = run.stdout.decode("utf-8").split("\n")
    got = lines[0:2 * len(cases):2]
    if len(lines) != 2 * len(cases) + 1 or lines[1:2 * len(cases):2] != [SEPARATOR] * len(cases):
        sys.exit("kudel-convert gave %d lines for %d sentences" % (len(lines), len(cases)))
    failed = 0
    for (path, number, source, standard, expected), actual in zip(cases, got):
        if actual != expected:
            failed += 1
            print("%s:%d (%s)\n  standard:  %s\n  reviewed:  %s\n  converted: %s\n"
                  % (path, number, source, standard, expected, actual))
    print("%d of %d reviewed sentences converted differently" % (failed, len(cases)))
    if known:
        print("%d known faults (a \"! \" line: the conversion judged right, not yet given)" % len(known))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
