// The document viewer: the whole file is read into a chain of screen lines
// in the heap arena, then paged 22 rows at a time under keyboard control,
// with the menu bar live on row 25.
#include "documents/viewer.h"

#include <cstring>
#include <new>
#include <string>

#include "documents/document.h"
#include "documents/marks.h"
#include "documents/position.h"
#include "documents/search.h"
#include "documents/viewfield.h"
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
#include "ui/keys.h"
#include "ui/state.h"

ViewerCalls ViewerHooks;
ViewerState Viewer;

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

}  // namespace

void ResetViewerState() {
  Viewer = ViewerState{};
  g_documentMark = 0;
  g_documentCut = false;
  g_block = nullptr;
  g_blockLeft = 0;
}

namespace {

LineRecord* AllocateRecord(std::string_view text, bool continues) {
  size_t size = RecordSize(text.size());
  if (g_blockLeft < size) {
    size_t available = HeapMaxAvail() & ~size_t{15};
    size_t want = available < kBlockSize ? available : kBlockSize;
    if (want < size) return nullptr;
    g_block = static_cast<char*>(HeapAlloc(want));
    if (!g_block) return nullptr;
    g_blockLeft = want;
  }
  auto* record =
      new (g_block) LineRecord{nullptr, nullptr, static_cast<uint8_t>(text.size()), static_cast<uint8_t>(continues)};
  if (!text.empty()) std::memcpy(g_block + offsetof(LineRecord, Continues) + 1, text.data(), text.size());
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
  LineRecord* endMarker = nullptr;
  int32_t lines = 0;
};

// continues: the record goes on with the text line of the one before it.
void Append(Chain& chain, std::string_view text, bool continues = false) {
  if (chain.failed) return;
  LineRecord* record = AllocateRecord(text, continues);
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
  IndexRecord(record);
}

void AppendTrailer(Chain& chain) {
  Append(chain, kEndMarker);
  chain.endMarker = chain.last;
  for (int i = 1; i < kPageRows; ++i) Append(chain, {});
}

void UseFallbackDocument() {
  ResetLineIndex();
  g_block = g_fallback;
  g_blockLeft = kFallbackSize;
  Chain chain;
  AppendTrailer(chain);
  g_block = nullptr;
  g_blockLeft = 0;
  FirstLine = chain.first;
  LastLine = chain.last;
  EndMarkerLine = chain.endMarker;
  StoredLineCount = 0;
}

LineRecord* Back(LineRecord* position, int steps) {
  for (int i = 0; i < steps && position != FirstLine; ++i) position = position->Prev;
  return position;
}

uint8_t UpperKey(uint8_t key) { return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 0x20) : key; }
bool LeavesViewer(uint8_t key) { return UpperKey(key) == 'E' || UpperKey(key) == 'Q'; }

constexpr std::string_view kTooBigMessage = "ファイルがでかすぎてメモリーにはいらせん。"_sj;
// ESC gave up the load: what was read so far is shown.
constexpr std::string_view kGivenUpMessage = "読込みを途中でやめたがね。"_sj;

// The page on screen: its first record, the record after it (PagePos, or
// LastLine when the document ended on the page), and whether LastLine is
// on it. Every movement counts from the page on screen.
LineRecord* PageStart = nullptr;
LineRecord* PagePos = nullptr;
bool PageShowsEnd = false;

// The search: the last text (kept from viewer to viewer), and, once a
// search has run in this viewer, its pattern and the match found last.
std::string g_searchText;
SearchPattern g_pattern;
bool g_searching = false;
bool g_haveMatch = false;
TextSpot g_match;
// The change marks are shown.
bool g_marksShown = false;

constexpr size_t kSearchLimit = 30;
constexpr size_t kGoToLimit = 10;

// The column of byte `at` of a record shown from column 1 (a BS moves the
// console's cursor back, a bell not at all); 0 where the text written there
// would not stand where its bytes do.
int ColumnOf(const LineRecord* record, size_t at, size_t to) {
  std::string_view text = RecordText(record);
  for (size_t i = 0; i < to; ++i) {
    if (text[i] == '\x07' || text[i] == '\x08') return 0;
  }
  return static_cast<int>(at) + 1;
}

// Writes parts of the page again in the given colours.
void DrawParts(const std::vector<MarkedPart>& parts, LineRecord* const rows[], int rowCount, int color,
               uint8_t reverse) {
  for (const MarkedPart& part : parts) {
    for (int row = 0; row < rowCount; ++row) {
      if (rows[row] != part.record) continue;
      int column = ColumnOf(part.record, part.from, part.to);
      if (column == 0) break;
      MoveCursor(column, row + 2);
      SetTextColor(color);
      SetReverse(reverse);
      WriteGlyphs(RecordText(part.record).substr(part.from, part.to - part.from));
      break;
    }
  }
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
}

