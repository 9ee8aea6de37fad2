// Builds a data file that users read: UTF-8 text with LF line ends (as kept
// in the repository for review) into Shift-JIS with CR LF line ends.
// A character without a Shift-JIS form stops the build with its line.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "text/charset.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.utf8 OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  std::string out;
  size_t lineNumber = 1;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    bool hasEnd = end != std::string::npos;
    if (!hasEnd) end = source.size();
    std::string_view line(source.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t dropped = 0;
    std::string sjis = SjisFromUtf8(line, &dropped);
    if (dropped != 0) {
      std::fprintf(stderr, "%s:%zu: a character has no Shift-JIS form\n", argv[1], lineNumber);
      return 1;
    }
    out += sjis;
    if (hasEnd) out += "\r\n";
    start = end + 1;
    ++lineNumber;
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
