#!/usr/bin/env python3
"""Lists the short hand-written keys of NAGOYA.DIC that fire inside other
words: every word of Debian's mecab-ipadic that holds such a key after its
first character and whose conversion shows the key's replacement (the ばか of
はばからず, the だね of ゆだねる). Each of them wants a guard in
data/nagoya/entries.txt, an entry whose replacement is its key, unless the
conversion inside the word is right too.

usage: tools/nagoya-inside-words.py [--max N] KUDEL_CONVERT DICTIONARY ENTRIES [KEY...]

Keys are the entries of ENTRIES (data/nagoya/entries.txt) of at most N
characters (default 5) that are no guards and hold no kanji; give KEY
arguments to look at only those. Give the generated dictionary as ENTRIES
(data/NAGOYA.DIC.utf8) to look at the grammar's keys as well: the verb
negatives of its fixed rules (らない, たない) cut adjectives and nouns in kana
(はしたない, うらない).

usage: tools/nagoya-inside-words.py --adjectives KUDEL_CONVERT DICTIONARY

lists instead the adjectives in ない of mecab-ipadic that the dictionary
turns into a verb's negative in ん (はしたない → はしたん): an adjective's ない
is にゃー. Some of them are a verb's negative by origin and read right with ん
(つまらん, くだらん, やむをえん); the others want an entry. Words are the surface forms of the CSVs of
mecab-ipadic (EUC-JP) that hold a hiragana. The output is a line per key,
most hits first: the key, the count, and the first words with their
conversion. Needs: mecab-ipadic."""
import collections
import glob
import re
import subprocess
import sys

IPADIC = "/usr/share/mecab/dic/ipadic/"
SEPARATOR = "〓"
KANJI = re.compile(r"[\u4e00-\u9fff]")
HIRAGANA = re.compile(r"[\u3041-\u3096]")


def read_ipadic(pattern, keep):
    """The words of mecab-ipadic's CSV sources that match pattern, for which keep(word) holds."""
    words = set()
    for path in glob.glob(IPADIC + pattern):
        with open(path, encoding="euc-jp", errors="replace") as f:
            for line in f:
                word = line.split(",", 1)[0]
                if keep(word):
                    words.add(word)
    return sorted(words)


def read_words():
    return read_ipadic("*.csv", lambda word: len(word) >= 2 and HIRAGANA.search(word))


def read_keys(path, longest, only):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or ";" not in line:
                continue
            key, replacement = line.split(";", 1)
            if only and key not in only:
                continue
            if key != replacement and not KANJI.search(key) and len(key) <= longest:
                keys[key] = replacement
    return keys


def read_adjectives():
    return read_ipadic("Adj.csv", lambda word: len(word) >= 3 and word.endswith("ない"))


def convert_words(convert, dictionary, words):
    text = "".join(word + "\n" + SEPARATOR + "\n" for word in words)
    run = subprocess.run([convert, "-d", dictionary, "--utf8"], input=text.encode("utf-8"),
                         capture_output=True)
    if run.returncode != 0:
        sys.exit("kudel-convert failed: " + run.stderr.decode("utf-8", "replace"))
    return run.stdout.decode("utf-8").split("\n")[0:2 * len(words):2]


def list_adjectives(convert, dictionary):
    words = read_adjectives()
    for word, result in zip(words, convert_words(convert, dictionary, words)):
        if result.endswith("ん"):
            print(word + "→" + result)
    return 0


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "--adjectives":
        return list_adjectives(args[1], args[2])
    longest = 5
    if len(args) >= 2 and args[0] == "--max":
        longest, args = int(args[1]), args[2:]
    if len(args) < 3:
        sys.exit(__doc__.split("\n\n")[1])
    convert, dictionary, entries, only = args[0], args[1], args[2], set(args[3:])
    keys = read_keys(entries, longest, only)
    words = read_words()
    converted = convert_words(convert, dictionary, words)
    hits = collections.defaultdict(list)
    for word, result in zip(words, converted):
        if word == result:
            continue
        for key, replacement in keys.items():
            if word.find(key, 1) > 0 and replacement in result:
                hits[key].append(word + "→" + result)
    for key in sorted(hits, key=lambda k: (-len(hits[k]), k)):
        print(key, len(hits[key]), " ".join(hits[key][:20]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
