#include "app/convertfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/countdown.h"
#include "app/fileerror.h"
#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/parallel.h"
#include "convert/utf8codec.h"
#include "platform/base/runtime.h"
#include "platform/dos/dosfs.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/present.h"

namespace {

bool ReadDocument(void* context, char* buffer, size_t capacity, size_t& got) {
  return ReadDataBlock(*static_cast<DataFile*>(context), buffer, capacity, got) == 0;
}

struct OutputFile {
  TextFile* file = nullptr;
  bool failed = false;
};

void WriteOutputFile(void* context, const char* bytes, size_t count) {
  auto& output = *static_cast<OutputFile*>(context);
  if (!output.failed && WriteTextBytes(*output.file, std::string_view(bytes, count)) != 0) output.failed = true;
}

// The document's own bytes, not decoded.
bool ReadDocumentBytes(void* context, char* buffer, size_t capacity, size_t& got) {
  return DosRead(static_cast<DataFile*>(context)->handle, buffer, capacity, got) == 0;
}

// Bytes in the output file's encoding already.
void WriteEncodedOutput(void* context, const char* bytes, size_t count) {
  auto& output = *static_cast<OutputFile*>(context);
  if (!output.failed && WriteTextEncoded(*output.file, std::string_view(bytes, count)) != 0) output.failed = true;
}

void ShowLineCountdown(void*, int32_t lineCount) { ShowLinesRead(lineCount); }

void WriteSkippedToFile(void* context, std::string_view detail) {
  ReportFileError(6, detail, *static_cast<TextFile*>(context));
}

}  // namespace

const ConvertKeyboard& ProgramKeyboard() {
  static const ConvertKeyboard keyboard{PollKey, SkipQuietPolls, PollKeyLooks, PollKeySoon};
  return keyboard;
}

bool ConvertText(DataFile& input, TextFile& output) {
  OutputFile written{&output};
  ConvertHooks hooks;
  hooks.lineRead = ShowLineCountdown;
  hooks.keyboard = &ProgramKeyboard();
  hooks.beforeQuietWork = FlushScreen;
  hooks.stopLineEnd = output.lineEnd;
  // A UTF-8 document is read as it is and its conversion written in UTF-8
  // by the conversion itself.
  bool utf8 = input.utf8 && output.encoding == TextEncoding::Utf8;
  Utf8Form form;
  form.marked = input.passage != nullptr;
  if (input.passage) form.marker = input.passage->marker;
  ConvertSink sink{utf8 ? WriteEncodedOutput : WriteOutputFile, &written};
  // A regular file is read by the conversion's threads themselves, from
  // where the handle stands.
  DocumentFile file;
  file.fd = DosHostDescriptor(input.handle);
  struct stat st;
  off_t at = file.fd >= 0 ? lseek(file.fd, 0, SEEK_CUR) : -1;
  ConvertResult result;
  if ((utf8 || !input.utf8) && at >= 0 && fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= at) {
    file.offset = static_cast<uint64_t>(at);
    file.size = static_cast<uint64_t>(st.st_size - at);
    result = ConvertDocumentFile(file, sink, hooks, utf8 ? &form : nullptr);
  } else if (utf8) {
    result = ConvertDocument({ReadDocumentBytes, &input}, sink, hooks, &form);
  } else {
    result = ConvertDocument({ReadDocument, &input}, sink, hooks, nullptr);
  }
  if (result == ConvertResult::ReadError) {
    // The output gets the error line and never a converted file's name:
    // the program ends with a run-time error, and the next conversion
    // removes what is left of it.
    ReportFileError(3, {}, output);
    CloseTextFile(output);
    RuntimeError(kErrDiskRead, "the document");
  }
  return !written.failed;
}

void LoadRunDictionary(TextFile& dictionary, uint8_t separator, TextFile& output) {
  LoadDictionary(dictionary, separator, SkippedEntrySink{WriteSkippedToFile, &output});
}
