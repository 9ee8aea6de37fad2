// The file selector: a listing of the text files and subdirectories of the
// document directory in five columns, walked with the cursor keys.
#include "documents/selector.h"

#include <string>

#include "documents/listing.h"
#include "documents/viewer.h"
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

SelectorState Selector;

void ResetSelectorState() { Selector = SelectorState{}; }

namespace {

std::string DisplayName(std::string_view name) {
  std::string s(name.substr(0, kDisplayNameSize));
  s.resize(kDisplayNameSize, ' ');
  return s;
}

bool IsProgramOrArchive(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1, 3);
  for (std::string_view skipped : {"EXE", "COM", "DRV", "ARC", "LZH"}) {
    if (extension == skipped) return true;
  }
  return false;
}

bool AllowedInText(uint8_t b) { return (b >= 0x09 && b <= 0x0F) || (b >= 0x20 && b <= 0xF7); }

// No byte of the line lies outside the allowed ranges, except that the
// second byte of a two-byte character may also be F8h-FCh (as in "日",
// 93h FAh).
bool AllAllowed(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    auto b = static_cast<uint8_t>(line[i]);
    if (!AllowedInText(b)) return false;
    if (IsLeadByte(b) && i + 1 < line.size() && IsSjisTrail(static_cast<uint8_t>(line[i + 1]))) ++i;
  }
  return true;
}

void WriteSlot(std::string_view name, int slot, int top, bool highlighted) {
  SetReverse(highlighted ? kReverseOn : kReverseOff);
  MoveCursor(((slot - 1) % 5) * 16 + 2, top + (slot - 1) / 5);
  WriteGlyphs(name);
}

// The directory above one that ends in "\": everything up to and including
// the separator before its last part. A directory given relative to the
// current one goes up with "..\" where it has no part left to take away.
std::string ParentDir(const std::string& dir) {
  std::string_view rest(dir);
  if (EndsInSeparator(rest)) rest.remove_suffix(1);
  size_t cut = LastSeparatorEnd(rest);
  std::string_view last = rest.substr(cut);
  bool relative = rest.find(':') == std::string_view::npos && (rest.empty() || rest[0] != '\\');
  if (relative && (last.empty() || last == "..")) return dir + "..\\";
  return std::string(rest.substr(0, cut));
}

}  // namespace

bool LooksLikeText(TextFile& file) {
  // At most the first 255 bytes are read (the encoding is decided on them
  // too).
  LimitTextReading(file, kShortStringLimit);
  std::string line;
  int lineNumber = 0;
  bool tested = false;
  while (!TextAtEnd(file)) {
    ReadTextLinePart(file, line, kShortStringLimit);
    ++lineNumber;
    // The first line must be text; a first line of a single byte says
    // little, and the second line is looked at too.
    if (!tested && !AllAllowed(line)) return false;
    tested = lineNumber > 1 || line.size() != 1;
    // No byte of a binary file: NUL, or a byte that is neither Shift-JIS
    // nor UTF-8.
    for (char c : line) {
      auto b = static_cast<uint8_t>(c);
      if (b == 0x00 || b >= 0xFD) return false;
    }
  }
  // A Ctrl-Z ends a text file, but one with other bytes behind it is a
  // binary file's (a PNG has one in its first bytes).
  return !TextHasBytesBehindCtrlZ(file);
}

int16_t ListDirectory(std::string_view directory, std::string_view pattern) {
  std::string dir(directory);
  if (!dir.empty() && !EndsInSeparator(dir)) dir += '\\';
  FileList[0] = std::string(kNoNameMarker);
  FileListEntries.clear();
  // The root of a drive of its own leads back up to where it was entered.
  if (DosIsRootOfItsOwn(dir)) FileListEntries.push_back({DisplayName("..\\"), "..\\"});
  DosSearch search;
  for (int rc = DosFindFirst(dir + std::string(pattern), kAttrDirectory, search); rc == 0; rc = DosFindNext(search)) {
    const DosSearchEntry& entry = search.found;
    if (entry.attribute == kAttrArchive) {
      if (IsProgramOrArchive(entry.name)) continue;
      // Another user's link in a shared directory is listed unread: taking
      // it says why it is not opened.
      if (DosIsForeignLink(dir + entry.name)) {
        FileListEntries.push_back({DisplayName(entry.name), SjisShownFromUtf8(entry.host)});
        continue;
      }
      TextFile file;
      if (!OpenTextFile(file, dir + entry.name, 0)) continue;
      ReadAsDocument(file);
      // A file that cannot be read is left out, as one that cannot be opened.
      file.endAtReadError = true;
      if (LooksLikeText(file) && !file.readFailed) {
        FileListEntries.push_back({DisplayName(entry.name), SjisShownFromUtf8(entry.host)});
      }
      CloseTextFile(file);
    } else if (entry.attribute == kAttrDirectory) {
      if (entry.name == ".") continue;
      FileListEntries.push_back({DisplayName(entry.name + "\\"), SjisShownFromUtf8(entry.host) + "\\"});
    }
  }
  // The first page is in the slots; the others are reached from it.
  int16_t count = 0;
  for (; count < kFileListLimit && count < static_cast<int16_t>(FileListEntries.size()); ++count) {
    FileList[count + 1] = FileListEntries[static_cast<size_t>(count)].display;
  }
  return count;
}

