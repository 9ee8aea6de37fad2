// Dictionary loading and conversion on random dictionaries and documents:
// the fast engine's output equals the step-by-step reference, byte for
// byte, whatever the bytes and however the input arrives in pieces.
//
// Input: two bytes give the dictionary's length, one the read size, one of
// flags and one more for the flags' numbers; then the dictionary file, then
// the document. The flags choose:
// - the dictionary read from a file through the program's text files
//   (lines cut at 255 bytes, UTF-8 in its Shift-JIS form, skipped entries as
//   error lines in an output file), which must give the same entries and
//   error lines as the loader of the bytes (as kudel-convert loads them);
// - a small arena, so that entries find too little memory and are skipped;
// - ESC typed after some bytes: the polled engine stops where the
//   reference stops, with the same closing lines;
// - the document as a file, converted as the program converts it into its
//   .KDL (its encoding and first line end detected, UTF-8 decoded into
//   Shift-JIS with the FDh-FFh marker bytes for what has none, the result
//   encoded back, the dictionary's error lines at the top in the document's
//   line end), against a reference made of iconv's CP932, a UTF-8 decoder of
//   its own and the step-by-step engine.
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/convertfile.h"
#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/errors.h"
#include "convert/marker.h"
#include "convert/parallel.h"
#include "convert/prefilter.h"
#include "convert/utf8codec.h"
#include "fuzz_directory.h"
#include "convert/marker.h"
#include "platform/base/heap.h"
#include "platform/dos/files.h"
#include "platform/dos/textcode.h"
#include "platform/keys/keyboard.h"
#include "platform/platform.h"
#include "reference_engine.h"

namespace {

constexpr size_t kFullHeap = size_t{64} << 20;
constexpr uint8_t kFromFile = 1;
constexpr uint8_t kSmallHeap = 2;
constexpr uint8_t kEscape = 4;
constexpr uint8_t kAsFile = 8;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_convert: %s\n", what);
  LeaveFuzzDirectory();
  std::abort();
}

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries LoadedEntries() {
  Entries entries;
  for (const DictionaryEntry* e : EntriesInOrder()) entries.emplace_back(EntryKey(e), EntryReplacement(e));
  return entries;
}

void CollectSkipped(void* context, std::string_view detail) {
  *static_cast<std::string*>(context) += FileErrorLine(6, detail);
}

// The dictionary through the program's files: written to DIC, read with
// LoadDictionary, the skipped entries' error lines into OUT. Both files are
// removed as soon as they are open; the error lines are read back through a
// handle kept on OUT.
void LoadFromFile(std::string_view dictionary, std::string& errorLines) {
  std::string dic = FuzzHostPath("DIC");
  std::string out = FuzzHostPath("OUT");
  FILE* f = std::fopen(dic.c_str(), "wb");
  if (!f || std::fwrite(dictionary.data(), 1, dictionary.size(), f) != dictionary.size() || std::fclose(f) != 0) {
    Fail("cannot write the dictionary file");
  }
  TextFile input;
  TextFile output;
  bool opened = OpenTextForReading(input, "DIC") == 0;
  unlink(dic.c_str());
  opened = opened && CreateTextFile(output, "OUT") == 0;
  int back = open(out.c_str(), O_RDONLY | O_CLOEXEC);
  unlink(out.c_str());
  if (!opened || back < 0) Fail("cannot open the dictionary files");
  LoadRunDictionary(input, ';', output);
  CloseTextFile(input);
  if (CloseTextFile(output) != 0) Fail("cannot write the error lines");
  errorLines.clear();
  char buffer[4096];
  for (ssize_t n; (n = read(back, buffer, sizeof buffer)) > 0;) errorLines.append(buffer, static_cast<size_t>(n));
  close(back);
}

// The line counts handed on, in order.
void LogCount(void* context, int32_t count) { static_cast<std::vector<int32_t>*>(context)->push_back(count); }

// Keys for the polled runs: ESC at the given poll (each poll before it takes
// one other key).
void TypeEscapeAt(size_t poll) {
  ClearKeyboard();
  PushKeyBytes(std::string(poll, 'x') + "\x1b");
}

// CP932 through iconv: a character's bytes in the other form, or false.
bool Iconv(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) Fail("iconv has no CP932");
  char buffer[64];
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outp = buffer;
  size_t outLeft = sizeof buffer;
  size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.assign(buffer, sizeof buffer - outLeft);
  return true;
}