// The marks and the matches of the page on screen, over its text.
void DrawPageMarks() {
  if (!g_marksShown && !g_searching) return;
  LineRecord* rows[kPageRows];
  int count = 0;
  for (LineRecord* r = PageStart; count < kPageRows; r = r->Next) {
    rows[count++] = r;
    if (r == LastLine) break;
  }
  std::vector<MarkedPart> parts;
  if (g_marksShown) {
    FindMarksOnPage(PageStart, parts);
    DrawParts(parts, rows, count, kMagenta, kReverseOff);
  }
  if (g_searching) {
    FindMatchesOnPage(g_pattern, PageStart, parts);
    DrawParts(parts, rows, count, kWhite, kReverseOn);
  }
}

// The position of the page on the status line.
void DrawPagePosition() {
  ViewedPosition = PositionText(PageStart);
  DrawStatusRow();
}

void ShowPageAt(LineRecord* start) {
  PageStart = start;
  PagePos = start;
  PageShowsEnd = ShowPage(PagePos);
  DrawPageMarks();
  DrawPagePosition();
}

void NextPage() {
  if (PagePos != LastLine) ShowPageAt(PagePos);
}

void PreviousPage() { ShowPageAt(Back(PageStart, kPageRows)); }

void LineUp() { ShowPageAt(Back(PageStart, 1)); }

// Down by one line, as long as the end of the document is not on screen.
void LineDown() { ShowPageAt(PageShowsEnd ? PageStart : PageStart->Next); }

// The pager's last page: the document's last lines, the end marker below them.
void GoToLastPage() { ShowPageAt(LastPageStart()); }

// The page that shows the record at its top, or the last page.
void ShowPageWith(const LineRecord* record) { ShowPageAt(ClampPageStart(const_cast<LineRecord*>(record))); }

// Whether the record is one of the page on screen.
bool OnPage(const LineRecord* record) {
  const LineRecord* r = PageStart;
  for (int i = 0; i < kPageRows; ++i) {
    if (r == record) return true;
    if (r == LastLine) break;
    r = r->Next;
  }
  return false;
}

void ShowRedMessage(std::string_view text) { ShowMessage(CutText(text, 56), kRed); }

// Looks for the pattern forward (from the match shown, or the page's top)
// or backward; turns the page to the match, or says that there is none.
void Search(bool forward) {
  if (!g_searching) {
    // The text of the last search, in an earlier viewer too.
    if (!CompileSearch(g_searchText, g_pattern)) {
      ShowRedMessage("先に / で探す言葉を入れてちょー。"_sj);
      return;
    }
    g_searching = true;
  }
  bool fromMatch = g_haveMatch && OnPage(g_match.record);
  TextSpot from = fromMatch ? g_match : TextSpot{PageStart, 0};
  TextSpot found;
  bool hit = false;
  if (forward) {
    if (fromMatch) {
      // The character after the match's first.
      const auto* p = reinterpret_cast<const uint8_t*>(RecordBytes(from.record));
      from.offset +=
          IsLeadByte(p[from.offset]) && from.offset + 1 < from.record->Length && IsSjisTrail(p[from.offset + 1]) ? 2
                                                                                                                 : 1;
    }
    hit = FindForward(g_pattern, from, found);
  } else {
    hit = FindBackward(g_pattern, from, found);
  }
  if (!hit) {
    std::string text(std::string_view("「"_sj));
    text += g_searchText;
    text += forward ? "」はこの先にあらせん。"_sj : "」はこの前にあらせん。"_sj;
    ShowRedMessage(text);
    return;
  }
  g_haveMatch = true;
  g_match = found;
  ShowPageWith(found.record);
}

void AskSearch() {
  std::string text = g_searchText;
  bool taken = ReadMessageField("探す言葉："_sj, kSearchLimit, text);
  if (!taken || text.empty()) {
    // Given up: the page as it was.
    ShowPageAt(PageStart);
    return;
  }
  g_searchText = text;
  CompileSearch(text, g_pattern);
  g_searching = true;
  g_haveMatch = false;
  ShowPageAt(PageStart);
  Search(true);
}

