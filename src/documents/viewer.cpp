// The document viewer: the whole file is read into a chain of screen lines
// in the heap arena, then paged 22 rows at a time under keyboard control,
// with the menu bar live on row 25.
#include "documents/viewer.h"

#include <cstring>
#include <new>
#include <string>

#include "documents/document.h"
#include "platform/base/heap.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/fileutil.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/present.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/pathtext.h"
#include "text/text.h"
#include "ui/frame.h"
#include "ui/state.h"

ViewerCalls ViewerHooks;
LineRecord* FirstLine = nullptr;
LineRecord* LastLine = nullptr;
bool FirstLoad = true;

namespace {

// The arena top when the last document's first record was allocated.
size_t g_documentMark = 0;
// The last load ran out of memory and stored only the start of the file.
bool g_documentCut = false;

// Records are cut from blocks of the arena, eight bytes aligned, so that a
// short line takes little more than its text.
constexpr size_t kBlockSize = size_t{1} << 20;
char* g_block = nullptr;
size_t g_blockLeft = 0;

// The document of last resort, when the arena cannot even hold the page of
// the end marker: that page alone, outside the arena.
constexpr size_t kFallbackSize = kPageRows * RecordSize(kEndMarker.size());
alignas(16) char g_fallback[kFallbackSize];

size_t FreeForRecords() { return g_blockLeft + HeapMaxAvail(); }

LineRecord* AllocateRecord(std::string_view text) {
  size_t size = RecordSize(text.size());
  if (g_blockLeft < size) {
    size_t available = HeapMaxAvail() & ~size_t{15};
    size_t want = available < kBlockSize ? available : kBlockSize;
    if (want < size) return nullptr;
    g_block = static_cast<char*>(HeapAlloc(want));
    if (!g_block) return nullptr;
    g_blockLeft = want;
  }
  auto* record = new (g_block) LineRecord{nullptr, nullptr, static_cast<uint8_t>(text.size())};
  if (!text.empty()) std::memcpy(g_block + offsetof(LineRecord, Length) + 1, text.data(), text.size());
  g_block += size;
  g_blockLeft -= size;
  return record;
}

// The block's unused end goes back to the arena, so that whatever is
// allocated after the document follows it directly.
void ReturnBlockRest() {
  if (g_blockLeft == 0) return;
  size_t top = HeapMark() - g_blockLeft;
  HeapRelease((top + 15) & ~size_t{15});
  g_block = nullptr;
  g_blockLeft = 0;
}

struct Chain {
  LineRecord* first = nullptr;
  LineRecord* last = nullptr;
  bool failed = false;
};

void Append(Chain& chain, std::string_view text) {
  if (chain.failed) return;
  LineRecord* record = AllocateRecord(text);
  if (!record) {
    chain.failed = true;
    return;
  }
  if (!chain.first) {
    record->Prev = record;
    chain.first = record;
  } else {
    record->Prev = chain.last;
    chain.last->Next = record;
  }
  record->Next = record;
  chain.last = record;
}

void AppendTrailer(Chain& chain) {
  Append(chain, kEndMarker);
  for (int i = 1; i < kPageRows; ++i) Append(chain, {});
}

void UseFallbackDocument() {
  g_block = g_fallback;
  g_blockLeft = kFallbackSize;
  Chain chain;
  AppendTrailer(chain);
  g_block = nullptr;
  g_blockLeft = 0;
  FirstLine = chain.first;
  LastLine = chain.last;
}

LineRecord* Back(LineRecord* position, int steps) {
  for (int i = 0; i < steps && position != FirstLine; ++i) position = position->Prev;
  return position;
}

uint8_t UpperKey(uint8_t key) { return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 0x20) : key; }

constexpr std::string_view kTooBigMessage = "ファイルがでかすぎてメモリーにはいらせん。"_sj;
// ESC gave up the load: what was read so far is shown.
constexpr std::string_view kGivenUpMessage = "読込みを途中でやめたがね。"_sj;

// The page on screen: its first record, the record after it (PagePos, or
// LastLine when the document ended on the page), and whether LastLine is
// on it. Every movement counts from the page on screen.
LineRecord* PageStart = nullptr;
LineRecord* PagePos = nullptr;
bool PageShowsEnd = false;

void ShowPageAt(LineRecord* start) {
  PageStart = start;
  PagePos = start;
  PageShowsEnd = ShowPage(PagePos);
}