// One well-formed UTF-8 sequence at i (no overlong form, no surrogate,
// nothing above U+10FFFF): its length, or 0.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
  auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) return 1;
  size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  auto b1 = static_cast<uint8_t>(s[i + 1]);
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90)) {
    return 0;
  }
  return n;
}

// A document is UTF-8 when it begins with the byte order mark, or when what
// stands before a Ctrl-Z holds a well-formed sequence of two bytes or more,
// and at least 8 of them for every byte that is in none.
bool IsUtf8Document(std::string_view doc) {
  if (doc.substr(0, 3) == "\xEF\xBB\xBF") return true;
  std::string_view text = doc.substr(0, doc.find('\x1a'));
  size_t good = 0;
  size_t stray = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = Utf8SequenceAt(text, i);
    if (n == 0) {
      ++stray;
      ++i;
      continue;
    }
    good += n > 1 ? 1 : 0;
    i += n;
  }
  return good > 0 && stray * 8 <= good;
}

// The Shift-JIS form of a UTF-8 document: a character with a CP932 form
// that turns back into it becomes that form; anything else one marker that
// holds its bytes (〓 without a marker). A byte order mark is such a
// character, and stays where it was.
std::string DecodeReference(std::string_view doc, int marker, std::deque<std::string>& held) {
  std::string sjis;
  for (size_t i = 0; i < doc.size();) {
    size_t n = Utf8SequenceAt(doc, i);
    std::string_view unit = doc.substr(i, n ? n : 1);
    i += unit.size();
    std::string form;
    std::string back;
    if (n && Iconv("CP932", "UTF-8", unit, form) && Iconv("UTF-8", "CP932", form, back) && back == unit) {
      sjis += form;
    } else if (marker >= 0) {
      sjis += static_cast<char>(marker);
      held.emplace_back(unit);
    } else {
      sjis += "\x81\xAC";
    }
  }
  return sjis;
}

// Shift-JIS back into UTF-8: each marker its held bytes, what is no CP932
// character U+FFFD.
std::string EncodeReference(std::string_view sjis, int marker, std::deque<std::string>& held) {
  std::string out;
  for (size_t i = 0; i < sjis.size();) {
    auto b = static_cast<uint8_t>(sjis[i]);
    if (marker >= 0 && b == marker) {
      if (held.empty()) Fail("more markers came out than went in");
      out += held.front();
      held.pop_front();
      ++i;
      continue;
    }
    // A lead byte takes a second byte only where one may stand.
    auto next = i + 1 < sjis.size() ? static_cast<uint8_t>(sjis[i + 1]) : 0;
    bool trail = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
    size_t n = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && trail ? 2 : 1;
    std::string text;
    if (b < 0x80) {
      text = std::string(1, static_cast<char>(b));
    } else if (!Iconv("UTF-8", "CP932", sjis.substr(i, n), text)) {
      text = "\xEF\xBF\xBD";
    }
    out += text;
    i += n;
  }
  return out;
}

// The line end of a document's first line: LF for a lone LF, CR LF for CR
// or CR LF; without one before the text's end (a Ctrl-Z), LF in UTF-8 and
// CR LF in Shift-JIS.
std::string_view LineEndReference(std::string_view doc, bool utf8) {
  size_t end = doc.substr(0, doc.find('\x1a')).find_first_of("\r\n");
  if (end == std::string_view::npos) return utf8 ? "\n" : "\r\n";
  return doc[end] == '\n' ? "\n" : "\r\n";
}

void CollectDetail(void* context, std::string_view detail) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(detail);
}

// The first of FFh, FEh and FDh that no entry holds, or -1.
int MarkerReference() {
  for (int m : {0xFF, 0xFE, 0xFD}) {
    bool used = false;
    for (const auto& [key, replacement] : LoadedEntries()) {
      used = used || key.find(static_cast<char>(m)) != std::string::npos ||
             replacement.find(static_cast<char>(m)) != std::string::npos;
    }
    if (!used) return m;
  }
  return -1;
}

std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

void WriteHostFile(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    Fail("cannot write a file");
  }
}

