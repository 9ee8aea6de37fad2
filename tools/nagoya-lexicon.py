#!/usr/bin/env python3
"""Makes data/nagoya/lexicon.tsv: the standard Japanese verbs and adjectives of
the generated NAGOYA.DIC, with their conjugation classes, taken from the CSV
sources of Debian's mecab-ipadic and limited to the words that occur in
everyday text.

usage: tools/nagoya-lexicon.py [--min N] OUTPUT CORPUS_TEXT...

The words are ranked by how often MeCab (mecab with mecab-ipadic-utf8) finds
their base form in the corpus texts (UTF-8). A word is kept when it occurs at
least N times (default 2), its base form holds a kanji (words in kana alone
match inside other words too easily; the grammar handles the few that matter
with context of their own), and its class is one the grammar knows.

The corpora used for the committed extract (see data/nagoya/README of the
README's dictionary section): the Japanese manual pages of /usr/share/man/ja,
the .mo catalogues of /usr/share/locale/ja (msgunfmt), the Japanese texts
under /usr/share/doc, and the team's own sentences (tests/corpus, data/demo,
data/KUDELJR.DOC.utf8, the review corpus). tools/nagoya-corpus.sh collects them.
Needs: mecab, mecab-ipadic (EUC-JP CSVs), mecab-ipadic-utf8."""
import collections
import subprocess
import sys

IPADIC = "/usr/share/mecab/dic/ipadic/"

# MeCab's conjugation types and the grammar's class names.
CLASSES = {
    "五段・カ行イ音便": "godan-ka",
    "五段・カ行促音便": "godan-ka-tsu",
    "五段・カ行促音便ユク": "godan-ka-tsu",
    "五段・ガ行": "godan-ga",
    "五段・サ行": "godan-sa",
    "五段・タ行": "godan-ta",
    "五段・ナ行": "godan-na",
    "五段・バ行": "godan-ba",
    "五段・マ行": "godan-ma",
    "五段・ラ行": "godan-ra",
    "五段・ラ行特殊": "godan-ra-aru",
    "五段・ワ行促音便": "godan-wa",
    "一段": "ichidan",
    "サ変・−スル": "suru",
    "カ変・来ル": "kuru",
    "形容詞・アウオ段": "adj-i",
    "形容詞・イ段": "adj-i",
}


# The katakana before the final イ whose adjectives change their sound (see
# data/nagoya/grammar/adjectives.txt).
SOUND_CHANGES = "カガサザタダナバマラ"


def dialect_verbs():
    """The standard verbs of the grammar's dialect words (words.txt) that
    stand alone, without a context."""
    here = __file__.rsplit("/", 2)[0] if "/" in __file__ else "."
    verbs = set()
    try:
        with open(here + "/data/nagoya/grammar/words.txt", encoding="utf-8") as f:
            for line in f:
                field = line.split()
                if len(field) == 5 and field[0] == "word":
                    verbs.add(field[1])
    except OSError:
        pass
    return verbs


def is_kanji(ch):
    return "\u4e00" <= ch <= "\u9fff" or ch in "々〆"


def read_csv(name):
    with open(IPADIC + name, encoding="euc-jp") as f:
        for line in f:
            yield line.rstrip("\n").split(",")


def main():
    args = sys.argv[1:]
    minimum = 2
    if args[:1] == ["--min"]:
        minimum, args = int(args[1]), args[2:]
    if len(args) < 2:
        sys.exit(__doc__.split("\n\n")[1])
    output, corpora = args[0], args[1:]

    words = {}  # (base form, MeCab's type) -> (class, reading)
    for name in ("Verb.csv", "Adj.csv"):
        for f in read_csv(name):
            surface, pos, sub, ctype, cform, base, reading = f[0], f[4], f[5], f[8], f[9], f[10], f[11]
            if cform != "基本形" or surface != base or sub != "自立":
                continue
            cls = CLASSES.get(ctype)
            if not cls or not any(is_kanji(c) for c in base) or not is_kanji(base[0]):
                continue
            if cls == "godan-ra-aru" or base.endswith("ずる"):
                continue
            # A word of two readings (辛い, カライ and ツライ) has no one
            # sound change: its reading is "?".
            if (base, ctype) in words and words[(base, ctype)][1] != reading:
                words[(base, ctype)] = (cls, "?")
            elif (base, ctype) not in words:
                words[(base, ctype)] = (cls, reading)

    counts = collections.Counter()
    for path in corpora:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        run = subprocess.run(["mecab"], input=text.encode("utf-8"), capture_output=True, check=True)
        for line in run.stdout.decode("utf-8", "replace").split("\n"):
            if "\t" not in line:
                continue
            feature = line.split("\t", 1)[1].split(",")
            if len(feature) > 6 and feature[0] in ("動詞", "形容詞"):
                counts[(feature[6], feature[4])] += 1

    # A base form of two types (来る as kuru and as 来たる, 行く as イク and
    # ユク) is kept once, as the type MeCab found most often in the corpora.
    best = {}
    for (base, ctype), (cls, reading) in words.items():
        n = counts.get((base, ctype), 0)
        if n >= minimum and (base not in best or n > best[base][0]):
            best[base] = (n, cls, reading)
    rows = sorted((-n, base, cls, reading) for base, (n, cls, reading) in best.items())

    # Compounds that end in a kept word whose forms change (細長い, 長い;
    # 見捨てる, 捨てる, a dialect word of the grammar) are kept too, however
    # rare, as words of two readings ("?"): they keep their standard forms, and
    # so the shorter word cannot fire inside them.
    changing = {base for _, base, cls, reading in rows
                if cls == "adj-i" and reading != "?" and len(reading) >= 2 and reading[-2] in SOUND_CHANGES}
    changing |= dialect_verbs()
    kept = set(best)
    for (base, ctype), (cls, reading) in sorted(words.items()):
        if base in kept:
            continue
        if any(base.endswith(c) and base != c for c in changing):
            rows.append((0, base, cls, "?"))
            kept.add(base)
    with open(output, "w", encoding="utf-8") as out:
        out.write("# Standard Japanese verbs and adjectives of the generated NAGOYA.DIC, made by\n"
                  "# tools/nagoya-lexicon.py from mecab-ipadic's Verb.csv and Adj.csv, ranked by how\n"
                  "# often they occur in the corpora named in the README's dictionary section.\n"
                  "# word<TAB>class<TAB>reading (katakana, \"?\": keeps its standard forms)<TAB>occurrences\n"
                  "# (0: a compound of a word whose forms change, kept so that the shorter word\n"
                  "# does not fire inside it)\n")
        for n, base, cls, reading in rows:
            out.write("%s\t%s\t%s\t%d\n" % (base, cls, reading, -n))
    print("%d words of %d kept" % (len(rows), len(words)))


if __name__ == "__main__":
    main()