int SelectOnPage(const std::string (&list)[kFileListLimit + 1], int count, int top, int start, const ListPaging& paging,
                 ListPageTurn& turn) {
  int row = top == 0 ? 1 : top;
  int n = count > kFileListLimit ? kFileListLimit : count;
  bool paged = paging.pageCount > 1;
  auto countOf = [&](int page) {
    return page + 1 < paging.pageCount ? kFileListLimit : paging.total - page * kFileListLimit;
  };
  auto turnTo = [&](int page, int slot) {
    turn.page = page;
    turn.slot = slot < 1 ? 1 : (slot > countOf(page) ? countOf(page) : slot);
  };
  CursorOff();
  MoveCursor(1, row);
  for (int i = 1; i <= n; ++i) WriteSlot(list[i], i, row, false);
  int current = start < 1 || start > n ? 1 : start;
  WriteSlot(list[current], current, row, true);
  SetReverse(kReverseOff);
  if (paging.onHighlight) paging.onHighlight(current);
  uint8_t key = 0;
  while (key != kKeyReturn) {
    key = GetKey();
    SetReverse(kReverseOff);
    CursorOff();
    WriteSlot(list[current], current, row, false);
    if (key == kKeyEscape) {
      current = 0;
      break;
    }
    int column = (current - 1) % 5 + 1;
    switch (key) {
      case kKeyDown: current += 5; break;
      case kKeyUp: current -= 5; break;
      case kKeyRight:
      case kKeyTab: ++current; break;
      case kKeyLeft: --current; break;
      default: break;
    }
    if (paged) {
      // ROLL UP and ROLL DOWN turn the page; moving past its first or last
      // entry goes on to the page before or after it (the last page is
      // followed by the first).
      int next = (paging.page + 1) % paging.pageCount;
      bool turned = true;
      if (key == kKeyNextPage && paging.page + 1 < paging.pageCount) {
        turnTo(paging.page + 1, current);
      } else if (key == kKeyPreviousPage && paging.page > 0) {
        turnTo(paging.page - 1, current);
      } else if (current > n && key == kKeyDown) {
        turnTo(next, column);
      } else if (current > n && (key == kKeyRight || key == kKeyTab)) {
        turnTo(next, 1);
      } else if (current < 1 && key == kKeyUp && paging.page > 0) {
        turnTo(paging.page - 1, kFileListLimit - 5 + column);
      } else if (current < 1 && key == kKeyLeft && paging.page > 0) {
        turnTo(paging.page - 1, kFileListLimit);
      } else {
        turned = false;
      }
      if (turned) return -1;
    }
    if (current > n && (key == kKeyRight || key == kKeyTab)) current = 1;
    if (current > n && key == kKeyDown) current %= 5;
    if (current < 1 && key == kKeyUp) current = 1;
    if (current < 1 && key == kKeyLeft) current = n < 5 ? n : 5;
    if (current < 1 && key == kKeyDown) current = 5;
    WriteSlot(list[current], current, row, true);
    if (paging.onHighlight) paging.onHighlight(current);
  }
  SetReverse(kReverseOff);
  return current;
}

std::string SelectFromList(const std::string (&list)[kFileListLimit + 1], uint8_t count, uint8_t top) {
  ListPaging single;
  single.total = count;
  ListPageTurn turn;
  return list[SelectOnPage(list, count, top, 1, single, turn)];
}