// The document converted as the program converts it into its .KDL: the
// dictionary loaded from its file into the output (its error lines at the
// top), the document's form detected, decoded, converted and encoded back.
// The dictionary is loaded anew; the result is compared with the reference.
void ConvertAsFile(std::string_view dictionary, std::string_view document) {
  // EUC-JP, ISO-2022-JP and UTF-16 documents go through iconv, which the
  // reference does not follow (the encodings target has them).
  TextEncoding found = DetectTextEncoding(document, true);
  if (found != TextEncoding::ShiftJis && found != TextEncoding::Utf8) return;
  std::string dic = FuzzHostPath("DIC");
  std::string doc = FuzzHostPath("DOC");
  std::string kdl = FuzzHostPath("DOC.KDL");
  WriteHostFile(dic, dictionary);
  WriteHostFile(doc, document);
  TextEncoding encoding = TextEncoding::ShiftJis;
  LineEnd lineEnd = LineEnd::CrLf;
  if (ProbeTextForm("DOC", encoding, lineEnd) != 0) Fail("cannot look at the document");
  TextFile output;
  TextFile input;
  if (CreateTextFile(output, "DOC.KDL") != 0 || OpenTextForReading(input, "DIC") != 0) Fail("cannot open the files");
  Utf8Passage passage;
  SetTextOutputForm(output, encoding, lineEnd, &passage);
  size_t mark = HeapMark();
  LoadRunDictionary(input, ';', output);
  CloseTextFile(input);
  bool utf8 = encoding == TextEncoding::Utf8;
  bool marked = utf8 && ChooseUtf8Marker(passage.marker);
  DataFile data;
  if (OpenDataFileReadWrite(data, "DOC") != 0) Fail("cannot open the document");
  if (utf8) DecodeUtf8Data(data, marked ? &passage : nullptr);
  if (!ConvertText(data, output)) Fail("cannot write the converted file");
  CloseDataFile(data);
  if (CloseTextFile(output) != 0) Fail("cannot close the converted file");
  std::string written = ReadHostFile(kdl);
  ReleaseDictionaryIndex();
  HeapRelease(mark);
  unlink(dic.c_str());
  unlink(doc.c_str());
  unlink(kdl.c_str());

  // The reference.
  bool utf8Expected = IsUtf8Document(document);
  if (utf8 != utf8Expected) Fail("the document's encoding is detected wrongly");
  std::string_view end = LineEndReference(document, utf8Expected);
  if (LineEndBytes(lineEnd) != end) Fail("the document's line end is detected wrongly");
  // The error lines end as the document's lines do (and are cut at 255
  // bytes with their line end, as every error line is).
  std::vector<std::string> details;
  LoadDictionaryBytes(ShiftJisTextOf(dictionary), ';', {CollectDetail, &details});
  std::string errorLines;
  for (const std::string& detail : details) errorLines += FileErrorLine(6, detail, end);
  std::string expected;
  if (!utf8Expected) {
    expected = errorLines + ConvertReference(document).output;
  } else {
    int marker = MarkerReference();
    std::deque<std::string> held;
    std::string sjis = DecodeReference(document, marker, held);
    std::string converted = ConvertReference(sjis).output;
    // A lead byte left at the end of a cut error line ends there, as
    // U+FFFD: the converted text after it stays whole.
    std::deque<std::string> none;
    expected = EncodeReference(errorLines, -1, none) + EncodeReference(converted, marker, held);
    if (!held.empty()) Fail("markers went in that did not come out");
  }
  if (written != expected) {
    std::fprintf(stderr, "fuzz_convert: %zu bytes written, %zu expected\n", written.size(), expected.size());
    for (const std::string* bytes : {&written, &expected}) {
      for (unsigned char c : *bytes) std::fprintf(stderr, "%02X ", c);
      std::fprintf(stderr, "\n");
    }
    Fail("the converted file differs from the reference");
  }
  ReleaseDictionaryIndex();
  HeapRelease(mark);
}

// The bytes read chunk at a time, and what a conversion writes.
struct Chunks {
  std::string_view bytes;
  size_t next = 0;
  size_t chunk = 1;
};

bool ReadChunk(void* context, char* buffer, size_t capacity, size_t& got) {
  auto& c = *static_cast<Chunks*>(context);
  got = std::min({capacity, c.chunk, c.bytes.size() - c.next});
  std::memcpy(buffer, c.bytes.data() + c.next, got);
  c.next += got;
  return true;
}