// A line number or a percentage ("1200", "50%"; full-width digits too).
bool ParseGoTo(std::string_view text, int64_t& value, bool& percent) {
  value = 0;
  percent = false;
  bool digits = false;
  for (size_t i = 0; i < text.size();) {
    uint16_t code = static_cast<uint8_t>(text[i]);
    if (IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) {
      code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(text[i + 1]));
      i += 2;
    } else {
      ++i;
    }
    code = FoldCharacter(code, true);
    if (code == 0x8193) code = '%';  // ％
    if (code >= '0' && code <= '9' && !percent) {
      digits = true;
      if (value < 1000000000) value = value * 10 + (code - '0');
    } else if (code == '%' && digits && !percent) {
      percent = true;
    } else if (code != ' ') {
      return false;
    }
  }
  return digits;
}

void AskGoTo() {
  std::string text;
  bool taken = ReadMessageField("行番号か％："_sj, kGoToLimit, text);
  int64_t value = 0;
  bool percent = false;
  if (!taken || text.empty()) {
    ShowPageAt(PageStart);
    return;
  }
  if (!ParseGoTo(text, value, percent)) {
    ShowPageAt(PageStart);
    ShowRedMessage("行番号か 50% のように入れてちょー。"_sj);
    return;
  }
  int64_t line = percent ? value * StoredLineCount / 100 : value;
  if (percent && value >= 100) {
    GoToLastPage();
    return;
  }
  if (line < 1) line = 1;
  if (line > StoredLineCount) {
    GoToLastPage();
    return;
  }
  ShowPageWith(RecordOfLine(static_cast<int32_t>(line - 1)));
}

std::string g_viewedFile;

void ToggleMarks() {
  if (g_marksShown) {
    g_marksShown = false;
    ShowPageAt(PageStart);
    return;
  }
  // Each time afresh: the file on screen must still be the result of the
  // document and the dictionary as they are now.
  std::string message;
  ShowMessage("印をつけとるで待っとってちょー。"_sj, kGreen);
  FlushScreen();
  if (!FindChangeMarks(g_viewedFile, message)) {
    ShowPageAt(PageStart);
    ShowRedMessage(message);
    return;
  }
  g_marksShown = true;
  ShowPageAt(PageStart);
  ShowMessage(CutText(message, 56), kGreen);
}

// A new document in the viewer: no matches and no marks yet (the last
// search text stays for the next search).
void BeginViewing(std::string_view fileName) {
  g_viewedFile = std::string(fileName);
  g_searching = false;
  g_haveMatch = false;
  g_marksShown = false;
  ClearChangeMarks();
}

// Leaving: what the viewer put on the status line goes.
void EndViewing() {
  ViewedPath.clear();
  ViewedPosition.clear();
  ViewedTextForm.clear();
  DrawStatusRow();
  g_marksShown = false;
  ClearChangeMarks();
}

