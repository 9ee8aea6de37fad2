/*
 * Measures a dictionary on Shift-JIS texts: how often each entry fires, and how often a firing
 * cuts into a word. For each text, TallyCorpus takes the firings from TraceConversion, assigns
 * them to lines, lets threads flag them against the word boundaries, and then counts them and
 * keeps contexts in one serial pass. Firings are placed by Shift-JIS byte offset while the
 * boundaries are marked on UTF-8, so LineInUtf8 supplies the map between the two. The passes over
 * lines only move forward and need the firings in ascending order of position.
 */
#include "lint_corpus.h"

#include <algorithm>
#include <thread>

#include "explain.h"
#include "platform/dos/textcode.h"
#include "text/charset.h"
#include "words.h"

namespace {

struct LineSpan {
  size_t begin, end;  // without the line end
};

// CR, LF and CR LF each end a line: "a\r\nb" gives {0,1} and {3,4}. Searching byte by byte is
// enough, since the second byte of a Shift-JIS character is never CR or LF.
std::vector<LineSpan> SplitLines(std::string_view s) {
  std::vector<LineSpan> lines;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] != '\n' && s[j] != '\r') ++j;
    lines.push_back({i, j});
    if (j < s.size()) j += s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n' ? 2 : 1;
    i = j;
  }
  return lines;
}

// The line in UTF-8, and where each of its Shift-JIS bytes stands in it.
void LineInUtf8(std::string_view sjis, std::string& utf8, std::vector<uint32_t>& at) {
  utf8.clear();
  // One slot more than the line has bytes, so that a firing's end at the end of the line can be
  // looked up as well.
  at.assign(sjis.size() + 1, 0);
  size_t i = 0;
  while (i < sjis.size()) {
    auto b = static_cast<uint8_t>(sjis[i]);
    at[i] = static_cast<uint32_t>(utf8.size());
    if (b < 0x80) {
      utf8 += static_cast<char>(b);
      ++i;
      continue;
    }
    unsigned code = b;
    size_t length = 1;
    if (IsLeadByte(b) && i + 1 < sjis.size()) {
      code = (unsigned{b} << 8) | static_cast<uint8_t>(sjis[i + 1]);
      length = 2;
    }
    char32_t cp = UnicodeOfCp932(code);
    AppendUtf8(utf8, cp ? cp : U'\uFFFD');
    // Both bytes of a character map to its start in UTF-8: for "aあb" the map is 0, 1, 1, 4, 5.
    if (length == 2) at[i + 1] = at[i];
    i += length;
  }
  at[sjis.size()] = static_cast<uint32_t>(utf8.size());
}

// At most n characters of line[from, to), from its end (fromEnd) or start.
std::string_view Characters(std::string_view line, size_t from, size_t to, size_t n, bool fromEnd) {
  std::vector<size_t> starts;
  // Walks from the start of the line, not from `from`: a second byte can look like a lead byte, so
  // only a walk from the start finds the character borders.
  for (size_t i = 0; i < line.size(); i += IsLeadByte(static_cast<uint8_t>(line[i])) && i + 1 < line.size() ? 2 : 1) {
    if (i >= from && i < to) starts.push_back(i);
  }
  // Besides giving the whole range when it is short enough, this keeps starts[n] below within
  // bounds.
  if (starts.size() <= n) return line.substr(from, to - from);
  if (fromEnd) {
    size_t b = starts[starts.size() - n];
    return line.substr(b, to - b);
  }
  return line.substr(from, starts[n] - from);
}

std::string Shown(std::string_view sjis) { return ShowControls(Utf8FromSjis(sjis)); }

constexpr size_t kContextCharacters = 12;

}  // namespace

std::string ConvertCorpusFromUtf8(std::string_view utf8, const DictionaryText& text) {
  Utf8Passage passage;
  // Tries the markers in turn and stops at the first that occurs in no key or replacement: 0xFE,
  // say, when an entry holds 0xFF.
  for (uint8_t marker : {uint8_t{0xFF}, uint8_t{0xFE}, uint8_t{0xFD}}) {
    bool used = false;
    for (const DictionaryLine& e : text.entries) {
      used = used || e.key.find(static_cast<char>(marker)) != std::string::npos ||
             e.replacement.find(static_cast<char>(marker)) != std::string::npos;
    }
    passage.marker = marker;
    if (!used) break;
  }
  Utf8Decoder decoder;
  std::string sjis;
  DecodeUtf8Piece(decoder, &passage, utf8, true, sjis);
  return sjis;
}