void AppendBytes(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

// The document as UTF-8, each piece decoded, converted and encoded again on
// its thread, against the text codec around the reference.
void CheckUtf8InPieces(std::string_view document, size_t chunk, unsigned threads, bool poll) {
  Utf8Passage passage;
  bool marked = ChooseUtf8Marker(passage.marker);
  Utf8Decoder decoder;
  std::string sjis;
  DecodeUtf8Piece(decoder, marked ? &passage : nullptr, document, true, sjis);
  std::string converted = ConvertReference(sjis).output;
  Utf8Encoder encoder;
  std::string expected;
  EncodeUtf8Piece(encoder, marked ? &passage : nullptr, converted, true, expected);
  SetParallelConversion(threads, 8 + chunk * 3, 0);
  Chunks chunks{document, 0, chunk};
  std::string out;
  ConvertHooks hooks;
  hooks.keyboard = poll ? &ProgramKeyboard() : nullptr;
  Utf8Form form{marked, passage.marker};
  ConvertDocument({ReadChunk, &chunks}, {AppendBytes, &out}, hooks, &form);
  SetParallelConversion(1, 0, 0);
  if (out != expected) {
    std::fprintf(stderr, "fuzz_convert: UTF-8 on %u threads differs (chunk %zu)\n", threads, chunk);
    Fail("the UTF-8 conversion differs");
  }
}

// The UTF-8 form's decoder and encoder on the bytes themselves, on every
// coder the processor has, in blocks of block bytes: the document read as
// UTF-8, and read as Shift-JIS (the markers' bytes of that reading taken
// back at its marker bytes), as the text codec does.
void CheckCodecs(std::string_view document, size_t block) {
  Utf8Passage passage;
  passage.marker = 0xFF;
  Utf8Decoder decoder;
  std::string expectedSjis;
  DecodeUtf8Piece(decoder, &passage, document, true, expectedSjis);
  Utf8Passage back = passage;
  Utf8Encoder encoder;
  std::string expectedUtf8;
  EncodeUtf8Piece(encoder, &back, document, true, expectedUtf8);
  Utf8Coder usual = ChosenUtf8Coder();
  for (Utf8Coder coder : {Utf8Coder::Baseline, Utf8Coder::Avx512}) {
    if (!ChooseUtf8Coder(coder)) continue;
    Utf8Form form{true, 0xFF};
    Utf8Marks marks;
    std::string sjis;
    std::string pending;
    for (size_t at = 0;; at += block) {
      bool finish = at + block >= document.size();
      std::string in = pending + std::string(document.substr(std::min(at, document.size()), block));
      std::vector<uint8_t> room(2 * in.size() + 1);
      size_t consumed = 0;
      size_t n = DecodeUtf8Block(form, reinterpret_cast<const uint8_t*>(in.data()), in.size(), finish, room.data(),
                                 marks, consumed);
      sjis.append(reinterpret_cast<const char*>(room.data()), n);
      pending = in.substr(consumed);
      if (finish) break;
    }
    SjisEncodeState state;
    std::string utf8;
    for (size_t at = 0;; at += block) {
      bool finish = at + block >= document.size();
      std::string_view in = document.substr(std::min(at, document.size()), block);
      std::vector<uint8_t> room(EncodedRoom(in.size()));
      size_t n = EncodeSjisBlock(form, reinterpret_cast<const uint8_t*>(in.data()), in.size(), finish, state, marks,
                                 room.data());
      utf8.append(reinterpret_cast<const char*>(room.data()), n);
      if (finish) break;
    }
    if (sjis != expectedSjis || utf8 != expectedUtf8) {
      std::fprintf(stderr, "fuzz_convert: the %s coder differs (blocks of %zu)\n",
                   coder == Utf8Coder::Baseline ? "baseline" : "AVX-512", block);
      Fail("the UTF-8 form's coder differs");
    }
  }
  ChooseUtf8Coder(usual);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    std::string error;
    StartPlatform(PlatformMode::Headless, error);
    if (!EnterFuzzDirectory("convert")) Fail("cannot make a directory");
    SetParallelConversion(1, 0, 0);
    ready = true;
  }
  if (size < 5) return 0;
  size_t dictionaryLength = ((data[0] << 8) | data[1]) % (size - 4 + 1);
  size_t chunk = 1 + data[2] % 70;
  uint8_t flags = data[3];
  uint8_t number = data[4];
  std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);
  if (dictionaryLength > rest.size()) dictionaryLength = rest.size();
  std::string_view dictionary = rest.substr(0, dictionaryLength);
  std::string_view document = rest.substr(dictionaryLength);

  // A small arena: from less than one entry's reserve to some thousand bytes.
  size_t heap = (flags & kSmallHeap) ? 256 + size_t{number} * 64 : kFullHeap;
  if (HeapCapacity() != heap) SetHeapCapacity(heap);
  size_t mark = HeapMark();
  std::string skipped;
  if (flags & kFromFile) {
    // The bytes as a text file is read (a UTF-8 file in its Shift-JIS form),
    // as kudel-convert loads them.
    LoadDictionaryBytes(ShiftJisTextOf(dictionary), ';', {CollectSkipped, &skipped});
    Entries fromBytes = LoadedEntries();
    HeapRelease(mark);
    std::string errorLines;
    LoadFromFile(dictionary, errorLines);
    if (LoadedEntries() != fromBytes || errorLines != skipped)
      Fail("the dictionary file and its bytes load differently");
  } else {
    LoadDictionaryBytes(dictionary, ';', {CollectSkipped, &skipped});
  }
  ReferenceResult expected = ConvertReference(document);
  // Read as a file is, before any index is made: the index of only the
  // keys the document may hold.
  EngineRun whole = ConvertWithEngine(document, chunk, nullptr, nullptr, SIZE_MAX, false, true);
  if (whole.output != expected.output) Fail("the engine on the document read whole differs");
  EngineRun polled = ConvertWithEngine(document, chunk);
  EngineRun batch = ConvertWithEngine(document, 1 << 16, nullptr, nullptr, SIZE_MAX, false);
  // In pieces on three threads, cut wherever the input allows, with and
  // without the keyboard polled between them.
  SetParallelConversion(3, 8 + chunk * 3, 0);
  EngineRun pieces = ConvertWithEngine(document, chunk, nullptr, nullptr, SIZE_MAX, false);
  EngineRun polledPieces = ConvertWithEngine(document, chunk);
  SetParallelConversion(1, 0, 0);
  if (polled.output != expected.output || batch.output != expected.output || pieces.output != expected.output ||
      polledPieces.output != expected.output) {
    std::fprintf(stderr, "fuzz_convert: the engines differ (chunk %zu)\n", chunk);
    Fail("the engines differ");
  }
  // The batch runs again with the other viewer of blocks, where the
  // processor has it (KUDEL_SIMD=baseline makes the baseline the usual one).
  BlockViewer usual = ChosenBlockViewer();
  if (ChooseBlockViewer(usual == BlockViewer::Baseline ? BlockViewer::Avx512 : BlockViewer::Baseline)) {
    EngineRun otherBatch = ConvertWithEngine(document, 1 << 16, nullptr, nullptr, SIZE_MAX, false);
    EngineRun otherChunks = ConvertWithEngine(document, chunk, nullptr, nullptr, SIZE_MAX, false);
    ChooseBlockViewer(usual);
    if (otherBatch.output != expected.output || otherChunks.output != expected.output) {
      std::fprintf(stderr, "fuzz_convert: the other viewer of blocks differs (chunk %zu)\n", chunk);
      Fail("the engines differ");
    }
  }
  CheckCodecs(document, chunk * 29);
  static const unsigned kThreads[] = {1, 2, 3, 8};
  CheckUtf8InPieces(document, chunk, kThreads[number % 4], (flags & 8) != 0);
  // Again with the other coder of the UTF-8 form, where the processor has
  // it (the vector code takes pieces of 66 bytes and more).
  Utf8Coder usualCoder = ChosenUtf8Coder();
  if (ChooseUtf8Coder(usualCoder == Utf8Coder::Baseline ? Utf8Coder::Avx512 : Utf8Coder::Baseline)) {
    CheckUtf8InPieces(document, chunk, kThreads[(number + 1) % 4], (flags & 8) != 0);
    ChooseUtf8Coder(usualCoder);
  }
  if (flags & kEscape) {
    size_t poll = (size_t{number} << 4 | flags >> 4) % (document.size() + 2);
    TypeEscapeAt(poll);
    ReferenceResult stopped = ConvertReference(document);
    // With the index of every entry, and read whole with the index of the
    // keys the document may hold: the same stop and the same line counts
    // handed on at each look at the keyboard.
    DictionaryIndex();
    TypeEscapeAt(poll);
    std::vector<int32_t> counts;
    EngineRun polledStop = ConvertWithEngine(document, chunk, LogCount, &counts);
    ReleaseDictionaryIndex();
    TypeEscapeAt(poll);
    std::vector<int32_t> wholeCounts;
    EngineRun wholeStop = ConvertWithEngine(document, chunk, LogCount, &wholeCounts, SIZE_MAX, true, true);
    ClearKeyboard();
    if (polledStop.output != stopped.output || polledStop.stopped != stopped.stopped) {
      Fail("ESC stops the engine elsewhere than the reference");
    }
    if (wholeStop.output != polledStop.output || wholeStop.stopped != polledStop.stopped || wholeCounts != counts) {
      Fail("the document read whole stops or counts its lines elsewhere");
    }
  }
  ReleaseDictionaryIndex();
  HeapRelease(mark);
  if (flags & kAsFile) ConvertAsFile(dictionary, document);
  return 0;
}
