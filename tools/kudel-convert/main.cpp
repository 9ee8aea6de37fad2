// kudel-convert: converts documents into Nagoya dialect from the command
// line, with the program's own dictionary loader and engine, and writes
// byte for byte what the program writes into the converted file.
//
//   kudel-convert [-d DICTIONARY] [--utf8 | --sjis] [--explain] [FILE...]
//
// Each document is read in its own encoding and written back in it, as the
// program writes its converted file (textcode.h has the rule).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/errors.h"
#include "convert/marker.h"
#include "convert/parallel.h"
#include "convert/utf8codec.h"
#include "explain.h"
#include "outfile.h"
#include "platform/base/heap.h"
#include "platform/dos/datadir.h"
#include "platform/dos/links.h"
#include "platform/dos/textcode.h"
#include "platform/dos/transcode.h"
#include "platform/dos/visible.h"

#ifndef KUDEL_DATADIR
#define KUDEL_DATADIR ""
#endif
#ifndef KUDEL_BUILD_DATADIR
#define KUDEL_BUILD_DATADIR ""
#endif

namespace {

const char* g_program = "kudel-convert";

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: %s [-d DICTIONARY] [--encoding NAME | --utf8 | --sjis]\n"
               "                     [-o FILE | --suffix SUFFIX | --in-place] [--explain] [FILE...]\n"
               "Converts each FILE (standard input when there is none, or for \"-\") into\n"
               "Nagoya dialect and writes the result to standard output, in the FILE's own\n"
               "encoding and line ends: the bytes that kudel writes into the .KDL file.\n"
               "Shift-JIS, UTF-8, EUC-JP, ISO-2022-JP and UTF-16 (with its byte order mark)\n"
               "are recognised from the whole FILE: UTF-8 when it holds at least 8 well-formed\n"
               "UTF-8 characters of two or more bytes for every stray byte (see the manual).\n"
               "Characters without a Shift-JIS form, and stray bytes, are kept in place.\n"
               "\n"
               "  -d DICTIONARY  the dictionary file, in any of these encodings (default:\n"
               "                 NAGOYA.DIC in the current directory, along PATH, or the\n"
               "                 installed one); \"-\" reads it from standard input\n"
               "  --encoding NAME  take every FILE as NAME: utf-8, shift-jis, euc-jp,\n"
               "                 iso-2022-jp, utf-16, utf-16le, utf-16be\n"
               "  --utf8         take every FILE as UTF-8 (--encoding utf-8)\n"
               "  --sjis         take every FILE as Shift-JIS (--encoding shift-jis)\n"
               "  -o FILE        write the conversion of the one FILE into FILE\n"
               "  --suffix SUFFIX  write each FILE's conversion beside it, named with SUFFIX\n"
               "                 in place of its extension (--suffix .kdl: notes.txt gives\n"
               "                 notes.kdl)\n"
               "  --in-place     replace each FILE with its conversion\n"
               "                 (files are written whole, then renamed into place: a failure\n"
               "                 leaves every file as it was)\n"
               "  --explain      for each line: the line, its conversion, and under it each\n"
               "                 entry that fired: column: key -> replacement [DICT:line]\n"
               "  -h, --help     this text\n"
               "  -V, --version  the version\n"
               "A progress bar for large files goes to standard error when it is a terminal\n"
               "and standard output is a file (not the terminal, not a pipe).\n",
               g_program);
}

// A bad command line: what is wrong, and where to read more (as GNU tools do).
int BadUsage(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", g_program, message.c_str(), g_program);
  return 2;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", g_program, message.c_str());
  std::exit(1);
}

// A file name as it may be shown on a terminal (visible.h), as the program
// shows the names on its command line.
std::string Visible(std::string_view name) { return VisibleOnTerminal(name); }

// The status of a run whose reader went away: what a filter ended by
// SIGPIPE gives its shell, without the signal.
constexpr int kClosedPipeStatus = 128 + SIGPIPE;

