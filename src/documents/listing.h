// The listing of the document directory that the file selector shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/files.h"

constexpr int kFileListLimit = 100;
// Every entry's display name is 13 bytes: a file's 8.3 name, or a
// directory's name and "\", padded with blanks.
constexpr size_t kDisplayNameSize = 13;

// Every listed entry, all pages: its display name, and its host name as
// Shift-JIS to be shown (a directory's with "\").
struct ListedEntry {
  std::string display;
  std::string hostShown;
};

// The listing and whether it must be built again before it is shown (at
// start, after the drive and path change, after a directory was taken in
// the selector).
struct SelectorState {
  // Slot 0 is the no-name entry; slots 1 to FileListCount the listed
  // entries on screen, in the order of the directory search: a page of at
  // most 100.
  std::string FileList[kFileListLimit + 1];
  int16_t FileListCount = 0;
  std::vector<ListedEntry> FileListEntries;
  bool FileListStale = true;
};
extern SelectorState Selector;
// No listing, as at start.
void ResetSelectorState();

// The fields by their own names, as the program reads and writes them.
inline std::string (&FileList)[kFileListLimit + 1] = Selector.FileList;
inline int16_t& FileListCount = Selector.FileListCount;
inline std::vector<ListedEntry>& FileListEntries = Selector.FileListEntries;
inline bool& FileListStale = Selector.FileListStale;

// Lists the text files and subdirectories of a directory (with the pattern
// "*.*") into FileListEntries, and the first 100 of them into the slots;
// returns the number in the slots.
int16_t ListDirectory(std::string_view directory, std::string_view pattern);
// Looks at the first 255 bytes of the open file (of its Shift-JIS form, when
// it is UTF-8): its first line holds no byte below 09h, none of 10h-1Fh and
// none above F7h (the second line too, when the first is a single byte),
// and none of the bytes holds NUL or FDh-FFh, or a Ctrl-Z with other bytes
// behind it.
bool LooksLikeText(TextFile& file);
// The entries in five columns of 16 from the top row; the cursor keys and TAB
// move the highlight, Return takes it, ESC gives slot 0. Returns the
// display name of the slot taken.
std::string SelectFromList(const std::string (&list)[kFileListLimit + 1], uint8_t count, uint8_t top);

// A listing of more than one page: the page on screen (from 0), their
// number, the entries in all, and what to do when a slot is highlighted.
struct ListPaging {
  int page = 0;
  int pageCount = 1;
  int total = 0;
  std::function<void(int slot)> onHighlight;
};
// The page and slot to go on with.
struct ListPageTurn {
  int page = 0;
  int slot = 1;
};
// SelectFromList on one page of a listing, from the slot start: the slot
// taken (0 after ESC), or -1 with turn set when the highlight moved to
// another page (ROLL UP and ROLL DOWN, or past the page's first or last
// entry). With one page it is SelectFromList.
int SelectOnPage(const std::string (&list)[kFileListLimit + 1], int count, int top, int start, const ListPaging& paging,
                 ListPageTurn& turn);
