#include "app/convertfile.h"

#include "app/countdown.h"
#include "app/fileerror.h"
#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/parallel.h"
#include "platform/base/runtime.h"
#include "platform/keys/keyboard.h"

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
  ConvertSource source{ReadDocument, &input};
  OutputFile written{&output};
  ConvertSink sink{WriteOutputFile, &written};
  ConvertHooks hooks;
  hooks.lineRead = ShowLineCountdown;
  hooks.keyboard = &ProgramKeyboard();
  hooks.stopLineEnd = output.lineEnd;
  if (ConvertStream(source, sink, hooks) == ConvertResult::ReadError) {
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