// A write that fails ends the run at once, without the exit handlers: the
// conversion threads may still be at work on the dictionary and the buffers
// that those would free under them. A reader that has gone away ends it
// quietly, as it ends other filters. A file being written is removed.
[[noreturn]] void EndAtWriteError(int error) {
  if (const char* temporary = OpenTemporaryOutput()) unlink(temporary);
  if (error != EPIPE) {
    std::string message = std::string("\r") + g_program + ": write error: " + std::strerror(error) + "\n";
    ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
    (void)ignored;
  }
  _exit(error == EPIPE ? kClosedPipeStatus : 1);
}

bool IsReadableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// NAGOYA.DIC where the program finds it: the current directory, the
// directories of PATH, then the data directory.
std::string FindDefaultDictionary() {
  std::vector<std::string> dirs = {"."};
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    size_t start = 0;
    for (;;) {
      size_t colon = p.find(':', start);
      std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!dir.empty()) dirs.push_back(dir);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (!DataDirectory().empty()) dirs.push_back(DataDirectory());
  if (const char* data = std::getenv("KUDEL_DATA_DIR")) dirs.emplace_back(data);
  dirs.emplace_back(KUDEL_DATADIR);
  dirs.emplace_back(KUDEL_BUILD_DATADIR);
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    for (const char* name : {"NAGOYA.DIC", "nagoya.dic"}) {
      std::string candidate = dir + "/" + name;
      if (IsReadableFile(candidate)) return candidate;
    }
  }
  return {};
}

// The bytes of a dictionary file, which must be a regular file (a device,
// FIFO or directory never ends or is no dictionary) that fits in memory.
struct FileBytes {
  std::unique_ptr<char, decltype(&std::free)> data{nullptr, &std::free};
  size_t size = 0;
};

// The message of a dictionary whose load would need need bytes.
std::string TooLarge(uint64_t need) {
  return "too large for the memory available (its load needs " + std::to_string((need + (1 << 20) - 1) >> 20) +
         " MiB, " + std::to_string(HeapMaxAvail() >> 20) + " MiB free)";
}

// The bytes the engine's index takes for each entry, at most (the trie, the
// tables of short and long keys), and for the whole index at least.
constexpr uint64_t kIndexBytesPerEntry = 160;
constexpr uint64_t kIndexBytesFixed = uint64_t{2} << 20;

// Whether the load of a file's bytes fits: the bytes themselves, the room
// their decoding from UTF-8 takes (twice their size), the entries in the
// arena (the bytes of each line and 16 more) and the index of the entries.
bool LoadFitsInMemory(std::string_view bytes, bool utf8, std::string& error) {
  uint64_t lines = 1 + CountLineBreakBytes(bytes);
  uint64_t size = bytes.size();
  uint64_t need = size + (utf8 ? 2 * size : 0) + size + 16 * lines + kIndexBytesPerEntry * lines + kIndexBytesFixed;
  if (need <= HeapMaxAvail()) return true;
  error = TooLarge(need);
  return false;
}

