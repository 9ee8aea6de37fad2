// The match rules of the viewer's search, on chains of screen lines built
// by hand: by characters, the case rule, full-width and half-width alike,
// text lines cut into several screen lines, forward and backward.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/search.h"
#include "platform/dos/textcode.h"
#include "text/charset.h"

namespace {

std::string SJ(std::string_view utf8) { return SjisFromUtf8(utf8, nullptr); }

// A document of screen lines (text, and whether it goes on with the text
// line before it) in one buffer, in chain order, with the page of the end
// marker behind it.
struct Chain {
  std::vector<char> memory = std::vector<char>(1 << 16);
  std::vector<LineRecord*> records;

  explicit Chain(const std::vector<std::pair<std::string, bool>>& lines) {
    size_t used = 0;
    auto add = [&](const std::string& text, bool continues) {
      auto* r = new (memory.data() + used)
          LineRecord{nullptr, nullptr, static_cast<uint8_t>(text.size()), static_cast<uint8_t>(continues)};
      std::memcpy(memory.data() + used + offsetof(LineRecord, Continues) + 1, text.data(), text.size());
      used += RecordSize(text.size());
      r->Prev = records.empty() ? r : records.back();
      if (!records.empty()) records.back()->Next = r;
      r->Next = r;
      records.push_back(r);
    };
    for (const auto& [text, continues] : lines) add(text, continues);
    size_t end = records.size();
    add(std::string(kEndMarker), false);
    for (int i = 1; i < kPageRows; ++i) add({}, false);
    FirstLine = records.front();
    LastLine = records.back();
    EndMarkerLine = records[end];
  }
  // Record index and offset of a spot.
  std::pair<size_t, size_t> Where(const TextSpot& spot) const {
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i] == spot.record) return {i, spot.offset};
    }
    return {SIZE_MAX, 0};
  }
};

// Every match from the start, forward.
std::vector<std::pair<size_t, size_t>> AllForward(const Chain& chain, const std::string& text) {
  SearchPattern pattern;
  EXPECT_TRUE(CompileSearch(text, pattern));
  std::vector<std::pair<size_t, size_t>> found;
  TextSpot from{FirstLine, 0};
  TextSpot at;
  while (FindForward(pattern, from, at)) {
    found.push_back(chain.Where(at));
    from = at;
    const auto* p = reinterpret_cast<const uint8_t*>(RecordBytes(at.record));
    from.offset += IsLeadByte(p[at.offset]) && at.offset + 1 < at.record->Length ? 2 : 1;
  }
  return found;
}

