// The match rules of the viewer's search, on chains of screen lines built
// by hand: by characters, the case rule, full-width and half-width alike,
// text lines cut into several screen lines, forward and backward.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "charset.h"
#include "document.h"
#include "search.h"
#include "textcode.h"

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
    from.offset += IsSjisLead(p[at.offset]) && at.offset + 1 < at.record->Length ? 2 : 1;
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
      {"full-width and half-width letters alike", {{SJ("ＫＵＤＥＬ kudel ｋｕｄｅｌ"), false}}, "kudel",
       {{0, 0}, {0, 11}, {0, 17}}},
      {"a full-width text finds the half-width one", {{SJ("abc ＡＢＣ"), false}}, SJ("ａｂｃ"), {{0, 0}, {0, 4}}},
      {"a full-width capital counts as a capital", {{SJ("abc ABC"), false}}, SJ("Ａ"), {{0, 4}}},
      {"digits of both widths", {{SJ("2024年 ２０２４年"), false}}, "2024", {{0, 0}, {0, 7}}},
      {"half-width katakana are not full-width ones", {{SJ("ｱ ア"), false}}, SJ("ア"), {{0, 2}}},
      {"a match across the cut of a long line", {{std::string(78, 'x') + "ab", false}, {"cd", true}}, "abcd",
       {{0, 78}}},
      {"but not across two text lines", {{std::string(78, 'x') + "ab", false}, {"cd", false}}, "abcd", {}},
      {"the end marker's page is not searched", {{"text", false}}, "[EOF]", {}},
      {"a lead byte alone is a character of its own", {{"\x82 \x82" "a", false}}, "\x82", {{0, 0}}},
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
      {0x8260, true, 'a'}, {0x8279, false, 'Z'}, {0x8281, false, 'a'}, {0x829A, true, 'z'},
      {0x824F, true, '0'}, {0x8258, true, '9'}, {'Q', true, 'q'},     {'Q', false, 'Q'},
      {0x8341, true, 0x8341}, {0x825F, true, 0x825F}, {0x8280, true, 0x8280},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldCharacter(c.code, c.foldCase), c.folded) << std::hex << c.code;
  SearchPattern pattern;
  EXPECT_FALSE(CompileSearch("", pattern));
}

}  // namespace
