// The drive and path dialog, and the help document.
#include "documents/dirchange.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "documents/selector.h"
#include "documents/viewer.h"
#include "platform/dos/datadir.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/fileutil.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/pathtext.h"
#include "text/text.h"
#include "ui/frame.h"
#include "ui/input.h"
#include "ui/state.h"

namespace {

constexpr size_t kPathInputLimit = 32;
constexpr std::string_view kHelpName = "KUDELJR.DOC";

std::string PaddedOrCut(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The home directory for "~".
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool TakeTypedPath(std::string_view typed, std::string& path, std::string_view& message) {
  path.clear();
  std::string text = TrimBlanks(typed);
  if (text.empty()) return true;
  std::string dos = RemoveSpaces(text);
  // A "/" typed as the host writes it becomes a DOS separator (it is never
  // the second byte of a two-byte character), so that going up with "..\\"
  // in the selector and the status line see one kind of separator.
  std::replace(dos.begin(), dos.end(), '/', '\\');
  // A host path, as the shell writes it: "~" for the home directory, or a
  // path with "/" that names a host directory (blanks kept) where the DOS
  // path typed names none.
  std::string host = Utf8FromSjis(text);
  bool home = text[0] == '~' && (text.size() == 1 || text[1] == '/');
  if (home) host = HomeDirectory() + host.substr(1);
  std::string hostOfDos;
  bool dosDirectory = HostPathOfDos(dos, hostOfDos) && IsHostDirectory(hostOfDos);
  if (home || (text.find('/') != std::string::npos && !dosDirectory && IsHostDirectory(host))) {
    if (!IsHostDirectory(host) || !DosDirectoryOfHost(host, path)) {
      message = "そのディレクトリはあらせんがね。"_sj;
      path.clear();
      return false;
    }
    return true;
  }
  path = dos;
  // A drive is a letter: "." or ":" alone, or ":" behind anything else, is
  // none.
  bool oneByte = path.size() == 1 && path[0] != '\\';
  bool drive = path.size() >= 2 && path[1] == ':';
  if ((oneByte && !IsAsciiLetter(path[0])) || (drive && !IsAsciiLetter(path[0])) || path[0] == ':') {
    message = "ドライブ名は A から Z の一文字だがね。"_sj;
    path.clear();
    return false;
  }
  return true;
}

void ChangeDocumentDir() {
  DrawDialogBox(50);
  MoveCursor(12, 12);
  WriteText("現在のパス名："_sj);
  WriteText(PaddedOrCut(DocumentDir, kPathInputLimit));
  std::string path;
  for (;;) {
    MoveCursor(12, 13);
    WriteText("新しいパス名："_sj);
    WriteText(Blanks(kPathInputLimit));
    MoveCursor(26, 13);
    CursorOn();
    std::string typed;
    bool taken = InputLine(kPathInputLimit, typed);
    CursorOff();
    std::string_view message;
    if (!taken || TakeTypedPath(CutText(typed, kPathInputLimit), path, message)) break;
    // What cannot be a directory is said in the box, and typed again.
    MoveCursor(12, 14);
    SetTextColor(kRed);
    WriteText(PaddedOrCut(message, 46));
    SetTextColor(kWhite);
  }
  if (!path.empty()) DocumentDir = path;
  if (DocumentDir.size() == 1 && DocumentDir[0] != '\\') DocumentDir += ':';
  if (!EndsInSeparator(DocumentDir)) DocumentDir += '\\';
  DocumentDir = CutText(DocumentDir, kDirLimit);
  FileListStale = true;
  DrawStatusPath();
  MenuItem = RunNext(kCommandFile);
}

void ShowHelp() {
  // The help document of the current directory; where there is none, the
  // one installed with the program.
  TextFile probe;
  if (!OpenTextFile(probe, kHelpName, 0)) {
    std::string dosPath;
    const std::string& data = DataDirectory();
    if (!data.empty() && DosPathOfHost(data + "/" + std::string(kHelpName), dosPath) &&
        dosPath.size() <= kShortStringLimit && OpenTextFile(probe, dosPath, 0)) {
      CloseTextFile(probe);
      ViewDocument(dosPath);
      return;
    }
  } else {
    CloseTextFile(probe);
  }
  ViewDocument(kHelpName);
}
