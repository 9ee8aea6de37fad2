/*
 * Counts the lines of a document, lays out a message with a number field wide enough for that
 * count, and redraws the field as lines are done. ShowCountdownMessage sets the shared count,
 * width and column, so it has to run before ShowLinesRead and ShowRemainingLines for the same
 * document. The message and the column both ask HasGap, which keeps the counter on top of the
 * field drawn for it.
 */
#include "app/countdown.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/dos/files.h"
#include "platform/dos/fileutil.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/lineends.h"
#include "text/text.h"
#include "ui/frame.h"

namespace {

constexpr size_t kMinimumWidth = 5;
constexpr int kMessageColumn = 22;  // ShowMessage writes its text there
constexpr size_t kBoxMargin = 4;

int32_t g_lines = 0;
size_t g_width = kMinimumWidth;
// The column for the smallest field: 22, plus the 44 bytes of the text in Shift-JIS, plus 1 for
// the gap.
int g_column = 67;

size_t DigitsOf(int32_t n) { return n <= 0 ? 1 : std::to_string(n).size(); }

size_t FieldWidth(int32_t lines) { return std::max(kMinimumWidth, DigitsOf(lines)); }

constexpr std::string_view kMessageText = "只今変換作業中だでちょっと待っとってちょー。"_sj;
constexpr std::string_view kLineWord = " 行"_sj;

// A blank between the text and the field, unless the box would then pass
// column 80.
bool HasGap(size_t width) {
  // The text is 44 bytes and the line word 3, so the sum below is 71 + width: a field of 9 keeps
  // the gap, one of 10 loses it.
  size_t length = kMessageText.size() + 1 + width + kLineWord.size();
  return kMessageColumn - 2 + length + kBoxMargin - 1 <= 80;
}

// UTF-16 (a byte order mark, or forced) counts the line ends of its
// characters; every other encoding has them as the bytes CR and LF.
bool IsUtf16Document(std::string_view path, TextEncoding& encoding) {
  // A forced encoding decides alone, without opening the document.
  if (ForcedDocumentEncoding(encoding)) return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
  DataFile file;
  if (!OpenDataFile(file, path)) return false;
  char head[2];
  size_t got = 0;
  bool ok = ReadDataBlock(file, head, sizeof head, got) == 0 && got == 2;
  CloseDataFile(file);
  encoding = DetectTextEncoding(std::string_view(head, ok ? 2 : 0), false);
  return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

}  // namespace

int32_t CountDocumentLines(std::string_view path) {
  TextEncoding encoding = TextEncoding::ShiftJis;
  bool utf16 = IsUtf16Document(path, encoding);
  DataFile file;
  if (!OpenDataFile(file, path)) return 0;
  if (utf16) ReadDataAs(file, encoding, nullptr);
  std::vector<char> block(1 << 18);
  uint64_t lines = 0;
  // Starting as a line end also makes an empty document count 0 lines. Carrying the byte over lets
  // a CR LF split between two blocks count once.
  char last = '\n';  // the byte before the block (none yet: no line begun)
  size_t got = 0;
  while (ReadDataBlock(file, block.data(), block.size(), got) == 0 && got > 0) {
    lines += CountLineEnds(reinterpret_cast<const uint8_t*>(block.data()), got, static_cast<uint8_t>(last));
    last = block[got - 1];
  }
  CloseDataFile(file);
  // A last line without a line end.
  if (last != '\r' && last != '\n') ++lines;
  // The count is held at the largest int32_t, which has 10 digits and so bounds the field width.
  return lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);
}

std::string CountdownMessage(int32_t lines) {
  size_t width = FieldWidth(lines);
  return std::string(kMessageText) + (HasGap(width) ? " " : "") + Blanks(static_cast<uint8_t>(width - 1)) + "0" +
         std::string(kLineWord);
}

int CountdownColumn(int32_t lines) {
  return kMessageColumn + static_cast<int>(kMessageText.size()) + (HasGap(FieldWidth(lines)) ? 1 : 0);
}

void ShowCountdownMessage(std::string_view path) {
  g_lines = CountDocumentLines(path);
  g_width = FieldWidth(g_lines);
  g_column = CountdownColumn(g_lines);
  ShowMessage(CountdownMessage(g_lines), kGreen);
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
}

size_t CountdownMessageSize() { return CountdownMessage(g_lines).size(); }

void ShowLinesRead(int32_t lineCount) { ShowRemainingLines(g_lines - lineCount); }

// With a width of 5, 42 is written as three blanks and "42", which covers the digits of a longer
// earlier number. Neither the digits nor the width pass 10, so the 16 bytes suffice.
void ShowRemainingLines(int32_t remaining) {
  char text[16];
  std::string digits = std::to_string(remaining < 0 ? 0 : remaining);
  size_t pad = digits.size() < g_width ? g_width - digits.size() : 0;
  std::memset(text, ' ', pad);
  std::memcpy(text + pad, digits.data(), digits.size());
  MoveCursor(g_column, 12);
  WriteText(std::string_view(text, pad + digits.size()));
}