void NextPage() {
  if (PagePos != LastLine) ShowPageAt(PagePos);
}

void PreviousPage() { ShowPageAt(Back(PageStart, kPageRows)); }

void LineUp() { ShowPageAt(Back(PageStart, 1)); }

// Down by one line, as long as the end of the document is not on screen.
void LineDown() { ShowPageAt(PageShowsEnd ? PageStart : PageStart->Next); }

void BossKey() {
  if (ViewerHooks.playGame) ViewerHooks.playGame();
  DrawFrame();
  DrawStatusLine();
  DrawMenuNeighbours();
  // The page comes back one line further down.
  LineDown();
  while (PollKey() != 0) {
  }
}

// Acts on one key; false when the key leaves the viewer.
bool ActOnKey(uint8_t key) {
  switch (key) {
    case 0x03:
    case 0x20:
      NextPage();
      return true;
    case 0x12:
    case 0x1A:
      PreviousPage();
      return true;
    case 0x0B:
    case '8':
      LineUp();
      return true;
    case 0x0A:
    case '2':
      LineDown();
      return true;
    case 0x14:
    case 0x1E:
      ShowPageAt(FirstLine);
      return true;
    case 0x02:
    case 0x09: {
      // The page that begins with the end marker.
      LineRecord* start = LastLine;
      for (int i = 0; i < kPageRows - 1; ++i) start = start->Prev;
      ShowPageAt(start);
      return true;
    }
    case 0x08:
    case '4':
      MenuItem = static_cast<int16_t>(MenuItem - 1 < 0 ? 8 : MenuItem - 1);
      DrawMenuBar();
      return true;
    case 0x0C:
    case '6':
      MenuItem = static_cast<int16_t>(MenuItem + 1 > 8 ? 0 : MenuItem + 1);
      DrawMenuBar();
      return true;
    case 0x0D:
      switch (MenuItem) {
        case 0:
          PreviousPage();
          return true;
        case 1:
          NextPage();
          return true;
        case 4:
          if (ViewerHooks.chooseDictionary) ViewerHooks.chooseDictionary();
          return true;
        case 7:
          BossKey();
          return true;
        case 8:
          return false;
        case 2:
        case 3:
        case 5:
        case 6:
          MenuItem = static_cast<int16_t>(-MenuItem);
          return false;
        default:
          return true;
      }
    case 0x0E:
      if (ViewerHooks.chooseDictionary) ViewerHooks.chooseDictionary();
      return true;
    case 0x1B:
    case 0x10:
      BossKey();
      return true;
    case 0x06:
      MenuItem = -2;
      return false;
    case 0x18:
      MenuItem = -3;
      return false;
    case 0x04:
      MenuItem = -5;
      return false;
    case 0x07:
    case '?':
      MenuItem = -6;
      return false;
    case 0x11:
      MenuItem = 8;
      return false;
    default:
      return true;
  }
}

// What the status line names while a file is shown: its DOS directory (a
// bare name is in the current one) and its host name, so that the
// converted file is told from its document and an alias from its file.
std::string ViewedPathOf(std::string_view fileName) {
  size_t dirSize = LastSeparatorEnd(fileName);
  std::string dir(fileName.substr(0, dirSize));
  if (dir.empty()) dir = DocumentDirOf(DosCurrentDirectory());
  std::string host;
  if (!DosHostNameOf(fileName, host)) return dir + std::string(fileName.substr(dirSize));
  return dir + SjisShownFromUtf8(host);
}

}  // namespace

size_t ScreenLineLength(std::string_view text) {
  if (text.size() < kScreenLineLimit) return text.size();
  size_t i = 0;
  while (i < kScreenLineLimit) {
    auto b = static_cast<uint8_t>(text[i]);
    if (IsLeadByte(b)) {
      // A lead byte on column 80 would be moved to the next row.
      if (i == kScreenLineLimit - 1) return i;
      if (IsSjisTrail(static_cast<uint8_t>(text[i + 1]))) {
        i += 2;
        continue;
      }
    }
    ++i;
  }
  return i;
}

