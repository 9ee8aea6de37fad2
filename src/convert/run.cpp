#include "run.h"

#include <string>

#include "charset.h"
#include "dictionary.h"
#include "dosfs.h"
#include "engine.h"
#include "errors.h"
#include "fileutil.h"
#include "frame.h"
#include "keys.h"
#include "marker.h"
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
  // The converted file takes the document's encoding and line end; a
  // document that cannot be read leaves them as for Shift-JIS.
  std::string path = CutText(DocumentDir + document);
  TextEncoding encoding = TextEncoding::ShiftJis;
  LineEnd lineEnd = LineEnd::CrLf;
  if (ProbeTextForm(path, encoding, lineEnd) != 0) {
    encoding = TextEncoding::ShiftJis;
    lineEnd = LineEnd::CrLf;
  }
  Utf8Passage passage;
  SetTextOutputForm(output, encoding, lineEnd, &passage);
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
    // Characters without a Shift-JIS form pass as a marker byte that no
    // entry holds; with none left they become 〓.
    bool marked = encoding == TextEncoding::Utf8 && ChooseUtf8Marker(passage.marker);
    ShowMessage("只今変換作業中だでちょっと待っとってちょー。     0 行"_sj, kGreen);
    SetTextColor(kWhite);
    SetReverse(kReverseOff);
    DataFile input;
    if (!OpenDataFile(input, path)) {
      ShowMessage(CutText(std::string("入力ファイルなし["_sj) + path + "]"), kRed);
    } else {
      if (encoding == TextEncoding::Utf8) DecodeUtf8Data(input, marked ? &passage : nullptr);
      ConvertText(input, output);
      ReleaseMatchIndex();
      int error = CloseDataFile(input);
      if (error != 0) RuntimeError(error);
    }
  }
  CloseOrStop(output);
  std::string converted = ChangeExtension(document, "KDL");
  if (FileExists(converted)) {
    int error = DosDelete(converted);
    if (error != 0) RuntimeError(error);
  }
  int error = DosRename(kTemporaryName, converted);
  if (error != 0) RuntimeError(error);
  CursorOn();
}
