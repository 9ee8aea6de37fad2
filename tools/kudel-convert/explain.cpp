#include "explain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/marker.h"
#include "platform/dos/links.h"
#include "platform/dos/textcode.h"
#include "platform/dos/transcode.h"
#include "platform/dos/visible.h"
#include "text/charset.h"

namespace {

// The input's lines: [begin, end) without the line end, next the first
// byte of the next line. A line ends at LF, CR LF or a lone CR.
struct LineSpan {
  size_t begin, end, next;
};

std::vector<LineSpan> SplitLines(std::string_view s) {
  std::vector<LineSpan> lines;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] != '\n' && s[j] != '\r') ++j;
    size_t next = j;
    if (next < s.size()) {
      next += s[next] == '\r' && next + 1 < s.size() && s[next + 1] == '\n' ? 2 : 1;
    }
    lines.push_back({i, j, next});
    i = next;
  }
  return lines;
}

// The characters of s[from, to) (a two-byte character counts once).
size_t CharactersBetween(std::string_view s, size_t from, size_t to) {
  size_t count = 0;
  for (size_t i = from; i < to; ++count) i += IsLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < to ? 2 : 1;
  return count;
}

}  // namespace

std::string ShowControls(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x20) {
      out += '^';
      out += static_cast<char>(b + 0x40);
    } else if (b == 0x7F) {
      out += "^?";
    } else {
      out += ch;
    }
  }
  return out;
}

std::string ExplainDocument(const FiringIndex& index, const DictionaryText& text, std::string_view document,
                            const ExplainOptions& options) {
  // The document as the engine sees it.
  std::string sjis;
  Utf8Passage passage;
  if (options.utf8) {
    ChooseUtf8Marker(passage.marker);
    Utf8Decoder decoder;
    DecodeUtf8Piece(decoder, &passage, document, true, sjis);
  } else {
    sjis = std::string(document);
  }
  std::vector<Firing> firings;
  TraceConversion(index, text, sjis, nullptr, &firings);

  // The output line by line: the input's bytes, its line ends where they
  // are written, and each replacement after the control bytes its key held.
  std::vector<LineSpan> lines = SplitLines(sjis);
  std::vector<std::string> converted(lines.size() + 1);
  std::vector<std::vector<size_t>> firedIn(lines.size() + 1);
  size_t line = 0;
  size_t f = 0;
  auto put = [&](size_t i) {
    // A line end of the input closes the output line.
    if (line < lines.size() && i >= lines[line].end && i < lines[line].next) {
      if (i + 1 == lines[line].next) ++line;
      return;
    }
    converted[line] += sjis[i];
  };
  for (size_t i = 0; i < sjis.size();) {
    if (f < firings.size() && firings[f].at == i) {
      const Firing& fire = firings[f];
      firedIn[line].push_back(f);
      for (size_t k = fire.at + 1; k < fire.end; ++k) {
        if (static_cast<uint8_t>(sjis[k]) < 0x20) put(k);
      }
      converted[line] += text.entries[fire.entry].replacement;
      i = fire.end;
      ++f;
      continue;
    }
    put(i);
    ++i;
  }

  // In the document's encoding: UTF-8 keeps the characters that have no
  // Shift-JIS form, in the input and in the output alike.
  Utf8Passage inPassage = passage;
  Utf8Passage outPassage = passage;
  auto show = [&](std::string_view bytes, Utf8Passage* through) {
    if (!options.utf8) return ShowControls(bytes);
    std::string utf8;
    Utf8Encoder encoder;
    Utf8Passage plain;
    plain.marker = passage.marker;
    EncodeUtf8Piece(encoder, through ? through : &plain, bytes, true, utf8);
    return ShowControls(utf8);
  };
  std::string out;
  std::string where = options.dictionaryName.empty() ? "line " : options.dictionaryName + ":";
  // The line numbers right-aligned, so that the conversions stand in one column.
  size_t width = std::to_string(lines.size()).size();
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string number = std::to_string(k + 1);
    number.insert(0, width - number.size(), ' ');
    std::string pad(width + 2, ' ');
    out += number + ": " + show(sjis.substr(lines[k].begin, lines[k].end - lines[k].begin), &inPassage) + "\n";
    std::string_view original = std::string_view(sjis).substr(lines[k].begin, lines[k].end - lines[k].begin);
    if (firedIn[k].empty() && converted[k] == original) {
      out += pad + "= (no entry fired)\n";
      // The output keeps the markers of the line too.
      show(converted[k], &outPassage);
      continue;
    }
    out += pad + "> " + show(converted[k], &outPassage) + "\n";
    for (size_t fi : firedIn[k]) {
      const Firing& fire = firings[fi];
      const DictionaryLine& entry = text.entries[fire.entry];
      size_t column = fire.at >= lines[k].begin ? CharactersBetween(sjis, lines[k].begin, fire.at) + 1 : 1;
      std::string replacement = entry.replacement.empty() ? "(deleted)" : show(entry.replacement, nullptr);
      out += pad + "  " + std::to_string(column) + ": " + show(entry.key, nullptr) + " -> " + replacement + "  [" +
             where + std::to_string(entry.number) + "]" + (fire.end > lines[k].next ? " (across the line end)" : "") +
             "\n";
    }
  }
  return out;
}

