#include "app/run.h"

#include <string>

#include "app/convertfile.h"
#include "app/countdown.h"
#include "app/fileerror.h"
#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/marker.h"
#include "platform/base/runtime.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/dosnames.h"
#include "platform/dos/fileutil.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/vram.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/frame.h"
#include "ui/keys.h"
#include "ui/state.h"

namespace {

// Waits for a key and writes its byte at the cursor, as the red messages of
// the run do.
void WaitForKey() {
  auto key = static_cast<char>(GetKey());
  WriteText(std::string_view(&key, 1));
}

// A red message that stays until a key; the cursor on again, as the run
// leaves it.
void ShowFailure(std::string_view message) {
  ShowMessage(message, kRed);
  WaitForKey();
  CursorOn();
}

// A message shown where the progress message stood, as wide as it, so that
// nothing of the progress stays around it.
std::string OverProgress(std::string_view message) {
  std::string text(message);
  if (text.size() < CountdownMessageSize()) text.resize(CountdownMessageSize(), ' ');
  return text;
}

// The host name of a document's converted file: the document's own host
// name with the extension changed, so that the result is never written
// through another file's alias (REPORT~1.KDL may be report-2024-notes.kdl).
// A document that is not there (its run writes only error lines) gives
// the DOS name as written.
std::string ConvertedFileHostName(const std::string& documentPath, const std::string& dosName) {
  std::string host;
  if (DosHostNameOf(documentPath, host)) return ConvertedHostName(host, "KDL");
  if (!HostNameOfSjis(dosName, host)) host.clear();
  return host;
}

void CloseOrStop(TextFile& file) {
  int error = CloseTextFile(file);
  if (error != 0) RuntimeError(error);
}

// The scratch file takes the document's permission bits, where the document
// can be opened (it stays private where it cannot).
void FollowDocumentBits(DosScratch& scratch, const std::string& path) {
  DataFile document;
  if (!OpenDataFile(document, path)) return;
  DosScratchFollowsFile(scratch, document.handle);
  CloseDataFile(document);
}

}  // namespace

std::string ConvertedName;

bool RunConversion(uint8_t separator, std::string_view dictionaryName, std::string_view documentName) {
  std::string dictionary = CutText(dictionaryName, kDirLimit);
  std::string document = CutText(documentName, kDirLimit);
  std::string path = CutText(DocumentDir + document);
  std::string converted = ChangeExtension(document, "KDL");
  std::string convertedHost = ConvertedFileHostName(path, converted);
  // The earlier converted file, by the DOS name it has now.
  std::string earlier;
  if (DosNameOfHostEntry("", convertedHost, earlier)) converted = earlier;
  CursorOff();
  // Another user's link in a shared directory (/tmp) is not followed: the
  // file behind it may be one that user could not read.
  if (DosIsForeignLink(path)) {
    ShowFailure(ForeignLinkMessage(path));
    return false;
  }
  if (!earlier.empty() && DosSameFile(path, earlier)) {
    ShowFailure("元の文書に上書きしてまうで変換できせんがね。"_sj);
    return false;
  }
  // The output goes into a file of this run's own, which takes the place of
  // an earlier converted file only once it is complete.
  DosScratch scratch;
  if (DosCreateScratch("", scratch) != 0) {
    ShowFailure("ディスク書き込みエラーです。"_sj);
    return false;
  }
  TextFile output;
  UseTextFileForWriting(output, scratch.handle);
  bool complete = true;
  // The converted file takes the document's encoding and line end; a
  // document that cannot be read leaves them as for Shift-JIS.
  TextEncoding encoding = TextEncoding::ShiftJis;
  LineEnd lineEnd = LineEnd::CrLf;
  if (ProbeTextForm(path, encoding, lineEnd) != 0) {
    encoding = TextEncoding::ShiftJis;
    lineEnd = LineEnd::CrLf;
  }
  // A forced UTF-16 keeps the byte order that the document's mark says.
  if (TextEncoding detected = encoding; ForcedDocumentEncoding(encoding) &&
                                        (detected == TextEncoding::Utf16Le || detected == TextEncoding::Utf16Be) &&
                                        (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be)) {
    encoding = detected;
  }
  Utf8Passage passage;
  SetTextOutputForm(output, encoding, lineEnd, &passage);
  TextFile dictionaryFile;
  if (!OpenTextFile(dictionaryFile, CutText(DictionaryDir + dictionary), 0)) {
    // The error line takes the converted file's place: it is no more open
    // than the document either (and a later conversion, which keeps the
    // stricter bits of the file it replaces, is not made private by it).
    FollowDocumentBits(scratch, path);
    ReportFileError(8, dictionary, output);
    ShowMessage("辞書ファイルがあらせんに。"_sj, kRed);
    WaitForKey();
  } else {
    ShowMessage("今辞書を読んどるとこだぎゃ。"_sj, kGreen);
    // ESC gives up a long load (a huge dictionary) as it gives up the
    // conversion: nothing is converted, and every file stays as it was.
    dictionaryFile.giveUp = TakeEscapeKey;
    LoadRunDictionary(dictionaryFile, separator, output);
    bool gaveUp = dictionaryFile.gaveUp;
    CloseOrStop(dictionaryFile);
    if (gaveUp) {
      CloseTextFile(output);
      DosDiscardScratch(scratch);
      ShowFailure(OverProgress("辞書の読込みを途中でやめたがね。"_sj));
      return false;
    }
    // Characters without a Shift-JIS form pass as a marker byte that no
    // entry holds; with none left they become 〓.
    bool marked = ReadsThroughUtf8(encoding) && ChooseUtf8Marker(passage.marker);
    ShowCountdownMessage(path);
    DataFile input;
    if (!OpenDataFile(input, path)) {
      // Nothing to convert: the earlier converted file stays, and the
      // message stays until a key is pressed.
      ShowMessage(CutText(std::string("入力ファイルなし["_sj) + path + "]"), kRed);
      WaitForKey();
      complete = false;
    } else {
      // The converted file is no more open than the document.
      // (It stays private when the document's bits cannot be had.)
      DosScratchFollowsFile(scratch, input.handle);
      ReadDataAs(input, encoding, marked ? &passage : nullptr);
      complete = ConvertText(input, output);
      ReleaseDictionaryIndex();
      int error = CloseDataFile(input);
      if (error != 0) RuntimeError(error);
    }
  }
  bool written = !output.writeFailed;
  if (CloseTextFile(output) != 0) written = false;
  if (!complete || !written) {
    DosDiscardScratch(scratch);
    if (!written) ShowFailure(OverProgress("ディスク書き込みエラーです。"_sj));
    CursorOn();
    return false;
  }
  if (DosReplaceHostFileWithScratch(scratch, convertedHost) != 0) {
    DosDiscardScratch(scratch);
    ShowFailure(OverProgress(CutText(std::string("前の変換ファイルを置き換えれせんがね。["_sj) + converted + "]")));
    return false;
  }
  if (!DosNameOfHostEntry("", convertedHost, ConvertedName)) ConvertedName = converted;
  CursorOn();
  return true;
}