TEST(SearchRules, MatchesAreFoundByCharacters) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, bool>> lines;
    std::string text;
    std::vector<std::pair<size_t, size_t>> found;  // record, byte
  };
  // ア is 83 41: its second byte is "A". ソ is 83 5C, its second byte "\".
  const Case cases[] = {
      {"a second byte is never the start of a match", {{SJ("アイ"), false}}, "A", {}},
      {"nor a second byte that is \\", {{SJ("ソ\\"), false}}, "\\", {{0, 2}}},
      {"a two-byte character whole", {{SJ("xアア"), false}}, SJ("ア"), {{0, 1}, {0, 3}}},
      {"lowercase finds either case", {{"Kudel kudel KUDEL", false}}, "kudel", {{0, 0}, {0, 6}, {0, 12}}},
      {"a capital makes the case count", {{"Kudel kudel KUDEL", false}}, "Kudel", {{0, 0}}},
      {"full-width and half-width letters alike",
       {{SJ("ＫＵＤＥＬ kudel ｋｕｄｅｌ"), false}},
       "kudel",
       {{0, 0}, {0, 11}, {0, 17}}},
      {"a full-width text finds the half-width one", {{SJ("abc ＡＢＣ"), false}}, SJ("ａｂｃ"), {{0, 0}, {0, 4}}},
      {"a full-width capital counts as a capital", {{SJ("abc ABC"), false}}, SJ("Ａ"), {{0, 4}}},
      {"digits of both widths", {{SJ("2024年 ２０２４年"), false}}, "2024", {{0, 0}, {0, 7}}},
      {"half-width katakana are not full-width ones", {{SJ("ｱ ア"), false}}, SJ("ア"), {{0, 2}}},
      {"a match across the cut of a long line",
       {{std::string(78, 'x') + "ab", false}, {"cd", true}},
       "abcd",
       {{0, 78}}},
      {"but not across two text lines", {{std::string(78, 'x') + "ab", false}, {"cd", false}}, "abcd", {}},
      {"the end marker's page is not searched", {{"text", false}}, "[EOF]", {}},
      {"a lead byte alone is a character of its own",
       {{"\x82 \x82"
         "a",
         false}},
       "\x82",
       {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain(c.lines);
    EXPECT_EQ(AllForward(chain, c.text), c.found);
  }
}

TEST(SearchRules, BackwardFindsTheLastMatchBeforeTheSpot) {
  Chain chain({{"one match", false}, {"two match match", false}, {SJ("アA"), false}, {"end", false}});
  SearchPattern pattern;
  ASSERT_TRUE(CompileSearch("match", pattern));
  TextSpot found;
  // From inside the end's page: the document's last match.
  ASSERT_TRUE(FindBackward(pattern, {LastLine, 0}, found));
  EXPECT_EQ(chain.Where(found), (std::pair<size_t, size_t>{1, 10}));
  ASSERT_TRUE(FindBackward(pattern, found, found));
  EXPECT_EQ(chain.Where(found), (std::pair<size_t, size_t>{1, 4}));
  ASSERT_TRUE(FindBackward(pattern, found, found));
  EXPECT_EQ(chain.Where(found), (std::pair<size_t, size_t>{0, 4}));
  EXPECT_FALSE(FindBackward(pattern, found, found));
  // "A" only as a character of its own, never as the second byte of ア.
  ASSERT_TRUE(CompileSearch("A", pattern));
  ASSERT_TRUE(FindBackward(pattern, {EndMarkerLine, 0}, found));
  EXPECT_EQ(chain.Where(found), (std::pair<size_t, size_t>{2, 2}));
}

TEST(SearchRules, MatchesOnAPageComeInPartsPerScreenLine) {
  Chain chain({{std::string(78, 'x') + "ab", false}, {"cd abcd", true}, {"abcd", false}});
  SearchPattern pattern;
  ASSERT_TRUE(CompileSearch("abcd", pattern));
  std::vector<MarkedPart> parts;
  FindMatchesOnPage(pattern, chain.records[0], parts);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].record, chain.records[0]);
  EXPECT_EQ(parts[0].from, 78u);
  EXPECT_EQ(parts[1].record, chain.records[1]);
  EXPECT_EQ(parts[1].to, 2u);
  EXPECT_EQ(parts[2].from, 3u);
  EXPECT_EQ(parts[3].record, chain.records[2]);
  // A page that begins inside the match shows the rest of it.
  FindMatchesOnPage(pattern, chain.records[1], parts);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].record, chain.records[1]);
  EXPECT_EQ(parts[0].from, 0u);
  EXPECT_EQ(parts[0].to, 2u);
}

TEST(SearchRules, FoldingTable) {
  struct Case {
    uint16_t code;
    bool foldCase;
    uint16_t folded;
  };
  const Case cases[] = {
      {0x8260, true, 'a'},    {0x8279, false, 'Z'},   {0x8281, false, 'a'},   {0x829A, true, 'z'},
      {0x824F, true, '0'},    {0x8258, true, '9'},    {'Q', true, 'q'},       {'Q', false, 'Q'},
      {0x8341, true, 0x8341}, {0x825F, true, 0x825F}, {0x8280, true, 0x8280},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldCharacter(c.code, c.foldCase), c.folded) << std::hex << c.code;
  SearchPattern pattern;
  EXPECT_FALSE(CompileSearch("", pattern));
}

}  // namespace

