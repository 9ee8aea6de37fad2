#include "platform/dos/files.h"

#include <algorithm>
#include <cstring>

#include "platform/base/runtime.h"
#include "platform/dos/dosfs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = 0x1A;
constexpr size_t kLineLimit = 255;
// Reads start small, because the file selector opens many files only for
// their first line, and grow to large blocks for long documents.
constexpr size_t kFirstReadBlock = 4096;
constexpr size_t kReadBlock = size_t{256} << 10;
// How much is read between two questions whether to give up (TextFile's
// giveUp): files smaller than this are never asked about, so that keys
// typed meanwhile stay for the program.
constexpr uint64_t kAskEvery = uint64_t{1} << 20;
constexpr size_t kWriteBlock = size_t{256} << 10;

// Reads up to want bytes; with whole, until want bytes or the physical
// end. A failing read ends the program, or (when the file is marked so) the
// file, as its physical end does.
size_t ReadRawText(TextFile& file, char* to, size_t want, bool whole) {
  if (want > file.readLeft) want = static_cast<size_t>(file.readLeft);
  size_t total = 0;
  while (total < want) {
    size_t got = 0;
    if (DosRead(file.handle, to + total, want - total, got) != 0) {
      if (!file.endAtReadError) RuntimeError(kErrDiskRead, "reading a text file");
      file.readFailed = true;
      break;
    }
    total += got;
    if (got == 0 || !whole) break;
  }
  file.readLeft -= total;
  return total;
}

// Puts the Shift-JIS form of the bytes in hand (UTF-8, or the encoding
// that is turned into it) into the buffer.
void DecodeRaw(TextFile& file, std::string_view utf8, bool finish) {
  file.decoded.clear();
  if (IsTranscoding(file.transcoder)) {
    file.transcoded.clear();
    TranscodePiece(file.transcoder, utf8, finish, file.transcoded);
    utf8 = file.transcoded;
  }
  DecodeUtf8Piece(file.decoder, nullptr, utf8, finish, file.decoded);
  if (file.buffer.size() < file.decoded.size()) file.buffer.resize(file.decoded.size());
  std::memcpy(file.buffer.data(), file.decoded.data(), file.decoded.size());
  file.pos = 0;
  file.count = file.decoded.size();
}

// The encoding of the whole file whose first bytes are in hand: the rest
// is looked at (without moving the handle) until the encoding is sure. A
// file that may be given up (giveUp) is asked about as its reading is; when
// it is given up, gaveUp is set and the encoding is decided on what was seen.
TextEncoding DetectFileEncoding(int handle, std::string_view first, TextFile* asked = nullptr) {
  uint64_t size = 0;
  if (DosFileSize(handle, size) != 0 || size < first.size()) size = first.size();
  TextEncodingCounts counts;
  CountTextEncoding(counts, first, size - first.size());
  std::vector<char> block(kReadBlock);
  uint64_t at = first.size();
  uint64_t sinceAsked = 0;
  while (!TextEncodingSettled(counts, size > at ? size - at : 0)) {
    // Asked far less often than the reading is (the look is cheap), so that
    // a file of a few megabytes is given up only while it is read.
    if (asked && asked->giveUp && sinceAsked >= 64 * kAskEvery) {
      sinceAsked = 0;
      if (asked->giveUp()) {
        asked->gaveUp = true;
        break;
      }
    }
    size_t got = 0;
    if (DosReadAt(handle, at, block.data(), block.size(), got) != 0 || got == 0) break;
    at += got;
    sinceAsked += got;
    CountTextEncoding(counts, std::string_view(block.data(), got), size > at ? size - at : 0);
  }
  return DecideTextEncoding(counts, true);
}

// The encoding of an open file: forced for a document, else by the rule.
TextEncoding EncodingOf(TextFile& file, std::string_view first, bool whole, bool limited) {
  TextEncoding forced;
  if (file.document && ForcedDocumentEncoding(forced)) return WithByteOrderMark(forced, first);
  if (whole || limited) return DetectTextEncoding(first, whole);
  return DetectFileEncoding(file.handle, first, &file);
}

