// The drive and path dialog, and the help document.
#include "documents/dirchange.h"

#include <algorithm>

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

}  // namespace

void ChangeDocumentDir() {
  DrawDialogBox(50);
  MoveCursor(12, 12);
  WriteText("現在のパス名："_sj);
  WriteText(PaddedOrCut(DocumentDir, kPathInputLimit));
  MoveCursor(12, 13);
  WriteText("新しいパス名："_sj);
  WriteText(Blanks(kPathInputLimit));
  MoveCursor(26, 13);
  CursorOn();
  std::string typed;
  std::string path;
  if (InputLine(kPathInputLimit, typed)) path = RemoveSpaces(CutText(typed, kPathInputLimit));
  CursorOff();
  // A "/" typed as the host writes it becomes a DOS separator (it is never
  // the second byte of a two-byte character), so that going up with "..\"
  // in the selector and the status line see one kind of separator.
  std::replace(path.begin(), path.end(), '/', '\\');
  if (!path.empty()) DocumentDir = path;
  if (DocumentDir.size() == 1 && DocumentDir[0] != '\\') DocumentDir += ':';
  if (!EndsInSeparator(DocumentDir)) DocumentDir += '\\';
  DocumentDir = CutText(DocumentDir, kDirLimit);
  FileListStale = true;
  DrawStatusPath();
  MenuItem = -2;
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