// The index must belong to the same text, because the entry number of a firing is used directly as
// a place in use.entries. Without words, the flags stay 0 and every context kept is a plain one.
CorpusUse TallyCorpus(const DictionaryText& text, const FiringIndex& index, const std::vector<CorpusText>& corpora,
                      size_t contexts, const WordSource* words, unsigned threads) {
  CorpusUse use;
  use.entries.resize(text.entries.size());
  use.words = words != nullptr;
  if (threads == 0) threads = 1;
  for (const CorpusText& corpus : corpora) {
    std::string_view sjis = corpus.sjis;
    use.bytes += sjis.size();
    std::vector<Firing> firings;
    TraceConversion(index, text, sjis, nullptr, &firings);
    use.firings += firings.size();
    std::vector<LineSpan> lines = SplitLines(sjis);
    // The firings of each line: [firstOf[k], firstOf[k + 1]).
    std::vector<size_t> firstOf(lines.size() + 1, firings.size());
    {
      size_t f = 0;
      for (size_t k = 0; k < lines.size(); ++k) {
        while (f < firings.size() && firings[f].at < lines[k].begin) ++f;
        // With lines beginning at 0 and 10 and firings at 3, 7 and 12, firstOf becomes 0, 2, 3;
        // the last slot keeps its initial value, the number of firings.
        firstOf[k] = f;
      }
    }
    // Bit 1: begins inside a word; bit 2: ends inside one.
    std::vector<uint8_t> flags(firings.size(), 0);
    if (words) {
      // Each thread has its own splitter and buffers and writes only the flags of its own lines.
      // These are separate bytes, so no lock is needed; a packed std::vector<bool> would break
      // that.
      auto work = [&](size_t fromLine, size_t toLine) {
        void* splitter = words->open();
        std::string utf8;
        std::vector<uint32_t> at;
        std::vector<uint8_t> inside;
        for (size_t k = fromLine; k < toLine; ++k) {
          if (firstOf[k] == firstOf[k + 1]) continue;
          std::string_view line = sjis.substr(lines[k].begin, lines[k].end - lines[k].begin);
          LineInUtf8(line, utf8, at);
          words->mark(splitter, utf8, inside);
          for (size_t f = firstOf[k]; f < firstOf[k + 1]; ++f) {
            size_t b = firings[f].at - lines[k].begin;
            uint8_t flag = inside[at[b]] == 1 ? 1 : 0;
            // inside covers this line only, so a firing that runs past the line's end never gets
            // bit 2.
            if (firings[f].end <= lines[k].end && inside[at[firings[f].end - lines[k].begin]]) flag |= 2;
            flags[f] = flag;
          }
        }
        words->close(splitter);
      };
      // Short texts get fewer threads: 100 lines allow two, however many were asked for.
      unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(lines.size() / 64 + 1)));
      std::vector<std::thread> crew;
      for (unsigned t = 0; t < n; ++t) {
        // Neighbouring ranges share their border, so no line is left out or done twice: 10 lines
        // on 3 threads give 0-3, 3-6 and 6-10.
        size_t from = lines.size() * t / n;
        size_t to = lines.size() * (t + 1) / n;
        crew.emplace_back(work, from, to);
      }
      // All flags must be written before the pass below reads them.
      for (std::thread& t : crew) t.join();
    }
    // The counts, and the contexts: those inside a word are kept first.
    size_t k = 0;
    for (size_t f = 0; f < firings.size(); ++f) {
      while (k + 1 < lines.size() && lines[k + 1].begin <= firings[f].at) ++k;
      EntryUse& e = use.entries[firings[f].entry];
      ++e.fired;
      bool begins = flags[f] & 1;
      bool ends = flags[f] & 2;
      e.beginsInside += begins;
      e.endsInside += ends;
      // A firing that both begins and ends inside a word counts once here, though it adds to both
      // counts above.
      e.inside += begins || ends;
      std::vector<FiringContext>& kept = begins || ends ? e.insideContexts : e.plainContexts;
      // The limit comes after the counts, so it cuts only the examples. It holds per entry and
      // list across all corpora, so earlier files fill the lists first.
      if (kept.size() >= contexts) continue;
      std::string_view line = sjis.substr(lines[k].begin, lines[k].end - lines[k].begin);
      size_t at = firings[f].at - lines[k].begin;
      // Cut to the line, so that the text after a firing that runs over the line end comes out
      // empty; matched still shows the whole firing.
      size_t end = std::min(firings[f].end, lines[k].end) - lines[k].begin;
      FiringContext c;
      c.file = corpus.name;
      c.line = k + 1;
      c.before = Shown(Characters(line, 0, at, kContextCharacters, true));
      c.matched = Shown(sjis.substr(firings[f].at, firings[f].end - firings[f].at));
      c.after = Shown(Characters(line, end, line.size(), kContextCharacters, false));
      c.beginsInside = begins;
      c.endsInside = ends;
      kept.push_back(std::move(c));
    }
  }
  return use;
}
