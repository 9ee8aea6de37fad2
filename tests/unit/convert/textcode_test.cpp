#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/marker.h"
#include "convert_test_support.h"
#include "headless.h"
#include "platform/dos/textcode.h"

namespace {

// UTF-8 through the Shift-JIS form and back, fed in pieces of the given size.
std::string RoundTrip(const std::string& utf8, size_t piece, std::string* sjisOut = nullptr) {
  Utf8Passage passage;
  Utf8Decoder decoder;
  std::string sjis;
  for (size_t i = 0; i < utf8.size(); i += piece) {
    DecodeUtf8Piece(decoder, &passage, std::string_view(utf8).substr(i, piece), false, sjis);
  }
  DecodeUtf8Piece(decoder, &passage, {}, true, sjis);
  if (sjisOut) *sjisOut = sjis;
  Utf8Encoder encoder;
  std::string back;
  for (size_t i = 0; i < sjis.size(); i += piece) {
    EncodeUtf8Piece(encoder, &passage, std::string_view(sjis).substr(i, piece), false, back);
  }
  EncodeUtf8Piece(encoder, &passage, {}, true, back);
  return back;
}

TEST(Utf8Passage, EveryCharacterComesBackInPlaceWhateverThePieces) {
  const std::string text = "名古屋 ｶﾀｶﾅ \\~ 😀 \xC3\xA9 \xFF\x80 \xE3\x81 end \xE2\x82";
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{1000}}) {
    SCOPED_TRACE(piece);
    std::string sjis;
    EXPECT_EQ(RoundTrip(text, piece, &sjis), text);
    // Known characters are in Shift-JIS; the others one marker each (the
    // emoji, "é", which CP932 lacks, and each malformed byte).
    EXPECT_EQ(sjis.substr(0, 6), SJ("名古屋"));
    EXPECT_EQ(std::count(sjis.begin(), sjis.end(), '\xFF'), 8);
  }
}

TEST(Utf8Passage, MarkerIsAByteThatNoEntryUses) {
  HeadlessTest platform;
  HeapScope heap;
  uint8_t marker = 0;
  LoadLines({"A;B"});
  ASSERT_TRUE(ChooseUtf8Marker(marker));
  EXPECT_EQ(marker, 0xFF);
  LoadLines({"A\xFF;B", "C;\xFE"});
  ASSERT_TRUE(ChooseUtf8Marker(marker));
  EXPECT_EQ(marker, 0xFD);
  LoadLines({"A\xFF;B\xFD", "C;\xFE"});
  EXPECT_FALSE(ChooseUtf8Marker(marker));
}

// Only the bytes of the entries stored count: an entry left out for want of
// memory holds none. A list that no load made is looked at itself.
TEST(Utf8Passage, MarkerOfTheEntriesStoredOnly) {
  HeadlessTest platform;
  HeapScope heap;
  uint8_t marker = 0;
  SetHeapCapacity(kEntryMemoryReserve + 40);
  LoadDictionaryBytes("A;1\r\nBB;2\r\nCCC\xFF;3\r\n", ';', {});
  ASSERT_EQ(EntryCount, 2u);
  ASSERT_TRUE(ChooseUtf8Marker(marker));
  EXPECT_EQ(marker, 0xFF);
  SetHeapCapacity(size_t{256} << 20);
  LoadLines({"A;B"});
  alignas(DictionaryEntry) char record[sizeof(DictionaryEntry) + 2] = {};
  auto* entry = reinterpret_cast<DictionaryEntry*>(record);
  entry->KeyLength = 1;
  entry->ReplacementLength = 1;
  record[sizeof(DictionaryEntry)] = '\xFF';
  record[sizeof(DictionaryEntry) + 1] = '\xFE';
  DictionaryEntry* loaded = EntryList;
  EntryList = entry;
  ASSERT_TRUE(ChooseUtf8Marker(marker));
  EXPECT_EQ(marker, 0xFD);
  EntryList = loaded;
  ASSERT_TRUE(ChooseUtf8Marker(marker));
  EXPECT_EQ(marker, 0xFF);
  // The byte at any place of a key or replacement.
  for (size_t at = 0; at < 20; ++at) {
    std::string text = std::string(at, 'a') + "\xFF" + std::string(20 - at, 'b');
    LoadLines({text + ";x", "k;" + text});
    ASSERT_TRUE(ChooseUtf8Marker(marker));
    EXPECT_EQ(marker, 0xFE) << at;
  }
}

// The bytes of the file say at once where none of the three is used; where
// some are, the entries decide (a byte in the separator line or past the
// 255th byte of a line is in no entry).
TEST(Utf8Passage, MarkerFromTheFilesBytesIsTheOneTheEntriesGive) {
  HeadlessTest platform;
  HeapScope heap;
  struct Case {
    const char* name;
    std::string file;
    bool found;
    uint8_t marker;
  };
  const std::string longLine = "A;" + std::string(253, 'x') + "\xFF\xFE";
  const Case cases[] = {
      {"none of the three", "A;B\r\nC;D\r\n", true, 0xFF},
      {"FFh in a key", "A\xFF;B\r\n", true, 0xFE},
      {"all three, one past the end of its line", "A\xFD;B\r\n" + longLine + "\r\n", true, 0xFF},
      {"the separator FFh",
       "\xFF\r\nA\xFF"
       "B\r\n",
       true, 0xFF},
      {"all three in entries", "A\xFF;B\xFD\r\nC;\xFE\r\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadDictionaryBytes(c.file, ';', {});
    uint8_t fromEntries = 0;
    uint8_t fromFile = 0;
    bool found = ChooseUtf8Marker(fromEntries);
    EXPECT_EQ(ChooseUtf8Marker(fromFile, HighBytesIn(c.file)), found);
    EXPECT_EQ(found, c.found);
    if (found) {
      EXPECT_EQ(fromEntries, c.marker);
      EXPECT_EQ(fromFile, c.marker);
    }
  }
  EXPECT_EQ(HighBytesIn(std::string(10000, 'a') + "\xFE" + std::string(5000, 'b') + "\xFD"), 3);
  EXPECT_EQ(HighBytesIn(""), 0);
}

TEST(Utf8Passage, ShiftJisThatIsNoCharacterBecomesTheReplacementCharacter) {
  Utf8Passage passage;
  Utf8Encoder encoder;
  std::string out;
  // A lead byte before a control byte, a lone byte A0h, and a lead byte at the end.
  EncodeUtf8Piece(encoder, &passage,
                  "\x82\r\xA0"
                  "A\x82",
                  true, out);
  EXPECT_EQ(out,
            "\xEF\xBF\xBD\r\xEF\xBF\xBD"
            "A\xEF\xBF\xBD");
}

}  // namespace