int32_t LoadDocument(TextFile& file) {
  DrawStatusLine();
  CursorOff();
  ShowMessage("只今文書ファイルの読込み中"_sj, kGreen);
  // Reading writes nothing to the screen: the note is drawn now.
  FlushScreen();
  if (FirstLoad) {
    FirstLoad = false;
  } else {
    DiscardDocument();
  }
  g_documentMark = HeapMark();
  g_block = nullptr;
  g_blockLeft = 0;
  g_documentCut = false;
  Chain chain;
  int32_t count = 0;
  // A line is read in parts of at most 255 bytes; the screen lines that are
  // complete go into the chain, the start of the next one waits in carry.
  // Before each part, the arena must hold the part's screen lines and the
  // page of the end marker (the 27 records of the margin).
  std::string part;
  std::string carry;
  bool storing = true;
  while (!TextAtEnd(file)) {
    ++count;
    carry.clear();
    bool ended = false;
    bool first = true;
    while (!ended) {
      if (storing && FreeForRecords() < kLoadMargin) {
        ShowMessage(kTooBigMessage, kYellow);
        FlushScreen();
        g_documentCut = true;
        storing = false;
        // The line at hand, when none of it is stored yet, becomes one
        // empty screen line.
        if (first) Append(chain, {});
      }
      ended = ReadTextLinePart(file, part, kShortStringLimit);
      first = false;
      if (!storing) continue;
      carry += part;
      std::string_view rest = carry;
      while (rest.size() >= kScreenLineLimit) {
        size_t n = ScreenLineLength(rest);
        Append(chain, rest.substr(0, n));
        rest.remove_prefix(n);
      }
      if (ended) {
        Append(chain, rest);
      } else {
        carry.erase(0, carry.size() - rest.size());
      }
    }
  }
  AppendTrailer(chain);
  ReturnBlockRest();
  if (chain.failed) {
    HeapRelease(g_documentMark);
    UseFallbackDocument();
  } else {
    FirstLine = chain.first;
    LastLine = chain.last;
  }
  return count;
}

bool ShowPage(LineRecord*& position) {
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  size_t lastRowLength = 0;
  for (int row = 2; row <= 23; ++row) {
    MoveCursor(1, row);
    std::string_view text = RecordText(position);
    if (text == kEndMarker) {
      SetTextColor(kCyan);
      SetReverse(kReverseOn);
      WriteGlyphs(text);
      SetTextColor(kWhite);
      SetReverse(kReverseOff);
    } else {
      WriteGlyphs(text);
    }
    ClearToEndOfRow();
    lastRowLength = text.size();
    if (position == LastLine) {
      for (int r = row + 1; r <= 23; ++r) {
        MoveCursor(1, r);
        ClearToEndOfRow();
      }
      return true;
    }
    position = position->Next;
  }
  // Eighty bytes on row 23 leave the cursor on row 24, and the clearing
  // behind them took the status line away.
  if (lastRowLength == kScreenLineLimit) DrawStatusLine();
  return false;
}

void DiscardDocument() {
  if (FirstLoad) return;
  HeapRelease(g_documentMark);
}

void ViewDocument(std::string_view fileName) {
  TextFile file;
  if (!OpenTextFile(file, fileName, 0)) {
    ShowMessage(DosIsForeignLink(fileName) ? ForeignLinkMessage(fileName) : std::string("文書ファイルがあらせんに。"_sj),
                kRed);
    DrawMenuItem(MenuItem);
    MenuItem = 5;
    return;
  }
  MenuItem = 1;
  DrawMenuNeighbours();
  DrawMenuItem(6);
  CursorOff();
  ViewedPath = ViewedPathOf(fileName);
  bool utf8 = TextFileEncoding(file) == TextEncoding::Utf8;
  bool lf = TextFileLineEnd(file) == LineEnd::Lf;
  ViewedTextForm = utf8 || lf ? std::string(utf8 ? "UTF-8" : "SJIS") + (lf ? " LF" : " CRLF") : std::string();
  file.giveUp = TakeEscapeKey;
  DocumentLineCount = LoadDocument(file);
  bool gaveUp = file.gaveUp;
  CloseTextFile(file);
  ShowPageAt(FirstLine);
  // The first page would hide the message at once: it stays over the page
  // until the next key.
  if (g_documentCut) ShowMessage(kTooBigMessage, kYellow);
  if (gaveUp) ShowMessage(kGivenUpMessage, kYellow);
  uint8_t key = UpperKey(PollKey());
  while (key != 'E' && key != 'Q') {
    CursorOff();
    if (!ActOnKey(key)) break;
    key = UpperKey(GetKey());
  }
  ViewedPath.clear();
  DrawMenuBar();
}