// The first bytes of the file: they decide its form.
bool FillFirst(TextFile& file) {
  file.formKnown = true;
  file.buffer.resize(kDetectBytes);
  bool limited = file.readLeft != UINT64_MAX;
  size_t want = static_cast<size_t>(std::min<uint64_t>(kDetectBytes, file.readLeft));
  size_t got = ReadRawText(file, file.buffer.data(), want, true);
  std::string_view first(file.buffer.data(), got);
  // Fewer bytes than asked for: the file ends with them.
  bool whole = got < want;
  file.encoding = EncodingOf(file, first, whole, limited);
  if (file.gaveUp) {
    // Given up while its encoding was looked for: it ends here.
    file.atEnd = true;
    file.pos = file.count = 0;
    return false;
  }
  if (file.encoding != TextEncoding::ShiftJis && file.encoding != TextEncoding::Utf8) {
    // Without iconv's conversion the file is read as it is.
    if (OpenTranscoder(file.transcoder, file.encoding, true)) {
      file.transcoder.keepStray = false;
    } else {
      file.encoding = TextEncoding::ShiftJis;
    }
  }
  file.lineEnd = DetectLineEnd(first, file.encoding);
  file.pos = 0;
  file.count = got;
  if (ReadsThroughUtf8(file.encoding)) {
    file.raw.assign(file.buffer.begin(), file.buffer.begin() + static_cast<std::ptrdiff_t>(got));
    std::string_view utf8(file.raw.data(), got);
    utf8.remove_prefix(Utf8BomLength(utf8));
    DecodeRaw(file, utf8, got == 0 || file.readLeft == 0);
  }
  if (got == 0) file.atEnd = true;
  return file.count > 0;
}

// Refills the buffer once everything in it is used; false at the physical
// end. A failing read ends the program.
bool FillText(TextFile& file) {
  if (file.atEnd) return false;
  if (!file.formKnown && FillFirst(file)) return true;
  while (!file.atEnd) {
    if (file.giveUp && file.readSinceAsked >= kAskEvery) {
      file.readSinceAsked = 0;
      if (file.giveUp()) {
        file.gaveUp = true;
        file.atEnd = true;
        file.pos = file.count = 0;
        return false;
      }
    }
    std::vector<char>& into = ReadsThroughUtf8(file.encoding) ? file.raw : file.buffer;
    size_t size = std::min(std::max(into.size(), kFirstReadBlock) * 2, kReadBlock);
    into.resize(size);
    size_t got = ReadRawText(file, into.data(), size, false);
    file.readSinceAsked += got;
    if (ReadsThroughUtf8(file.encoding)) {
      DecodeRaw(file, std::string_view(into.data(), got), got == 0 || file.readLeft == 0);
      if (got == 0) file.atEnd = true;
    } else {
      file.pos = 0;
      file.count = got;
      if (got == 0) file.atEnd = true;
    }
    if (file.count > 0) {
      file.atEnd = false;
      return true;
    }
  }
  return false;
}

// The first CR, LF or Ctrl-Z of the bytes; n when there is none. Sixteen
// bytes at a time where the machine has the instructions.
size_t FindLineStop(const char* s, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, ctrlZ));
    if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit))) return i + static_cast<size_t>(__builtin_ctz(bits));
  }
#endif
  for (; i < n; ++i) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b <= kCtrlZ && (b == kCr || b == kLf || b == kCtrlZ)) return i;
  }
  return n;
}

int WriteRawText(TextFile& file, std::string_view bytes);

// buffer[pos] is a Ctrl-Z: nothing behind it is read.
void StopAtCtrlZ(TextFile& file) {
  for (size_t i = file.pos + 1; i < file.count; ++i) {
    if (file.buffer[i] != kCtrlZ) file.bytesBehindCtrlZ = true;
  }
  file.atEnd = true;
  file.pos = file.count;
}

bool CanRead(const TextFile& file) { return file.handle >= 0 && !file.writing; }

int FlushText(TextFile& file) {
  if (file.count == 0) return 0;
  int err = DosWrite(file.handle, file.buffer.data(), file.count);
  file.count = 0;
  return err;
}

}  // namespace

int OpenTextForReading(TextFile& file, std::string_view name) {
  file = TextFile();
  int handle = -1;
  if (int err = DosOpen(name, DosOpenMode::Read, handle)) return err;
  file.handle = handle;
  return 0;
}

int CreateTextFile(TextFile& file, std::string_view name) {
  file = TextFile();
  int handle = -1;
  if (int err = DosOpen(name, DosOpenMode::Create, handle)) return err;
  file.handle = handle;
  file.writing = true;
  file.buffer.resize(kWriteBlock);
  return 0;
}

void UseTextFileForWriting(TextFile& file, int handle) {
  file = TextFile();
  file.handle = handle;
  file.writing = true;
  file.buffer.resize(kWriteBlock);
}