// The dictionary dialog over the page; marks of another dictionary are no
// longer those of this one.
void ChooseDictionaryHere() {
  if (ViewerHooks.chooseDictionary) ViewerHooks.chooseDictionary();
  ClearChangeMarks();
  g_marksShown = false;
}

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
    case kKeyNextPage:
    case kKeySpace: NextPage(); return true;
    case kKeyPreviousPage:
    case kKeyPageBack: PreviousPage(); return true;
    case kKeyUp:
    case '8': LineUp(); return true;
    case kKeyDown:
    case '2': LineDown(); return true;
    case kKeyFirstPage:
    case kKeyShiftHome: ShowPageAt(FirstLine); return true;
    case kKeyLastPage:
    case kKeyTab: {
      // The page that begins with the end marker.
      LineRecord* start = LastLine;
      for (int i = 0; i < kPageRows - 1; ++i) start = start->Prev;
      ShowPageAt(start);
      return true;
    }
    case kKeyLeft:
      // End (the HELP key, which sends the code of the left arrow) goes to
      // the last page, as in every pager; the left arrow moves the highlight.
      if (LastKeyCameFrom(Pc98Key::Help)) {
        GoToLastPage();
        return true;
      }
      [[fallthrough]];
    case '4':
      MenuItem = static_cast<int16_t>(MenuItem - 1 < kCommandPreviousPage ? kCommandEnd : MenuItem - 1);
      DrawMenuBar();
      return true;
    case kKeyRight:
    case '6':
      MenuItem = static_cast<int16_t>(MenuItem + 1 > kCommandEnd ? kCommandPreviousPage : MenuItem + 1);
      DrawMenuBar();
      return true;
    case kKeyReturn:
      switch (MenuItem) {
        case kCommandPreviousPage: PreviousPage(); return true;
        case kCommandNextPage: NextPage(); return true;
        case kCommandDictionary: ChooseDictionaryHere(); return true;
        case kCommandBossKey: BossKey(); return true;
        case kCommandEnd: return false;
        case kCommandFile:
        case kCommandConvert:
        case kCommandDrive:
        case kCommandHelp: MenuItem = RunNext(static_cast<MenuCommand>(MenuItem)); return false;
        default: return true;
      }
    case kKeyDictionary: ChooseDictionaryHere(); return true;
    case 'G': GoToLastPage(); return true;
    case 'g': ShowPageAt(FirstLine); return true;
    case '/': AskSearch(); return true;
    case 'n': Search(true); return true;
    case 'N': Search(false); return true;
    case ':': AskGoTo(); return true;
    case 'c':
    case 'C': ToggleMarks(); return true;
    case kKeyEscape:
    case kKeyBoss: BossKey(); return true;
    case kKeyFile: MenuItem = RunNext(kCommandFile); return false;
    case kKeyConvert: MenuItem = RunNext(kCommandConvert); return false;
    case kKeyDrive: MenuItem = RunNext(kCommandDrive); return false;
    case kKeyHelp:
    case '?': MenuItem = RunNext(kCommandHelp); return false;
    case kKeyEnd: MenuItem = kCommandEnd; return false;
    default: return true;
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
  ResetLineIndex();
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
    // A long load draws when the terminal asks (a resize, fg).
    PresentDuringWork();
    ++count;
    carry.clear();
    bool ended = false;
    bool first = true;
    bool begun = false;  // a screen line of this text line is stored
    while (!ended) {
      if (storing && FreeForRecords() < kLoadMargin) {
        ShowMessage(kTooBigMessage, kYellow);
        FlushScreen();
        g_documentCut = true;
        storing = false;
        // The line at hand, when none of it is stored yet, becomes one
        // empty screen line.
        if (first) {
          Append(chain, {});
          ++chain.lines;
        }
      }
      ended = ReadTextLinePart(file, part, kShortStringLimit);
      first = false;
      if (!storing) continue;
      carry += part;
      std::string_view rest = carry;
      while (rest.size() >= kScreenLineLimit) {
        size_t n = ScreenLineLength(rest);
        Append(chain, rest.substr(0, n), begun);
        if (!begun) ++chain.lines;
        begun = true;
        rest.remove_prefix(n);
      }
      if (ended) {
        Append(chain, rest, begun);
        if (!begun) ++chain.lines;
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
    EndMarkerLine = chain.endMarker;
    StoredLineCount = chain.lines;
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

void ForgetSearchText() { g_searchText.clear(); }

void DiscardDocument() {
  if (FirstLoad) return;
  HeapRelease(g_documentMark);
}

void ViewDocument(std::string_view fileName, bool asDocument) {
  TextFile file;
  if (!OpenTextFile(file, fileName, 0)) {
    ShowMessage(DosIsForeignLink(fileName) ? ForeignLinkMessage(fileName)
                                           : std::string("文書ファイルがあらせんに。"_sj),
                kRed);
    DrawMenuItem(MenuItem);
    MenuItem = kCommandDrive;
    return;
  }
  MenuItem = kCommandNextPage;
  DrawMenuNeighbours();
  DrawMenuItem(kCommandHelp);
  CursorOff();
  ViewedPath = ViewedPathOf(fileName);
  if (asDocument) ReadAsDocument(file);
  TextEncoding encoding = TextFileEncoding(file);
  bool lf = TextFileLineEnd(file) == LineEnd::Lf;
  ViewedTextForm = encoding != TextEncoding::ShiftJis || lf
                       ? std::string(TextEncodingName(encoding)) + (lf ? " LF" : " CRLF")
                       : std::string();
  file.giveUp = TakeEscapeKey;
  DocumentLineCount = LoadDocument(file);
  bool gaveUp = file.gaveUp;
  CloseTextFile(file);
  BeginViewing(fileName);
  ShowPageAt(FirstLine);
  // The first page would hide the message at once: it stays over the page
  // until the next key.
  if (g_documentCut) ShowMessage(kTooBigMessage, kYellow);
  if (gaveUp) ShowMessage(kGivenUpMessage, kYellow);
  uint8_t key = PollKey();
  while (!LeavesViewer(key)) {
    CursorOff();
    if (!ActOnKey(key)) break;
    key = GetKey();
  }
  EndViewing();
  DrawMenuBar();
}
