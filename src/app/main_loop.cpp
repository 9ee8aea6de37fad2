/*
 * Starts the program, runs the menu loop and puts the console back afterwards. Control passes from
 * RunKudel into RunMainLoop, which hands one command at a time to RunCommand. They share MenuItem:
 * its size picks the command, a negative sign asks for that command without the menu, and
 * kCommandEnd or more ends the loop.
 */
#include "app/main_loop.h"

#include "app/dictdialog.h"
#include "app/run.h"
#include "convert/dictsearch.h"
#include "documents/dirchange.h"
#include "documents/selector.h"
#include "documents/viewer.h"
#include "game/game.h"
#include "platform/dos/fileutil.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/pathtext.h"
#include "text/text.h"
#include "ui/credits.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/state.h"

void RunCommand(int16_t command) {
  switch (command) {
    case kCommandFile: SelectDocument(); break;
    case kCommandConvert: {
      std::string path = DocumentDir + DocumentName;
      if (path.find("NO NAME") != std::string::npos) {
        ShowMessage("まずファイルを選択しにゃあかんて。"_sj, kRed);
        break;
      }
      DiscardDocument();
      // The current document is discarded before this, so a failed run has to redraw the main
      // screen.
      if (!RunConversion(kDictionarySeparator, DictionaryName, DocumentName)) {
        // The user has seen why; no earlier converted file is shown as if
        // it were the result.
        DrawMainScreen();
        break;
      }
      DrawFrame();
      DrawStatusLine();
      DrawMenuItem(MenuItem);
      // Uses the name the run reports, since the file's DOS name may be an alias rather than the
      // document's name with KDL.
      ViewDocument(ConvertedName);
      break;
    }
    case kCommandDictionary: ChooseDictionary(); break;
    case kCommandDrive:
      ChangeDocumentDir();
      DrawMainScreen();
      break;
    case kCommandHelp: ShowHelp(); break;
    case kCommandBossKey:
      PlayGame();
      DrawMainScreen();
      // Drains keys left over from the game, which the menu would otherwise take as its own.
      while (PollKey() != 0) {
      }
      break;
    default: break;  // paging happens only inside the viewer; the end ends the loop
  }
}

// A command that leaves -3 in MenuItem makes the next round run 3 directly; one that leaves 3
// opens the menu there.
void RunMainLoop() {
  while (MenuItem < kCommandEnd) {
    if (MenuItem < 0) {
      // Handed back by the command before: it runs now.
      MenuItem = static_cast<int16_t>(-MenuItem);
    } else {
      int16_t r = SelectMenuItem(MenuItem);
      // The sign must go, or the next round would take the choice for a handed-back command.
      MenuItem = static_cast<int16_t>(r < 0 ? -r : r);
    }
    RunCommand(MenuItem);
  }
}

void ConnectScreens() {
  ViewerHooks.playGame = PlayGame;
  ViewerHooks.chooseDictionary = ChooseDictionary;
}

void RunKudel(const std::vector<std::string>& arguments, std::string_view openDocument) {
  ConnectScreens();
  SetBreakChecking(false);
  // Must come before SetFunctionKeys, as RestoreFunctionKeys needs the keys found at start.
  SaveFunctionKeys();
  SetFunctionKeys(AppKeyTable);
  ShowCredits();
  InitApplicationState(arguments);
  if (!openDocument.empty()) {
    size_t dirSize = LastSeparatorEnd(openDocument);
    DocumentDir = CutText(openDocument.substr(0, dirSize), kDirLimit);
    DocumentName = CutText(openDocument.substr(dirSize), kFileNameLimit);
  }
  InitScreenTexts();
  // Becomes empty if no directory holds the dictionary.
  DictionaryDir = CutText(FindDictionaryDir(DictionaryDir, DictionaryName), kDirLimit);
  DrawMainScreen();
  MoveCursor(11, 22);
  SetTextColor(kWhite);
  WriteText("まずは"_sj);
  SetTextColor(kYellow);
  SetReverse(kReverseOn);
  WriteText(" 解  説 "_sj);
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  WriteText("を読みゃーせ！"_sj);
  MenuItem = kCommandFile;
  DrawMenuBar();
  if (!openDocument.empty()) {
    ViewDocument(DocumentDir + DocumentName);
    DrawStatusPath();
  }
  RunMainLoop();
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  DrawFrame();
  DrawStatusLine();
  ShowLogout(StartTime);
  RestoreFunctionKeys();
  SetBreakChecking(true);
  MoveCursor(1, 1);
  WriteDosStandardOutput("\x1b[m\x1b[2J");
  WriteDosStandardOutput("\x1b[>1l");
}