namespace {

// The end of a Shift-JIS text in at most a number of columns, never from
// inside a two-byte character.
std::string EndOfText(const std::string& text, size_t columns) {
  for (size_t i = 0; i < text.size();) {
    if (text.size() - i <= columns) return text.substr(i);
    i += IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return {};
}

// The status line while the selector runs: the document directory and the
// host name of the highlighted entry in full, where they fit (the end of
// the directory and the whole name, or the name alone cut, where they do
// not), and the part of a long listing on screen.
void ShowHighlightedEntry(const ListedEntry& entry, int page, int total) {
  std::string position;
  if (total > kFileListLimit) {
    int first = page * kFileListLimit + 1;
    int last = first + kFileListLimit - 1 < total ? first + kFileListLimit - 1 : total;
    position = std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total);
  }
  // Columns 3 to 65 (a blank, then the dictionary's name from 67), less
  // the position and a blank before it.
  size_t field = 63 - (position.empty() ? 0 : position.size() + 1);
  std::string text = DocumentDir + entry.hostShown;
  // A Shift-JIS text takes as many columns as it has bytes. Where both do
  // not fit, the name stays whole behind the end of the directory.
  if (text.size() > field) {
    size_t room = field > entry.hostShown.size() + 2 ? field - entry.hostShown.size() - 2 : 0;
    text = room > 0 ? std::string("…"_sj) + EndOfText(DocumentDir, room) + entry.hostShown
                    : FitToColumns(entry.hostShown, field);
  }
  text += Blanks(static_cast<uint8_t>(field - text.size()));
  if (!position.empty()) text += " " + position;
  text += ' ';
  SetTextColor(kWhite);
  SetReverse(kReverseOn);
  MoveCursor(3, 24);
  WriteGlyphs(text);
  SetReverse(kReverseOff);
}

void ClearListRows(int top) {
  SetReverse(kReverseOff);
  for (int row = top; row < top + kFileListLimit / 5; ++row) {
    MoveCursor(1, row);
    ClearToEndOfRow();
  }
}

// The list shown page by page; the display name of the slot taken (the
// no-name entry after ESC).
std::string SelectFromListing(int top) {
  int total = static_cast<int>(FileListEntries.size());
  ListPaging paging;
  paging.total = total;
  paging.pageCount = (total + kFileListLimit - 1) / kFileListLimit;
  ListPageTurn turn;
  int start = 1;
  for (;;) {
    int first = paging.page * kFileListLimit;
    int count = total - first < kFileListLimit ? total - first : kFileListLimit;
    for (int i = 1; i <= count; ++i) FileList[i] = FileListEntries[static_cast<size_t>(first + i - 1)].display;
    int page = paging.page;
    paging.onHighlight = [&](int slot) {
      ShowHighlightedEntry(FileListEntries[static_cast<size_t>(first + slot - 1)], page, total);
    };
    int slot = SelectOnPage(FileList, count, top, start, paging, turn);
    if (slot >= 0) return FileList[slot];
    paging.page = turn.page;
    start = turn.slot;
    ClearListRows(top);
  }
}

}  // namespace

void SelectDocument() {
  const std::string earlierDir = DocumentDir;
  const std::string earlierName = DocumentName;
  for (;;) {
    if (FileListStale) {
      ShowMessage("文書ファイル検索中"_sj, kGreen);
      FlushScreen();
      FileListCount = ListDirectory(DocumentDir, "*.*");
      FileListStale = false;
    }
    if (FileListCount == 0) {
      ShowMessage("文書ファイルがあらせんに。"_sj, kRed);
      return;
    }
    DrawFrame();
    DrawStatusLine();
    SetTextColor(kWhite);
    SetReverse(kReverseOff);
    std::string choice = SelectFromListing(3);
    if (choice == kNoNameMarker) {
      DocumentName = std::string(kNoNameMarker);
      // The status line named the highlighted entry.
      DrawStatusLine();
      return;
    }
    DocumentName = CutText(RemoveSpaces(choice), kFileNameLimit);
    if (!EndsInSeparator(DocumentName)) break;
    std::string dir;
    if (DocumentName == "..\\") {
      // Above the root of a drive of its own lies the directory it was
      // given for.
      if (!DosParentOfDriveRoot(DocumentDir, dir)) dir = ParentDir(DocumentDir);
    } else {
      dir = DocumentDir + DocumentName;
    }
    // A directory whose DOS path does not fit in 64 bytes gets a drive of
    // its own, as a substituted drive did.
    std::string host;
    if (dir.size() > kDirLimit && HostPathOfDos(dir, host)) DosSubstituteDrive(host, dir);
    if (dir.size() > kDirLimit) {
      // Cut to 64 bytes the path would name another directory: this one
      // cannot be entered. The document chosen before stays chosen, and
      // the listing is made again when it was of another directory.
      if (DocumentDir != earlierDir) FileListStale = true;
      DocumentDir = earlierDir;
      DocumentName = earlierName;
      DrawStatusPath();
      ShowMessage("パス名が64バイトを超えるで、入れやせん。"_sj, kRed);
      return;
    }
    DocumentName.clear();
    DocumentDir = dir;
    FileListStale = true;
  }
  ViewDocument(DocumentDir + DocumentName);
  DrawStatusPath();
}