namespace {

// The rules written out plainly: each text line decoded into characters,
// each start tried in turn.
std::vector<std::pair<size_t, size_t>> ReferenceMatches(const std::vector<std::string>& lines,
                                                        const std::string& text) {
  auto decode = [](const std::string& s) {
    std::vector<std::pair<size_t, uint16_t>> chars;  // offset, code
    for (size_t i = 0; i < s.size();) {
      auto b = static_cast<uint8_t>(s[i]);
      if (IsLeadByte(b) && i + 1 < s.size() && IsSjisTrail(static_cast<uint8_t>(s[i + 1]))) {
        chars.push_back({i, static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(s[i + 1]))});
        i += 2;
      } else {
        chars.push_back({i, b});
        ++i;
      }
    }
    return chars;
  };
  std::vector<std::pair<size_t, uint16_t>> pattern = decode(text);
  bool foldCase = true;
  for (auto& [at, code] : pattern) {
    uint16_t wide = FoldCharacter(code, false);
    if (wide >= 'A' && wide <= 'Z') foldCase = false;
  }
  std::vector<std::pair<size_t, size_t>> found;  // text line, byte
  for (size_t l = 0; l < lines.size(); ++l) {
    auto chars = decode(lines[l]);
    for (size_t s = 0; s + pattern.size() <= chars.size(); ++s) {
      bool all = true;
      for (size_t k = 0; k < pattern.size() && all; ++k) {
        all = FoldCharacter(chars[s + k].second, foldCase) == FoldCharacter(pattern[k].second, foldCase);
      }
      if (all) found.push_back({l, chars[s].first});
    }
  }
  return found;
}

TEST(SearchRules, RandomTextsAgreeWithTheRulesWrittenOut) {
  // Pieces that meet every rule: second bytes that are letters or "\", both
  // widths, both cases, lone lead bytes, a lead byte before a byte that is
  // no second byte.
  const std::vector<std::string> pieces = {"a",      "A", SJ("ａ"), SJ("Ａ"), SJ("ア"),   SJ("ソ"), "\\", "1",
                                           SJ("１"), "k", SJ("ｋ"), "\x82",   "\x82\x20", SJ("あ"), " ",  SJ("ｱ")};
  const std::vector<std::string> texts = {"a",  "A",        "aa",   "ak",      SJ("ア"), "\\",
                                          "1a", SJ("ａ１"), "\x82", SJ("あa"), "a a",    SJ("Ａｋ")};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, bool>> screenLines;
    std::vector<std::pair<size_t, size_t>> recordLine;  // per record: text line, its first byte in the line
    for (uint32_t l = 0, count = 1 + next(4); l < count; ++l) {
      std::string line;
      for (uint32_t k = 0, n = next(120); k < n; ++k) line += pieces[next(static_cast<uint32_t>(pieces.size()))];
      lines.push_back(line);
      // Cut as the loader cuts.
      std::string_view rest = line;
      size_t at = 0;
      bool first = true;
      while (rest.size() >= kScreenLineLimit) {
        size_t n = ScreenLineLength(rest);
        screenLines.push_back({std::string(rest.substr(0, n)), !first});
        recordLine.push_back({l, at});
        first = false;
        rest.remove_prefix(n);
        at += n;
      }
      screenLines.push_back({std::string(rest), !first});
      recordLine.push_back({l, at});
    }
    Chain chain(screenLines);
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << "round " << round << " text " << testing::PrintToString(text));
      std::vector<std::pair<size_t, size_t>> got;
      for (auto [record, offset] : AllForward(chain, text)) {
        got.push_back({recordLine[record].first, recordLine[record].second + offset});
      }
      ASSERT_EQ(got, ReferenceMatches(lines, text));
      // Backward from the end, the same matches the other way round.
      SearchPattern pattern;
      ASSERT_TRUE(CompileSearch(text, pattern));
      std::vector<std::pair<size_t, size_t>> back;
      TextSpot spot{LastLine, 0};
      while (FindBackward(pattern, spot, spot)) {
        auto [record, offset] = chain.Where(spot);
        back.insert(back.begin(), {recordLine[record].first, recordLine[record].second + offset});
      }
      ASSERT_EQ(back, got);
    }
  }
}

}  // namespace