namespace {

bool ReadAllFrom(int fd, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int ExplainFiles(std::string_view dictionaryBytes, const std::string& dictionaryPath,
                 const std::vector<std::string>& files, bool utf8, bool sjis, const char* program) {
  DictionaryText text = ReadDictionaryText(dictionaryBytes);
  FiringIndex index = BuildFiringIndex(text);
  ExplainOptions options;
  options.utf8 = utf8;
  size_t slash = dictionaryPath.rfind('/');
  options.dictionaryName = slash == std::string::npos ? dictionaryPath : dictionaryPath.substr(slash + 1);
  int status = 0;
  for (const std::string& file : files) {
    std::string bytes;
    int fd = file == "-" ? STDIN_FILENO : OpenUnlessForeignLink(file, O_RDONLY);
    bool ok = fd >= 0 && ReadAllFrom(fd, bytes);
    int error = errno;
    if (fd >= 0 && file != "-") close(fd);
    std::string name = file == "-" ? "standard input" : file;
    if (!ok) {
      std::fprintf(stderr, "%s: %s: %s\n", program, VisibleOnTerminal(name).c_str(),
                   OpenErrorText(file, error).c_str());
      status = 1;
      continue;
    }
    // EUC-JP, ISO-2022-JP and UTF-16 are explained as their UTF-8.
    TextEncoding encoding = utf8 ? TextEncoding::Utf8 : TextEncoding::ShiftJis;
    if (!utf8 && !sjis && !ForcedDocumentEncoding(encoding)) encoding = DetectTextEncoding(bytes, true);
    if (ReadsThroughUtf8(encoding) && encoding != TextEncoding::Utf8) {
      bytes = Utf8OfText(encoding, bytes);
      encoding = TextEncoding::Utf8;
    }
    options.utf8 = encoding == TextEncoding::Utf8;
    std::string heading = files.size() > 1 ? "== " + VisibleOnTerminal(name) + "\n" : "";
    std::string shown = ExplainDocument(index, text, bytes, options);
    if (!options.utf8) {
      // The explanation is read in a terminal, and terminals here speak
      // UTF-8: a Shift-JIS document's explanation is shown in UTF-8 too.
      std::string inUtf8;
      Utf8Encoder encoder;
      EncodeUtf8Piece(encoder, nullptr, shown, true, inUtf8);
      shown = std::move(inUtf8);
    }
    if (!WriteAllTo(STDOUT_FILENO, heading + shown)) {
      // A reader that went away (| head) ends the run quietly, as it ends
      // the plain conversion: with the status of SIGPIPE.
      if (errno == EPIPE) return 128 + SIGPIPE;
      std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(errno));
      return 1;
    }
  }
  return status;
}