bool ReadDictionaryFile(const std::string& path, FileBytes& bytes, std::string& error) {
  // Without blocking on a FIFO; it is refused below.
  int fd = OpenUnlessForeignLink(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    error = OpenErrorText(path, errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a directory, not a dictionary file" : "not a regular file";
    close(fd);
    return false;
  }
  auto size = static_cast<uint64_t>(st.st_size);
  // What the load holds counts against the arena's free space, whether it
  // lies in the arena or not: the file's bytes and the entries made of them
  // (at most as many bytes again) before the file is read; the rest when
  // its lines are known (LoadFitsInMemory).
  if (size >= SIZE_MAX / 4 || 2 * size > HeapMaxAvail()) {
    error = TooLarge(2 * size);
    close(fd);
    return false;
  }
  bytes.data.reset(static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1)));
  if (!bytes.data) {
    error = "too large for the memory available (" + std::to_string(size >> 20) + " MiB)";
    close(fd);
    return false;
  }
  bytes.size = 0;
  // What the file holds when it is opened; what it grows by meanwhile is left.
  while (bytes.size < size) {
    ssize_t n = read(fd, bytes.data.get() + bytes.size, static_cast<size_t>(size) - bytes.size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.size += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

// Standard output, written in large blocks; a failing write ends the run.
void WriteAll(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      EndAtWriteError(errno);
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void WriteStdout(void*, const char* bytes, size_t count) { WriteAll(bytes, count); }

// The progress bar on standard error, for large files when it is a terminal.
struct Progress {
  bool shown = false;
  uint64_t total = 0;
  uint64_t done = 0;
  int lastPercent = -1;
  int columns = 80;
  std::string name;
};

// Columns of the terminal on standard error (80 when it does not say).
int TerminalColumns() {
  struct winsize ws;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// The first bytes of a UTF-8 name that take at most columns columns (a
// character beyond ASCII counted as two).
std::string FitName(const std::string& name, int columns) {
  size_t end = 0;
  int used = 0;
  while (end < name.size()) {
    size_t len = 1;
    auto b = static_cast<unsigned char>(name[end]);
    if (b >= 0xC0) {
      while (end + len < name.size() && (static_cast<unsigned char>(name[end + len]) & 0xC0) == 0x80) ++len;
    }
    int width = b < 0x80 ? 1 : 2;
    if (used + width > columns) break;
    used += width;
    end += len;
  }
  return name.substr(0, end);
}

// "NAME [####    ] 42%" in one row less one column of the terminal, so that
// it never wraps; the name shortened or left out on narrow terminals.
void DrawProgress(Progress& p) {
  int percent = p.total ? static_cast<int>(p.done * 100 / p.total) : 100;
  if (percent == p.lastPercent) return;
  p.lastPercent = percent;
  p.columns = TerminalColumns();
  int room = p.columns - 1;
  constexpr int kTail = 7;  // " [" "] " and "100%" less the bar, less one
  int nameColumns = std::min(30, room - kTail - 10);
  std::string name = nameColumns >= 4 ? FitName(p.name, nameColumns) + " " : std::string();
  int width = std::min(40, room - static_cast<int>(name.size()) - kTail);
  if (width < 1) return;
  int filled = percent * width / 100;
  std::string bar = "\r" + name + "[" + std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(width - filled), ' ') + "] " + std::to_string(percent) + "%";
  ssize_t ignored = write(STDERR_FILENO, bar.data(), bar.size());
  (void)ignored;
}

void ClearProgress(Progress& p) {
  if (!p.shown) return;
  std::string blank = "\r" + std::string(static_cast<size_t>(std::max(p.columns - 1, 1)), ' ') + "\r";
  ssize_t ignored = write(STDERR_FILENO, blank.data(), blank.size());
  (void)ignored;
}

// The bytes of a file converted and written so far, on the progress bar.
void ShowTaken(void* context, uint64_t bytes) {
  auto& p = *static_cast<Progress*>(context);
  if (!p.shown) return;
  p.done = bytes;
  DrawProgress(p);
}

struct Input {
  int fd = -1;
  int error = 0;
  Progress* progress = nullptr;
  std::string head;  // the first bytes (a stream's all), read ahead for the encoding
  size_t headAt = 0;
  // EUC-JP, ISO-2022-JP, UTF-16: what is read is turned into UTF-8 first.
  Transcoder* transcoder = nullptr;
  std::string transcoded;
  size_t transcodedAt = 0;
  bool sourceEnded = false;
};

bool ReadSource(Input& in, char* buffer, size_t capacity, size_t& got) {
  if (in.headAt < in.head.size()) {
    got = std::min(capacity, in.head.size() - in.headAt);
    std::memcpy(buffer, in.head.data() + in.headAt, got);
    in.headAt += got;
    return true;
  }
  for (;;) {
    ssize_t n = read(in.fd, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      in.error = errno;
      got = 0;
      return false;
    }
    got = static_cast<size_t>(n);
    if (in.progress && in.progress->shown) {
      in.progress->done += got;
      DrawProgress(*in.progress);
    }
    return true;
  }
}

// The input as the conversion takes it: as read, or turned into UTF-8.
bool ReadRaw(Input& in, char* buffer, size_t capacity, size_t& got) {
  if (!in.transcoder) return ReadSource(in, buffer, capacity, got);
  while (in.transcodedAt == in.transcoded.size() && !in.sourceEnded) {
    in.transcoded.clear();
    in.transcodedAt = 0;
    char block[1 << 16];
    size_t n = 0;
    if (!ReadSource(in, block, sizeof block, n)) return false;
    if (n == 0) in.sourceEnded = true;
    TranscodePiece(*in.transcoder, std::string_view(block, n), in.sourceEnded, in.transcoded);
  }
  got = std::min(capacity, in.transcoded.size() - in.transcodedAt);
  std::memcpy(buffer, in.transcoded.data() + in.transcodedAt, got);
  in.transcodedAt += got;
  return true;
}

bool ReadShiftJis(void* context, char* buffer, size_t capacity, size_t& got) {
  return ReadRaw(*static_cast<Input*>(context), buffer, capacity, got);
}

// Several blocks at once, in order.
void WriteStdoutParts(void*, const iovec* parts, int count) {
  while (count > 0) {
    ssize_t n = writev(STDOUT_FILENO, parts, std::min(count, IOV_MAX));
    if (n < 0) {
      if (errno == EINTR) continue;
      EndAtWriteError(errno);
    }
    auto done = static_cast<size_t>(n);
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0 && done > 0) {
      // The rest of a block half written, then the blocks after it.
      WriteAll(static_cast<const char*>(parts->iov_base) + done, parts->iov_len - done);
      ++parts;
      --count;
    }
  }
}

// UTF-8 on its way back into the document's encoding (EUC-JP, ISO-2022-JP,
// UTF-16).
struct TranscodedOutput {
  Transcoder* transcoder = nullptr;
  std::string transcoded;
};

void WriteTranscoded(TranscodedOutput& out, std::string_view utf8, bool finish) {
  out.transcoded.clear();
  TranscodePiece(*out.transcoder, utf8, finish, out.transcoded);
  WriteAll(out.transcoded.data(), out.transcoded.size());
}

void WriteTranscodedBlock(void* context, const char* bytes, size_t count) {
  WriteTranscoded(*static_cast<TranscodedOutput*>(context), std::string_view(bytes, count), false);
}

void SkippedToList(void* context, std::string_view detail) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(detail);
}

// The first 64 KiB of the input (fewer at its end), which decide its form;
// expected is what the input is known to hold (a regular file), so that a
// small one takes no more room than it needs.
bool ReadHead(Input& in, uint64_t expected, bool& whole) {
  size_t room = static_cast<size_t>(std::min<uint64_t>(kDetectBytes, expected + 1));
  std::string head(room, '\0');
  size_t total = 0;
  whole = false;
  while (total < kDetectBytes) {
    if (total == head.size()) head.resize(kDetectBytes);
    size_t got = 0;
    if (!ReadSource(in, head.data() + total, head.size() - total, got)) return false;
    if (got == 0) {
      whole = true;
      break;
    }
    total += got;
  }
  head.resize(total);
  in.head = std::move(head);
  in.headAt = 0;
  return true;
}

// The encoding of the whole input (textdetect.h), whose first bytes are in
// hand: a regular file is looked at to its end (or until its encoding is
// sure) without moving its position; a stream is read to its end into the
// bytes in hand.
bool DetectInputEncoding(Input& in, bool whole, TextEncoding& encoding) {
  if (whole) {
    encoding = DetectTextEncoding(in.head, true);
    return true;
  }
  struct stat st;
  TextEncodingCounts counts;
  // Where the bytes in hand end in the file (standard input may have been
  // read from before).
  off_t position = lseek(in.fd, 0, SEEK_CUR);
  if (fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) && position >= 0) {
    auto size = static_cast<uint64_t>(st.st_size);
    auto at = static_cast<uint64_t>(position);
    CountTextEncoding(counts, in.head, size > at ? size - at : 0);
    std::vector<char> block(size_t{1} << 18);
    while (!TextEncodingSettled(counts, size > at ? size - at : 0)) {
      ssize_t n = pread(in.fd, block.data(), block.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        in.error = errno;
        return false;
      }
      if (n == 0) break;
      at += static_cast<uint64_t>(n);
      CountTextEncoding(counts, std::string_view(block.data(), static_cast<size_t>(n)), size > at ? size - at : 0);
    }
    encoding = DecideTextEncoding(counts, true);
    return true;
  }
  char block[1 << 16];
  in.headAt = in.head.size();  // what follows the bytes in hand
  for (;;) {
    size_t got = 0;
    if (!ReadSource(in, block, sizeof block, got)) return false;
    if (got == 0) break;
    in.head.append(block, got);
    in.headAt = in.head.size();
  }
  in.headAt = 0;
  encoding = DetectTextEncoding(in.head, true);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Memory outside the arena (buffers, the index) that cannot be had.
  std::set_new_handler([] {
    static const char message[] = "kudel-convert: out of memory\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
  });
  std::string dictionaryPath;
  bool utf8 = false;
  bool sjis = false;
  bool forced = false;  // --encoding, or --utf8 / --sjis
  TextEncoding forcedEncoding = TextEncoding::ShiftJis;
  bool explain = false;
  std::string outputPath;  // -o
  std::string suffix;      // --suffix
  bool inPlace = false;    // --in-place
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (options && (a == "-h" || a == "--help")) {
      PrintUsage(stdout);
      return 0;
    }
    if (options && (a == "-V" || a == "--version")) {
      std::printf("%s 1.41 (the converter of KUDEL Jr.)\n", g_program);
      return 0;
    }
    // An option's value: in the same argument ("-oFILE", "--suffix=.kdl") or the next.
    auto value = [&](const std::string& name, std::string& into) {
      if (a.size() > name.size()) {
        into = a.substr(name.size() + (a[name.size()] == '=' ? 1 : 0));
        return true;
      }
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (options && a == "--") {
      options = false;
    } else if (options && a == "-d") {
      if (i + 1 >= argc) return BadUsage("-d needs a dictionary file");
      dictionaryPath = argv[++i];
    } else if (options && (a.rfind("-o", 0) == 0 && a.rfind("--", 0) != 0)) {
      if (!value("-o", outputPath) || outputPath.empty()) return BadUsage("-o needs a file name");
    } else if (options && (a == "--suffix" || a.rfind("--suffix=", 0) == 0)) {
      if (!value("--suffix", suffix) || suffix.empty()) return BadUsage("--suffix needs a suffix (such as .kdl)");
    } else if (options && a == "--in-place") {
      inPlace = true;
    } else if (options && a.rfind("-d", 0) == 0 && a.size() > 2) {
      dictionaryPath = a.substr(2);
    } else if (options && a == "--utf8") {
      forced = true;
      forcedEncoding = TextEncoding::Utf8;
    } else if (options && a == "--sjis") {
      forced = true;
      forcedEncoding = TextEncoding::ShiftJis;
    } else if (options && (a == "--encoding" || a.rfind("--encoding=", 0) == 0)) {
      std::string name;
      if (!value("--encoding", name))
        return BadUsage("--encoding needs a name (" + std::string(kTextEncodingNames) + ")");
      if (!TextEncodingFromName(name, forcedEncoding)) {
        return BadUsage("unknown encoding " + Visible(name) + " (one of " + std::string(kTextEncodingNames) + ")");
      }
      forced = true;
    } else if (options && a == "--explain") {
      explain = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return BadUsage("unknown option " + Visible(a));
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) files.emplace_back("-");
  bool readsStdin = std::find(files.begin(), files.end(), "-") != files.end();
  int outputs = (outputPath.empty() ? 0 : 1) + (suffix.empty() ? 0 : 1) + (inPlace ? 1 : 0);
  if (outputs > 1) return BadUsage("-o, --suffix and --in-place exclude each other");
  if (outputs > 0 && explain) return BadUsage("--explain writes to standard output only");
  if (!outputPath.empty() && files.size() > 1) return BadUsage("-o takes one FILE; --suffix writes one file for each");
  if ((!suffix.empty() || inPlace) && readsStdin) {
    return BadUsage(std::string(inPlace ? "--in-place" : "--suffix") +
                    " needs FILEs named (standard input has no name)");
  }
  if (dictionaryPath == "-" && readsStdin) {
    return BadUsage("-d - reads the dictionary from standard input: name the FILEs to convert");
  }
  // For --explain too.
  if (forced) SetForcedDocumentEncoding(true, forcedEncoding);
  utf8 = forced && forcedEncoding == TextEncoding::Utf8;
  sjis = forced && forcedEncoding == TextEncoding::ShiftJis;

  if (dictionaryPath.empty()) {
    dictionaryPath = FindDefaultDictionary();
    if (dictionaryPath.empty())
      Fail("NAGOYA.DIC not found in the current directory, along PATH or in the data directory; name one with -d");
  }
  if (HeapCapacity() == 0)
    Fail("not enough memory: the address-space limit (ulimit -v) leaves no room for the dictionary");
  FileBytes dictionaryBytes;
  std::string error;
  if (dictionaryPath == "-") {
    std::string bytes;
    for (char block[1 << 16];;) {
      ssize_t n = read(STDIN_FILENO, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(std::string("standard input: ") + std::strerror(errno));
      if (n == 0) break;
      bytes.append(block, static_cast<size_t>(n));
    }
    bytes.push_back('\0');
    dictionaryBytes.data.reset(static_cast<char*>(std::malloc(bytes.size())));
    if (!dictionaryBytes.data) Fail("standard input: too large for the memory available");
    std::memcpy(dictionaryBytes.data.get(), bytes.data(), bytes.size());
    dictionaryBytes.size = bytes.size() - 1;
    dictionaryPath = "standard input";
  } else if (!ReadDictionaryFile(dictionaryPath, dictionaryBytes, error)) {
    Fail(Visible(dictionaryPath) + ": " + error);
  }
  // Entries that find too little memory give the same error lines as in
  // the program, at the start of each document's result.
  std::vector<std::string> skipped;
  std::string_view fileBytes(dictionaryBytes.data.get(), dictionaryBytes.size);
  // (EUC-JP, ISO-2022-JP and UTF-16 through their UTF-8.)
  bool utf8Dictionary = ReadsThroughUtf8(DetectTextEncoding(fileBytes, true));
  if (!LoadFitsInMemory(fileBytes, utf8Dictionary, error)) Fail(Visible(dictionaryPath) + ": " + error);
  // A Shift-JIS file is loaded from its own bytes; a UTF-8 one from its
  // Shift-JIS form, made before its bytes are given back.
  std::string decoded;
  if (utf8Dictionary) {
    decoded = ShiftJisTextOf(fileBytes);
    dictionaryBytes = FileBytes();
    fileBytes = decoded;
  }
  LoadDictionaryBytes(fileBytes, ';', {SkippedToList, &skipped});
  uint8_t highBytes = HighBytesIn(fileBytes);
  if (explain) return ExplainFiles(fileBytes, dictionaryPath, files, utf8, sjis, g_program);
  decoded = std::string();
  dictionaryBytes = FileBytes();
  // A dictionary that did not fit converts with the entries that did (their
  // error lines at the start of each result, as in the program), but the run
  // has failed.
  int status = 0;
  if (!skipped.empty()) {
    std::fprintf(stderr, "%s: %s: %zu entries found no memory and are left out (#ERROR6 lines in the output)\n",
                 g_program, Visible(dictionaryPath).c_str(), skipped.size());
    status = 1;
  }

  // As in the program: without a free marker byte, characters without a
  // Shift-JIS form become 〓.
  // The marker is chosen when the first UTF-8 document comes.
  Utf8Passage passage;
  bool marked = false;
  bool markerChosen = false;
  auto chooseMarker = [&] {
    if (!markerChosen) marked = ChooseUtf8Marker(passage.marker, highBytes);
    markerChosen = true;
  };
  if (forced && ReadsThroughUtf8(forcedEncoding)) {
    chooseMarker();
    if (!marked) {
      Fail(Visible(dictionaryPath) + ": the dictionary uses the bytes FDh, FEh and FFh, which --encoding " +
           std::string(TextEncodingName(forcedEncoding)) + " needs");
    }
  }

  for (const std::string& file : files) {
    Input in;
    std::string name = file == "-" ? "standard input" : file;
    if (file == "-") {
      in.fd = STDIN_FILENO;
    } else {
      in.fd = OpenUnlessForeignLink(file, O_RDONLY);
      if (in.fd < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", g_program, Visible(file).c_str(), OpenErrorText(file, errno).c_str());
        status = 1;
        continue;
      }
    }
    struct stat st;
    bool statted = fstat(in.fd, &st) == 0;
    // A file of its own for the conversion: no more open than the document.
    OutputFile output;
    if (outputs > 0) {
      std::string target = !outputPath.empty() ? outputPath : inPlace ? file : NameWithSuffix(file, suffix);
      struct stat targetSt;
      if (!inPlace && outputPath.empty() && stat(target.c_str(), &targetSt) == 0 && statted &&
          targetSt.st_dev == st.st_dev && targetSt.st_ino == st.st_ino) {
        std::fprintf(stderr, "%s: %s: the name with %s is the file itself; left as it is\n", g_program,
                     Visible(file).c_str(), Visible(suffix).c_str());
        status = 1;
        close(in.fd);
        continue;
      }
      mode_t mode = statted && S_ISREG(st.st_mode) ? (st.st_mode & 0666) : 0666;
      if (!BeginOutputFile(output, target, mode, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", g_program, Visible(target).c_str(), error.c_str());
        status = 1;
        if (file != "-") close(in.fd);
        continue;
      }
    }
    Progress progress;
    // A regular file is read by the conversion's threads themselves, from
    // where it stands now (standard input may be a file read in part).
    off_t start = lseek(in.fd, 0, SEEK_CUR);
    bool regular = statted && S_ISREG(st.st_mode) && start >= 0 && st.st_size >= start;
    DocumentFile document;
    if (regular) {
      document.fd = in.fd;
      document.offset = static_cast<uint64_t>(start);
      document.size = static_cast<uint64_t>(st.st_size - start);
      document.taken = ShowTaken;
      document.context = &progress;
    }
    if (ProgressBarWanted() && regular && st.st_size >= (int64_t{16} << 20)) {
      progress.shown = true;
      progress.total = static_cast<uint64_t>(st.st_size);
      size_t slash = name.rfind('/');
      progress.name = Visible(slash == std::string::npos ? name : name.substr(slash + 1));
      in.progress = &progress;
    }
    bool whole = false;
    bool headRead = ReadHead(in, regular ? document.size : kDetectBytes, whole);
    TextEncoding encoding = forcedEncoding;
    if (headRead && !forced) headRead = DetectInputEncoding(in, whole, encoding);
    // Forced UTF-16 takes its byte order from a byte order mark.
    if (forced) encoding = WithByteOrderMark(encoding, in.head);
    // EUC-JP, ISO-2022-JP and UTF-16 are converted as UTF-8, and written back.
    Transcoder fromDocument;
    Transcoder toDocument;
    if (headRead && ReadsThroughUtf8(encoding) && encoding != TextEncoding::Utf8) {
      if (!OpenTranscoder(fromDocument, encoding, true) || !OpenTranscoder(toDocument, encoding, false)) {
        std::fprintf(stderr, "%s: %s: cannot convert %s text (iconv has no conversion for it)\n", g_program,
                     Visible(name).c_str(), std::string(TextEncodingName(encoding)).c_str());
        status = 1;
        if (file != "-") close(in.fd);
        EndOutputFile(output, false, error);
        continue;
      }
      chooseMarker();
      fromDocument.keepStray = marked;
      in.transcoder = &fromDocument;
    }
    LineEnd lineEnd = DetectLineEnd(in.head, encoding);
    std::string skippedLines;
    for (const std::string& detail : skipped) skippedLines += FileErrorLine(6, detail, LineEndBytes(lineEnd));
    ConvertHooks hooks;
    hooks.stopLineEnd = lineEnd;
    ConvertResult result;
    if (!headRead) {
      WriteAll(skippedLines.data(), skippedLines.size());
      result = ConvertResult::ReadError;
    } else if (ReadsThroughUtf8(encoding)) {
      chooseMarker();
      if (!marked)
        std::fprintf(stderr,
                     "%s: %s: the dictionary uses FDh, FEh and FFh: characters without a Shift-JIS form become 〓\n",
                     g_program, Visible(name).c_str());
      Utf8Form form;
      form.marked = marked;
      form.marker = passage.marker;
      // EUC-JP, ISO-2022-JP and UTF-16 come in through their UTF-8 and go
      // back out of it.
      TranscodedOutput back;
      back.transcoder = &toDocument;
      bool transcoding = IsTranscoding(toDocument);
      if (!skippedLines.empty()) {
        std::vector<uint8_t> prefix(EncodedRoom(skippedLines.size()));
        SjisEncodeState state;
        Utf8Marks none;
        size_t n = EncodeSjisBlock(form, reinterpret_cast<const uint8_t*>(skippedLines.data()), skippedLines.size(),
                                   true, state, none, prefix.data());
        std::string_view lines(reinterpret_cast<const char*>(prefix.data()), n);
        if (transcoding) {
          WriteTranscoded(back, lines, false);
        } else {
          WriteAll(lines.data(), lines.size());
        }
      }
      if (transcoding) {
        result = ConvertDocument({ReadShiftJis, &in}, {WriteTranscodedBlock, &back}, hooks, &form);
        WriteTranscoded(back, {}, true);
        if (toDocument.unwritable > 0) {
          std::fprintf(stderr, "%s: %s: %llu characters of the dictionary have no %s form and are written as 〓\n",
                       g_program, Visible(name).c_str(), static_cast<unsigned long long>(toDocument.unwritable),
                       std::string(TextEncodingName(encoding)).c_str());
        }
      } else {
        result = regular ? ConvertDocumentFile(document, {WriteStdout, nullptr}, hooks, &form, WriteStdoutParts)
                         : ConvertDocument({ReadShiftJis, &in}, {WriteStdout, nullptr}, hooks, &form, WriteStdoutParts);
      }
    } else {
      WriteAll(skippedLines.data(), skippedLines.size());
      result = regular ? ConvertDocumentFile(document, {WriteStdout, nullptr}, hooks, nullptr, WriteStdoutParts)
                       : ConvertDocument({ReadShiftJis, &in}, {WriteStdout, nullptr}, hooks, nullptr, WriteStdoutParts);
    }
    ClearProgress(progress);
    if (file != "-") close(in.fd);
    bool failed = result == ConvertResult::ReadError;
    if (failed) {
      std::fprintf(stderr, "%s: %s: read error: %s\n", g_program, Visible(name).c_str(),
                   std::strerror(in.error != 0 ? in.error : EIO));
      status = 1;
    }
    if (outputs > 0 && !EndOutputFile(output, !failed, error) && !failed) {
      std::fprintf(stderr, "%s: %s: %s\n", g_program, Visible(output.path).c_str(), error.c_str());
      status = 1;
    }
  }
  return status;
}