int CloseTextFile(TextFile& file) {
  if (file.handle < 0) return kErrFileNotOpen;
  int err = 0;
  if (file.writing && ReadsThroughUtf8(file.encoding)) {
    file.encoded.clear();
    EncodeUtf8Piece(file.encoder, file.passage, {}, true, file.encoded);
    std::string_view out = file.encoded;
    if (IsTranscoding(file.transcoder)) {
      file.transcoded.clear();
      TranscodePiece(file.transcoder, file.encoded, true, file.transcoded);
      out = file.transcoded;
    }
    err = WriteRawText(file, out);
  }
  int flushErr = file.writing ? FlushText(file) : 0;
  if (!err) err = flushErr;
  int closeErr = DosClose(file.handle);
  file = TextFile();
  return err ? err : closeErr;
}

bool IsTextOpen(const TextFile& file) { return file.handle >= 0; }

bool TextAtEnd(TextFile& file) {
  if (!CanRead(file)) return true;
  if (file.pos == file.count && !FillText(file)) return true;
  if (file.buffer[file.pos] == kCtrlZ) {
    StopAtCtrlZ(file);
    return true;
  }
  return false;
}

namespace {

// Takes the current line's bytes into line until it holds keep bytes; with
// skipRest, the rest of the line is passed over. True when the line is
// complete (its end taken, or the file's end reached).
bool TakeLine(TextFile& file, std::string& line, size_t keep, bool skipRest) {
  if (!CanRead(file)) return true;
  for (;;) {
    if (file.pos == file.count && !FillText(file)) return true;
    const char* start = file.buffer.data() + file.pos;
    size_t left = file.count - file.pos;
    size_t room = keep > line.size() ? keep - line.size() : 0;
    // A part of a line needs no look beyond its room and one byte more:
    // a long line read in parts costs time in proportion to its length.
    size_t span = FindLineStop(start, skipRest ? left : std::min(left, room + 1));
    if (!skipRest && span > room) {
      line.append(start, room);
      file.pos += room;
      return false;
    }
    line.append(start, std::min(span, room));
    file.pos += span;
    if (span == left) continue;
    char stop = start[span];
    if (stop == kCtrlZ) {
      StopAtCtrlZ(file);
      return true;
    }
    ++file.pos;  // the CR or LF
    if (stop == kCr) {
      if (file.pos == file.count && !FillText(file)) return true;
      if (file.buffer[file.pos] == kLf) ++file.pos;
    }
    return true;
  }
}

}  // namespace

void ReadTextLine(TextFile& file, std::string& line) {
  line.clear();
  TakeLine(file, line, kLineLimit, true);
}

bool ReadTextLinePart(TextFile& file, std::string& part, size_t limit) {
  part.clear();
  return TakeLine(file, part, limit, false);
}

void LimitTextReading(TextFile& file, uint64_t bytes) { file.readLeft = bytes; }

void ReadAsDocument(TextFile& file) { file.document = true; }

bool TextHasBytesBehindCtrlZ(const TextFile& file) { return file.bytesBehindCtrlZ; }

TextEncoding TextFileEncoding(TextFile& file) {
  if (CanRead(file) && !file.formKnown) FillText(file);
  return file.encoding;
}

LineEnd TextFileLineEnd(TextFile& file) {
  if (CanRead(file) && !file.formKnown) FillText(file);
  return file.lineEnd;
}

int ProbeTextForm(std::string_view name, TextEncoding& encoding, LineEnd& lineEnd) {
  int handle = -1;
  if (int err = DosOpen(name, DosOpenMode::Read, handle)) return err;
  std::string first(kDetectBytes, '\0');
  size_t total = 0;
  int err = 0;
  while (total < first.size()) {
    size_t got = 0;
    if (DosRead(handle, first.data() + total, first.size() - total, got) != 0) {
      err = kErrDiskRead;
      break;
    }
    if (got == 0) break;
    total += got;
  }
  if (err) {
    DosClose(handle);
    return err;
  }
  first.resize(total);
  encoding = total < kDetectBytes ? DetectTextEncoding(first, true) : DetectFileEncoding(handle, first);
  lineEnd = DetectLineEnd(first, encoding);
  return DosClose(handle);
}

void SetTextOutputForm(TextFile& file, TextEncoding encoding, LineEnd lineEnd, Utf8Passage* passage) {
  // Without iconv's conversion the file is written in UTF-8.
  if (ReadsThroughUtf8(encoding) && encoding != TextEncoding::Utf8 &&
      !OpenTranscoder(file.transcoder, encoding, false)) {
    encoding = TextEncoding::Utf8;
  }
  file.encoding = encoding;
  file.lineEnd = lineEnd;
  file.passage = passage;
  file.formKnown = true;
}

