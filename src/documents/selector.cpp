// The file selector: a listing of the text files and subdirectories of the
// document directory in five columns, walked with the cursor keys.
#include "documents/selector.h"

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
#include "ui/state.h"

std::string FileList[kFileListLimit + 1];
int16_t FileListCount = 0;
bool FileListStale = true;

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
  int16_t count = 0;
  DosSearch search;
  for (int rc = DosFindFirst(dir + std::string(pattern), kAttrDirectory, search); rc == 0; rc = DosFindNext(search)) {
    const DosSearchEntry& entry = search.found;
    if (count >= kFileListLimit) break;
    if (entry.attribute == kAttrArchive) {
      if (IsProgramOrArchive(entry.name)) continue;
      TextFile file;
      if (!OpenTextFile(file, dir + entry.name, 0)) continue;
      // A file that cannot be read is left out, as one that cannot be opened.
      file.endAtReadError = true;
      if (LooksLikeText(file) && !file.readFailed) FileList[++count] = DisplayName(entry.name);
      CloseTextFile(file);
    } else if (entry.attribute == kAttrDirectory) {
      if (entry.name == ".") continue;
      FileList[++count] = DisplayName(entry.name + "\\");
    }
  }
  return count;
}

std::string SelectFromList(const std::string (&list)[kFileListLimit + 1], uint8_t count, uint8_t top) {
  int row = top == 0 ? 1 : top;
  int n = count > kFileListLimit ? kFileListLimit : count;
  CursorOff();
  MoveCursor(1, row);
  for (int i = 1; i <= n; ++i) WriteSlot(list[i], i, row, false);
  int current = 1;
  WriteSlot(list[current], current, row, true);
  SetReverse(kReverseOff);
  uint8_t key = 0;
  while (key != 0x0D) {
    key = GetKey();
    SetReverse(kReverseOff);
    CursorOff();
    WriteSlot(list[current], current, row, false);
    if (key == 0x1B) {
      current = 0;
      break;
    }
    switch (key) {
      case 0x0A: current += 5; break;
      case 0x0B: current -= 5; break;
      case 0x0C:
      case 0x09: ++current; break;
      case 0x08: --current; break;
      default: break;
    }
    if (current > n && (key == 0x0C || key == 0x09)) current = 1;
    if (current > n && key == 0x0A) current %= 5;
    if (current < 1 && key == 0x0B) current = 1;
    if (current < 1 && key == 0x08) current = n < 5 ? n : 5;
    if (current < 1 && key == 0x0A) current = 5;
    WriteSlot(list[current], current, row, true);
  }
  SetReverse(kReverseOff);
  return list[current];
}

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
    std::string choice = SelectFromList(FileList, static_cast<uint8_t>(FileListCount), 3);
    if (choice == kNoNameMarker) {
      DocumentName = std::string(kNoNameMarker);
      return;
    }
    DocumentName = CutText(RemoveSpaces(choice), kFileNameLimit);
    if (!EndsInSeparator(DocumentName)) break;
    std::string dir = DocumentName == "..\\" ? ParentDir(DocumentDir) : DocumentDir + DocumentName;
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
