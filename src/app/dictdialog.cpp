/*
 * Asks for a dictionary name in a dialog and stores the result in DictionaryName and
 * DictionaryDir. An input that is refused or blank keeps the current name, but the extension, the
 * status line and the directory are still brought up to date.
 */
#include "app/dictdialog.h"

#include <string>

#include "convert/dictsearch.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/frame.h"
#include "ui/input.h"
#include "ui/state.h"

void ChooseDictionary() {
  DrawDialogBox(29);
  MoveCursor(12, 12);
  std::string current = DictionaryName;
  if (current.size() < kFileNameLimit) current += Blanks(static_cast<uint8_t>(kFileNameLimit - current.size()));
  WriteText("現在の辞書："_sj);
  WriteText(current);
  MoveCursor(12, 13);
  WriteText("新しい辞書："_sj);
  WriteText(Blanks(kFileNameLimit));
  // The label starts at 12 and takes 12 bytes, so the input begins at 24.
  MoveCursor(24, 13);
  CursorOn();
  std::string typed;
  std::string name;
  if (InputLine(kFileNameLimit, typed)) name = CutText(RemoveSpaces(typed), kFileNameLimit);
  CursorOff();
  if (!name.empty()) DictionaryName = CutText(name, kFileNameLimit);
  if (DictionaryName.find('.') == std::string::npos) DictionaryName = CutText(DictionaryName + ".DIC", kFileNameLimit);
  MoveCursor(24, 13);
  SetTextColor(kWhite);
  SetReverse(kReverseOff);
  WriteText(DictionaryName);
  // The dictionary field of the status line, with nothing of a longer
  // earlier name left behind.
  SetTextColor(kWhite);
  SetReverse(kReverseOn);
  MoveCursor(67, 24);
  std::string field = DictionaryName;
  if (field.size() < kFileNameLimit) field += Blanks(static_cast<uint8_t>(kFileNameLimit - field.size()));
  WriteText(field);
  SetReverse(kReverseOff);
  // The search needs the final name, so it comes after the extension is added.
  DictionaryDir = CutText(FindDictionaryDir(DictionaryDir, DictionaryName), kDirLimit);
}