std::string_view TextLineEnd(const TextFile& file) { return LineEndBytes(file.lineEnd); }

namespace {

int WriteRawText(TextFile& file, std::string_view bytes) {
  int err = 0;
  if (file.count + bytes.size() > file.buffer.size()) {
    err = FlushText(file);
    if (bytes.size() >= file.buffer.size()) {
      int direct = DosWrite(file.handle, bytes.data(), bytes.size());
      if (err || direct) file.writeFailed = true;
      return err ? err : direct;
    }
  }
  std::memcpy(file.buffer.data() + file.count, bytes.data(), bytes.size());
  file.count += bytes.size();
  if (err) file.writeFailed = true;
  return err;
}

}  // namespace

int WriteTextBytes(TextFile& file, std::string_view bytes) {
  if (file.handle < 0) return kErrFileNotOpen;
  if (!file.writing) return kErrNotOpenForOutput;
  if (!ReadsThroughUtf8(file.encoding)) return WriteRawText(file, bytes);
  file.encoded.clear();
  EncodeUtf8Piece(file.encoder, file.passage, bytes, false, file.encoded);
  if (IsTranscoding(file.transcoder)) {
    file.transcoded.clear();
    TranscodePiece(file.transcoder, file.encoded, false, file.transcoded);
    return WriteRawText(file, file.transcoded);
  }
  return WriteRawText(file, file.encoded);
}

int WriteTextEncoded(TextFile& file, std::string_view bytes) {
  if (file.handle < 0) return kErrFileNotOpen;
  if (!file.writing) return kErrNotOpenForOutput;
  if (file.encoding == TextEncoding::Utf8 && file.encoder.leadPending) {
    // A lead byte left at the end of the text written before (an error line
    // cut at 255 bytes) ends there, as U+FFFD, instead of at the file's end.
    file.encoded.clear();
    EncodeUtf8Piece(file.encoder, file.passage, {}, true, file.encoded);
    if (int err = WriteRawText(file, file.encoded)) return err;
  }
  return WriteRawText(file, bytes);
}

int WriteTextLine(TextFile& file, std::string_view line) {
  int err = WriteTextBytes(file, line);
  int end = WriteTextBytes(file, TextLineEnd(file));
  return err ? err : end;
}

int OpenDataFileReadWrite(DataFile& file, std::string_view name) {
  file = DataFile();
  int handle = -1;
  if (int err = DosOpen(name, DosOpenMode::ReadWrite, handle)) return err;
  file.handle = handle;
  return 0;
}

int ReadDataBlock(DataFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  if (file.handle < 0) return kErrFileNotOpen;
  if (!file.utf8) return DosRead(file.handle, buffer, count, got) == 0 ? 0 : kErrDiskRead;
  while (file.readyAt == file.ready.size() && !file.ended) {
    file.ready.clear();
    file.readyAt = 0;
    file.raw.resize(kReadBlock);
    size_t n = 0;
    if (DosRead(file.handle, file.raw.data(), file.raw.size(), n) != 0) return kErrDiskRead;
    if (n == 0) file.ended = true;
    std::string_view utf8(file.raw.data(), n);
    if (IsTranscoding(file.transcoder)) {
      file.transcoded.clear();
      TranscodePiece(file.transcoder, utf8, file.ended, file.transcoded);
      utf8 = file.transcoded;
    }
    DecodeUtf8Piece(file.decoder, file.passage, utf8, file.ended, file.ready);
  }
  got = std::min(count, file.ready.size() - file.readyAt);
  std::memcpy(buffer, file.ready.data() + file.readyAt, got);
  file.readyAt += got;
  return 0;
}

void DecodeUtf8Data(DataFile& file, Utf8Passage* passage) {
  file.utf8 = true;
  file.passage = passage;
}

void ReadDataAs(DataFile& file, TextEncoding encoding, Utf8Passage* passage) {
  if (!ReadsThroughUtf8(encoding)) return;
  if (encoding != TextEncoding::Utf8) {
    if (!OpenTranscoder(file.transcoder, encoding, true)) return;
    // Without a passage nothing can carry them: they are 〓.
    file.transcoder.keepStray = passage != nullptr;
  }
  DecodeUtf8Data(file, passage);
}

int CloseDataFile(DataFile& file) {
  if (file.handle < 0) return kErrFileNotOpen;
  int err = DosClose(file.handle);
  file = DataFile();
  return err;
}

bool IsDataOpen(const DataFile& file) { return file.handle >= 0; }
