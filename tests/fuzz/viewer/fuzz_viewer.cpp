// The text-file reader and the viewer's cut into screen lines, on random
// files in Shift-JIS and UTF-8: the lines read follow the text-file
// conventions (the Shift-JIS form of a UTF-8 file; CR, CR LF and LF; Ctrl-Z;
// 255 bytes a line for ReadTextLine, whole lines for the viewer), every byte
// of them is placed in exactly one screen line, in order, no screen line is
// longer than 80 bytes, no two-byte character is split, and the page of the
// end marker follows. Loaded once more into a small arena, the document
// keeps its start and ends in the end marker's page, as the loader does when
// memory runs short.
//
// The file is written into the target's own directory and removed as soon
// as it is open.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "documents/document.h"
#include "fuzz_directory.h"
#include "platform/base/heap.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/files.h"
#include "platform/dos/textcode.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

// The lines of a file by the conventions, written out plainly: the whole
// file in its Shift-JIS form at once, then cut at Ctrl-Z and the line ends.
std::vector<std::string> ReferenceLines(std::string_view file, size_t limit) {
  std::string sjis = ShiftJisTextOf(file);
  std::string_view data = sjis;
  size_t end = data.find('\x1a');
  if (end != std::string_view::npos) data = data.substr(0, end);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    size_t stop = data.find_first_of("\r\n", i);
    std::string_view line = stop == std::string_view::npos ? data.substr(i) : data.substr(i, stop - i);
    lines.emplace_back(line.substr(0, line.size() < limit ? line.size() : limit));
    if (stop == std::string_view::npos) break;
    i = stop + 1;
    if (data[stop] == '\r' && i < data.size() && data[i] == '\n') ++i;
  }
  return lines;
}

// Where characters start in a line: a lead byte and the byte after it are one.
std::vector<bool> CharacterStarts(const std::string& line) {
  std::vector<bool> starts(line.size() + 1, false);
  size_t i = 0;
  while (i < line.size()) {
    starts[i] = true;
    auto b = static_cast<uint8_t>(line[i]);
    i += (IsLeadByte(b) && i + 1 < line.size() &&
          (static_cast<uint8_t>(line[i + 1]) >= 0x40 && static_cast<uint8_t>(line[i + 1]) != 0x7f &&
           static_cast<uint8_t>(line[i + 1]) <= 0xfc))
             ? 2
             : 1;
  }
  starts[line.size()] = true;
  return starts;
}

#define Check(ok)                                                             \
  do {                                                                        \
    if (!(ok)) {                                                              \
      std::fprintf(stderr, "fuzz_viewer: check failed, line %d\n", __LINE__); \
      LeaveFuzzDirectory();                                                   \
      std::abort();                                                           \
    }                                                                         \
  } while (0)

bool g_ready = false;

constexpr size_t kFullHeap = size_t{64} << 20;

// Writes the bytes into a new file and opens it through the DOS layer once
// for each of files; the file is gone again when this returns.
void OpenDocument(const uint8_t* data, size_t size, std::initializer_list<TextFile*> files) {
  std::string host = FuzzHostPath("DOC.TXT");
  FILE* f = std::fopen(host.c_str(), "wb");
  Check(f != nullptr);
  Check(std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
  bool opened = true;
  for (TextFile* file : files) opened = opened && OpenTextForReading(*file, "DOC.TXT") == 0;
  unlink(host.c_str());
  Check(opened);
}

// A small arena for the second load, chosen by the bytes: from none at all to
// more than the document needs.
size_t SmallHeapFor(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return 16 + ((h % (size * 3 + 8192)) & ~size_t{15});  // 0 would ask for the default
}

std::vector<std::string> ChainTexts() {
  std::vector<std::string> texts;
  for (const LineRecord* r = FirstLine;; r = r->Next) {
    texts.emplace_back(RecordText(r));
    if (r == r->Next) break;
    Check(r->Next->Prev == r);
  }
  return texts;
}

// The second load, into a small arena: the same line count; the records a
// start of the full load's (whole screen lines; a line of which nothing was
// stored becomes one empty screen line), then the end marker's page; or,
// when not even that page fit, the page alone.
void CheckShortLoad(TextFile& file, int32_t fullCount, const std::vector<std::string>& full, size_t heap) {
  SetHeapCapacity(heap);
  int32_t count = LoadDocument(file);
  Check(count == fullCount);
  std::vector<std::string> texts = ChainTexts();
  Check(FirstLine->Prev == FirstLine);
  Check(texts.size() >= 22);
  Check(texts[texts.size() - 22] == "[EOF]");
  for (size_t i = texts.size() - 21; i < texts.size(); ++i) Check(texts[i].empty());
  if (texts == full || texts.size() == 22) return;
  size_t kept = texts.size() - 22;
  Check(kept <= full.size() - 22 + 1);
  for (size_t i = 0; i < kept; ++i) Check(texts[i] == full[i] || (i + 1 == kept && texts[i].empty()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) {
    std::string error;
    StartPlatform(PlatformMode::Headless, error);
    if (!EnterFuzzDirectory("viewer")) std::abort();
    g_ready = true;
  }
  SetHeapCapacity(kFullHeap);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TextFile reader;
  TextFile file;
  TextFile again;
  OpenDocument(data, size, {&reader, &file, &again});

  // ReadTextLine: at most 255 bytes a line.
  std::vector<std::string> cut = ReferenceLines(bytes, 255);
  std::string read;
  for (const std::string& expected : cut) {
    Check(!TextAtEnd(reader));
    ReadTextLine(reader, read);
    Check(read == expected);
  }
  Check(TextAtEnd(reader));
  CloseTextFile(reader);

  // The viewer: whole lines.
  int32_t count = LoadDocument(file);
  CloseTextFile(file);

  std::vector<std::string> lines = ReferenceLines(bytes, SIZE_MAX);
  Check(count == static_cast<int32_t>(lines.size()));
  const LineRecord* r = FirstLine;
  bool first = true;
  for (const std::string& line : lines) {
    std::vector<bool> starts = CharacterStarts(line);
    size_t used = 0;
    for (;;) {
      Check(r != nullptr);
      if (first) {
        Check(r->Prev == r);
        first = false;
      }
      std::string_view text = RecordText(r);
      Check(text.size() <= 80);
      Check(line.compare(used, text.size(), text) == 0);
      used += text.size();
      Check(starts[used]);  // the screen line ends where a character ends
      // A text line ends in a screen line shorter than 80 bytes; before that,
      // screen lines are 80 bytes, or 79 when a lead byte would stand in
      // column 80.
      bool last = used == line.size() && text.size() < 80;
      if (used < line.size()) {
        Check(text.size() == 80 || (text.size() == 79 && IsLeadByte(static_cast<uint8_t>(line[used]))));
      }
      Check(r->Next->Prev == r);
      r = r->Next;
      if (last) break;
    }
    Check(used == line.size());
  }
  // The page of the end marker: "[EOF]" and 21 empty lines, the last linked to itself.
  Check(RecordText(r) == "[EOF]");
  for (int i = 0; i < 21; ++i) {
    Check(r->Next != r);
    r = r->Next;
    Check(RecordText(r).empty());
  }
  Check(r->Next == r && r == LastLine);

  CheckShortLoad(again, count, ChainTexts(), SmallHeapFor(data, size));
  CloseTextFile(again);
  return 0;
}
