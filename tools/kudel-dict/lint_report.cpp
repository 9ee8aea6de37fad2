/*
 * Builds the whole report as one string, section by section, from results that others have
 * computed. Entry and Use make the line of an entry, and AddContexts puts sample firings under it.
 * An index n means the same entry in text->entries and corpus->entries, so both must have the same
 * order and length. The text and findings pointers must be set, while a null corpus ends the
 * report after the short keys.
 */
#include "lint_report.h"

#include <algorithm>
#include <cstdio>

namespace {

// Takes an index, but prints the entry's own line number, so that the output leads to the place in
// the file.
std::string Entry(const LintReportInput& in, size_t n) {
  const DictionaryLine& e = in.text->entries[n];
  return in.dictionaryName + ":" + std::to_string(e.number) + ": " + QuoteText(e.key) + " -> " +
         (e.replacement.empty() ? std::string("(deleted)") : QuoteText(e.replacement));
}

std::string Use(const EntryUse& u, bool words) {
  std::string s = std::to_string(u.fired) + (u.fired == 1 ? " firing" : " firings");
  // The part about words is left out without word boundaries, where a zero would look like a
  // result, and where no firing was inside a word.
  if (words && u.inside) {
    s += ", " + std::to_string(u.inside) + " inside a word (" + std::to_string(u.beginsInside) + " begin, " +
         std::to_string(u.endsInside) + " end inside one)";
  }
  return s;
}

// Both lists share one limit, so contexts inside words use it up first and plain ones fill what
// remains.
void AddContexts(std::string& out, const EntryUse& u, size_t most) {
  size_t shown = 0;
  for (const auto* list : {&u.insideContexts, &u.plainContexts}) {
    for (const FiringContext& c : *list) {
      // The count is tested before it grows: a limit of 3 returns at the fourth context, a limit
      // of 0 at the first.
      if (shown++ >= most) return;
      // Both marks are four characters wide, which keeps the lines aligned.
      std::string mark = c.beginsInside || c.endsInside ? "  ! " : "    ";
      std::string why;
      if (c.beginsInside && c.endsInside) {
        why = "   (begins and ends inside a word)";
      } else if (c.beginsInside) {
        why = "   (begins inside a word)";
      } else if (c.endsInside) {
        why = "   (ends inside a word)";
      }
      out +=
          mark + c.file + ":" + std::to_string(c.line) + ": " + c.before + "[" + c.matched + "]" + c.after + why + "\n";
    }
  }
}

std::string MiB(uint64_t bytes) {
  char text[32];
  // 1572864 bytes give "1.5 MiB".
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

// Names the notes, so a kind newly added to FindingKind counts as a problem until it is listed
// here. The count in the report and the exit status of Lint both rest on this.
bool IsProblem(const Finding& finding) {
  return finding.kind != FindingKind::NoSeparator && finding.kind != FindingKind::Guard &&
         finding.kind != FindingKind::SeparatorLine;
}

std::string FormatLintReport(const LintReportInput& in) {
  const DictionaryText& text = *in.text;
  std::string out;
  out += "kudel-dict lint: " + in.dictionaryName + ", " + std::to_string(text.entries.size()) + " entries, separator " +
         QuoteText(std::string(1, static_cast<char>(text.separator))) + "\n";

  size_t problems = 0;
  for (const Finding& f : *in.findings) problems += IsProblem(f);
  out += "\n== The dictionary file: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") + "\n";
  for (const Finding& f : *in.findings) {
    out += in.dictionaryName + ":" + std::to_string(f.line) + ": " + (IsProblem(f) ? "" : "note: ") + f.message + "\n";
  }

  std::vector<size_t> shortKeys = FindShortKeys(text);
  out += "\n== Keys of one or two characters, to review: " + std::to_string(shortKeys.size()) + "\n";
  for (size_t n : shortKeys) {
    out += Entry(in, n);
    if (in.corpus) out += ": " + Use(in.corpus->entries[n], in.corpus->words);
    out += "\n";
  }

  // Everything below reads the corpus through a reference, so this return must stay ahead of it.
  if (!in.corpus) return out;
  const CorpusUse& use = *in.corpus;
  out += "\n== The corpus: " + std::to_string(in.corpusFiles) + (in.corpusFiles == 1 ? " file, " : " files, ") +
         MiB(use.bytes) + ", " + std::to_string(use.firings) + " firings; word boundaries " +
         (use.words ? "by MeCab" : "not looked at: " + in.wordsNote) + "\n";

  std::vector<size_t> fired;
  std::vector<size_t> never;
  // Each entry goes into exactly one list, and both stay in the order of the entries.
  for (size_t n = 0; n < text.entries.size(); ++n) (use.entries[n].fired ? fired : never).push_back(n);
  if (use.words) {
    std::vector<size_t> inside;
    for (size_t n : fired) {
      if (use.entries[n].inside) inside.push_back(n);
    }
    // The sort is stable, so entries with equal counts keep the order of their lines.
    std::stable_sort(inside.begin(), inside.end(),
                     [&](size_t a, size_t b) { return use.entries[a].inside > use.entries[b].inside; });
    out += "\n== Entries that fired inside a word, most first: " + std::to_string(inside.size()) + "\n";
    for (size_t n : inside) {
      out += Entry(in, n) + ": " + Use(use.entries[n], true) + "\n";
      AddContexts(out, use.entries[n], in.contexts);
    }
  }
  // Entries already shown as firing inside a word appear here again, so this list is complete by
  // itself.
  out += "\n== Entries that fired, in the order of their lines: " + std::to_string(fired.size()) + "\n";
  for (size_t n : fired) {
    out += Entry(in, n) + ": " + Use(use.entries[n], use.words) + "\n";
    AddContexts(out, use.entries[n], in.contexts);
  }
  out += "\n== Entries that never fired: " + std::to_string(never.size()) + "\n";
  for (size_t n : never) out += Entry(in, n) + "\n";
  return out;
}
