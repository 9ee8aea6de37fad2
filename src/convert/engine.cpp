#include "convert/engine.h"

#include <string>

#include "convert/index.h"
#include "convert/scan.h"
#include "convert/textindex.h"
#include "text/charset.h"

namespace {

// The index of the loaded dictionary, for the list of this generation.
MatchIndex g_dictionaryIndex;
uint64_t g_dictionaryIndexGeneration = 0;

// Takes the scratch's buffers, or makes them.
void TakeBuffers(InputBuffer* in, OutputBuffer& out, ConvertScratch* scratch) {
  if (scratch) {
    if (in) in->storage = std::move(scratch->input);
    out.data = std::move(scratch->output);
  }
  if (in && in->storage.size() < kInputBlock) in->storage.resize(kInputBlock);
  out.grows = scratch && scratch->growOutput;
  if (scratch && scratch->outputBlock && !out.grows) {
    out.data.resize(scratch->outputBlock);
  } else if (out.data.size() < kOutputBlock) {
    out.data.resize(kOutputBlock);
  }
}

void GiveBuffersBack(InputBuffer* in, OutputBuffer& out, ConvertScratch* scratch) {
  if (!scratch) return;
  if (in) scratch->input = std::move(in->storage);
  scratch->output = std::move(out.data);
}

}  // namespace

std::string_view StopLines(LineEnd lineEnd) {
  static const std::string crLf = " \r\n" + std::string("#ERROR9:変換処理中止"_sj) + "\r\n";
  static const std::string lf = " \n" + std::string("#ERROR9:変換処理中止"_sj) + "\n";
  return lineEnd == LineEnd::Lf ? lf : crLf;
}

ConvertResult ConvertStreamSerial(const MatchIndex& index, const ConvertSource& source, const ConvertSink& sink,
                                  const ConvertHooks& hooks, ConvertScratch* scratch) {
  InputBuffer in;
  OutputBuffer out;
  TakeBuffers(&in, out, scratch);
  in.bytes = in.storage.data();
  in.source = &source;
  out.sink = &sink;
  ConvertResult result = ScanInput(index, in, out, hooks);
  GiveBuffersBack(&in, out, scratch);
  return result;
}

ConvertResult ConvertStreamSerial(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks,
                                  ConvertScratch* scratch) {
  // The index is built once the input is seen to hold a byte: an empty
  // input needs none.
  InputBuffer in;
  OutputBuffer out;
  TakeBuffers(&in, out, scratch);
  in.bytes = in.storage.data();
  in.source = &source;
  out.sink = &sink;
  ReadFirstBytes(in);
  while (source.neverWaits && !in.atEnd && in.end < in.storage.size()) {
    ReadFirstBytes(in);
    if (in.failed) {
      // Read again by the scan, which meets the error where it stands.
      in.failed = false;
      in.atEnd = false;
      break;
    }
  }
  ConvertResult result;
  if (in.end == 0 && in.atEnd) {
    result = in.failed ? ConvertResult::ReadError : ConvertResult::Complete;
  } else if (in.atEnd && !DictionaryIndexBuilt()) {
    // The whole document is in hand and no index is made yet: the index of
    // the keys it may hold costs a fraction of the whole dictionary's. An
    // attempt with it walks the same keys as far as the text allows and
    // steps over the same control bytes, so the line ends counted at each
    // look at the keyboard are the same too.
    MatchIndex small;
    BuildIndexForText(small, EntriesInOrder(), in.bytes, in.end);
    result = ScanInput(small, in, out, hooks);
  } else {
    result = ScanInput(DictionaryIndex(), in, out, hooks);
  }
  GiveBuffersBack(&in, out, scratch);
  return result;
}

ConvertResult ConvertBytes(const MatchIndex& index, const uint8_t* bytes, size_t size, const ConvertSink& sink,
                           ConvertScratch* scratch, const ConvertHooks& hooks) {
  InputBuffer in;
  OutputBuffer out;
  TakeBuffers(nullptr, out, scratch);
  in.bytes = bytes;
  in.end = size;
  in.atEnd = true;
  out.sink = &sink;
  ConvertResult result = ScanInput(index, in, out, hooks);
  GiveBuffersBack(nullptr, out, scratch);
  return result;
}

bool DictionaryIndexBuilt() { return g_dictionaryIndex.built && g_dictionaryIndexGeneration == DictionaryGeneration; }

const MatchIndex& DictionaryIndex() {
  if (!g_dictionaryIndex.built || g_dictionaryIndexGeneration != DictionaryGeneration) {
    BuildMatchIndex(g_dictionaryIndex, EntriesInOrder());
    g_dictionaryIndexGeneration = DictionaryGeneration;
  }
  return g_dictionaryIndex;
}

void ReleaseDictionaryIndex() { ReleaseMatchIndex(g_dictionaryIndex); }
