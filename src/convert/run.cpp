/*
 * Writes the converted document under a temporary name and renames it at the end. The output is
 * opened first, because loading the dictionary and reporting its absence are both handed it; the
 * index is built from the loaded dictionary before the document is converted. A missing dictionary
 * or document skips the conversion, but not the closing and renaming; only a failure to open the
 * output returns early.
 */
#include "run.h"

#include <string>

#include "charset.h"
#include "countdown.h"
#include "dictionary.h"
#include "dosfs.h"
#include "engine.h"
#include "errors.h"
#include "fileutil.h"
#include "frame.h"
#include "keys.h"
#include "runtime.h"
#include "state.h"
#include "text.h"
#include "vram.h"

namespace {

constexpr std::string_view kTemporaryName = "KUDELJR.$$$";

// Waits for a key and writes its byte at the cursor, as the red messages of
// the run do.
void WaitForKey() {
  auto key = static_cast<char>(GetKey());
  // The length is given as 1, so a zero byte is passed on too.
  WriteText(std::string_view(&key, 1));
}

void CloseOrStop(TextFile& file) {
  int error = CloseTextFile(file);
  if (error != 0) RuntimeError(error);
}

}  // namespace

void RunConversion(uint8_t separator, std::string_view dictionaryName, std::string_view documentName) {
  std::string dictionary = CutText(dictionaryName, kDirLimit);
  std::string document = CutText(documentName, kDirLimit);
  CursorOff();
  TextFile output;
  if (!OpenTextFile(output, kTemporaryName, 1)) {
    ShowMessage("ディスク書き込みエラーです。"_sj, kRed);
    WaitForKey();
    CursorOn();
    return;
  }
  TextFile dictionaryFile;
  if (!OpenTextFile(dictionaryFile, CutText(DictionaryDir + dictionary), 0)) {
    ReportFileError(8, dictionary, output);
    ShowMessage("辞書ファイルがあらせんに。"_sj, kRed);
    WaitForKey();
  } else {
    ShowMessage("今辞書を読んどるとこだぎゃ。"_sj, kGreen);
    LoadDictionary(dictionaryFile, separator, output);
    CloseOrStop(dictionaryFile);
    BuildIndex();
    ShowCountdownMessage(CutText(DocumentDir + document));
    DataFile input;
    std::string path = CutText(DocumentDir + document);
    if (!OpenDataFile(input, path)) {
      ShowMessage(CutText(std::string("入力ファイルなし["_sj) + path + "]"), kRed);
    } else {
      ConvertText(input, output);
      ReleaseMatchIndex();
      int error = CloseDataFile(input);
      if (error != 0) RuntimeError(error);
    }
  }
  CloseOrStop(output);
  // Built from the name without DocumentDir, which the input's path has in front.
  std::string converted = ChangeExtension(document, "KDL");
  // DOS does not rename onto an existing name, so an earlier result has to go first.
  if (FileExists(converted)) {
    int error = DosDelete(converted);
    if (error != 0) RuntimeError(error);
  }
  int error = DosRename(kTemporaryName, converted);
  if (error != 0) RuntimeError(error);
  CursorOn();
}
