#include "documents/marks.h"

#include <algorithm>

#include "documents/document.h"
#include "documents/position.h"
#include "documents/replacements.h"
#include "platform/dos/dosfs.h"
#include "platform/dos/files.h"
#include "platform/dos/fileutil.h"
#include "platform/dos/textcode.h"
#include "text/charset.h"
#include "text/text.h"
#include "ui/state.h"

namespace {

std::vector<ChangeMark> g_marks;
bool g_had = false;

// The separator of the conversion's dictionaries (a first line of one byte
// sets another).
constexpr uint8_t kSeparator = ';';

// The dictionary's lines as the conversion's loader reads them.
bool ReadDictionaryLines(std::string& lines) {
  TextFile file;
  if (!OpenTextFile(file, CutText(DictionaryDir + DictionaryName, kDirLimit), 0)) return false;
  std::string line;
  lines.clear();
  while (!TextAtEnd(file)) {
    ReadTextLine(file, line);
    lines += line;
    lines += "\r\n";
  }
  CloseTextFile(file);
  return true;
}

// The document's bytes as the conversion reads them: a UTF-8 document as
// its Shift-JIS form, with the marker (when there is one) for what has none.
// bom: the document begins with a byte order mark, which the conversion
// carries through as its first byte (the marker) and the viewer does not show.
bool ReadDocumentAsConverted(std::string_view dictionaryLines, std::string& bytes, bool& marked, uint8_t& marker,
                             bool& bom) {
  bom = false;
  std::string path = CutText(DocumentDir + DocumentName);
  TextEncoding encoding = TextEncoding::ShiftJis;
  LineEnd lineEnd = LineEnd::CrLf;
  if (ProbeTextForm(path, encoding, lineEnd) != 0) return false;
  DataFile input;
  if (!OpenDataFile(input, path)) return false;
  Utf8Passage passage;
  marked = encoding == TextEncoding::Utf8 && ChooseMarkerFor(dictionaryLines, kSeparator, marker);
  passage.marker = marker;
  if (encoding == TextEncoding::Utf8) DecodeUtf8Data(input, marked ? &passage : nullptr);
  bytes.clear();
  std::vector<char> block(size_t{1} << 20);
  bool ok = true;
  for (;;) {
    size_t got = 0;
    if (ReadDataBlock(input, block.data(), block.size(), got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (bytes.empty() && marked && static_cast<uint8_t>(block[0]) == marker && !passage.held.empty() &&
        passage.held.front() == "\xEF\xBB\xBF") {
      bom = true;
    }
    bytes.append(block.data(), got);
    // The passage's held originals are not needed: only the places count.
    passage.held.clear();
  }
  CloseDataFile(input);
  return ok;
}

// The loaded document's text lines, one after the other.
struct ShownLines {
  const LineRecord* record = FirstLine;
  std::string line;
  bool Next() {
    if (record == EndMarkerLine) return false;
    line.assign(RecordText(record));
    for (record = record->Next; record != EndMarkerLine && record->Continues; record = record->Next) {
      line += RecordText(record);
    }
    return true;
  }
};

// Whether the converted text, read as the viewer reads a text file, is the
// document on screen; the replacements become marks on its lines.
bool MatchShownDocument(std::string_view converted, const std::vector<Replacement>& replacements, bool marked,
                        uint8_t marker, bool bom) {
  size_t z = converted.find('\x1A');
  if (z != std::string_view::npos) converted = converted.substr(0, z);
  ShownLines shown;
  std::string line;
  size_t next = 0;  // the next replacement
  int32_t number = 0;
  size_t i = bom ? 1 : 0;
  while (i < converted.size()) {
    // One line, the characters without a Shift-JIS form as the viewer shows them.
    line.clear();
    while (i < converted.size() && converted[i] != '\r' && converted[i] != '\n') {
      // A replacement holds no line end and no marker; an empty one marks nothing.
      while (next < replacements.size() &&
             (replacements[next].at == replacements[next].end || replacements[next].at == i)) {
        const Replacement& r = replacements[next++];
        if (r.end > r.at) g_marks.push_back({number, line.size(), line.size() + (r.end - r.at)});
      }
      if (marked && static_cast<uint8_t>(converted[i]) == marker) {
        line += kNoShiftJisMark;
      } else {
        line += converted[i];
      }
      ++i;
    }
    if (!shown.Next() || shown.line != line) return false;
    ++number;
    if (i < converted.size() && converted[i++] == '\r' && i < converted.size() && converted[i] == '\n') ++i;
  }
  return !shown.Next() && number == DocumentLineCount;
}

// The DOS name, in the current directory, of the document's converted
// file, named as the conversion names it: after the document's host name
// (report-2024-draft.txt into report-2024-draft.kdl).
bool ConvertedFileOf(const std::string& document, std::string& dosName) {
  std::string host;
  return DosHostNameOf(document, host) && DosNameOfHostEntry("", ConvertedHostName(host, "KDL"), dosName);
}

}  // namespace

bool FindChangeMarks(std::string_view viewedFile, std::string& message) {
  ClearChangeMarks();
  std::string source = CutText(DocumentDir + DocumentName);
  std::string converted;
  bool isConverted = DocumentName.find("NO NAME") == std::string::npos && ConvertedFileOf(source, converted) &&
                     DosSameFile(viewedFile, converted) && !DosSameFile(source, converted);
  if (!isConverted) {
    message = "変換したファイルでにゃあで、印はつけれせん。"_sj;
    return false;
  }
  std::string dictionary;
  std::string document;
  bool marked = false;
  bool bom = false;
  uint8_t marker = 0xFF;
  if (!ReadDictionaryLines(dictionary) || !ReadDocumentAsConverted(dictionary, document, marked, marker, bom) ||
      StoredLineCount != DocumentLineCount) {
    message = "今の文書と辞書で変換したもんとちがうがね。"_sj;
    return false;
  }
  std::string output;
  std::vector<Replacement> replacements;
  TraceReplacements(dictionary, kSeparator, document, output, replacements);
  document = std::string();
  if (!MatchShownDocument(output, replacements, marked, marker, bom)) {
    g_marks.clear();
    message = "今の文書と辞書で変換したもんとちがうがね。"_sj;
    return false;
  }
  g_had = true;
  message = RemoveSpaces(DictionaryName);
  message += "で"_sj;
  message += std::to_string(replacements.size());
  message += "か所置き換えたがね。"_sj;
  message = CutText(message);
  return true;
}

void ClearChangeMarks() {
  g_marks.clear();
  g_marks.shrink_to_fit();
  g_had = false;
}

void FindMarksOnPage(const LineRecord* start, std::vector<MarkedPart>& parts) {
  parts.clear();
  if (!g_had) return;
  int32_t line = LineOfRecord(start);
  // The page's first record's place in its line.
  size_t column = 0;
  for (const LineRecord* r = start; r->Continues && r != FirstLine;) {
    r = r->Prev;
    column += r->Length;
  }
  const LineRecord* record = start;
  for (int row = 0; row < kPageRows && record != EndMarkerLine; ++row) {
    if (row > 0) {
      if (record->Continues) {
        column += record->Prev->Length;
      } else {
        ++line;
        column = 0;
      }
    }
    size_t end = column + record->Length;
    auto it = std::lower_bound(g_marks.begin(), g_marks.end(), std::pair<int32_t, size_t>(line, column),
                               [](const ChangeMark& m, const std::pair<int32_t, size_t>& at) {
                                 return m.line < at.first || (m.line == at.first && m.to <= at.second);
                               });
    for (; it != g_marks.end() && it->line == line && it->from < end; ++it) {
      size_t from = std::max(it->from, column) - column;
      size_t to = std::min(it->to, end) - column;
      if (to > from) parts.push_back({record, from, to});
    }
    if (record == LastLine) break;
    record = record->Next;
  }
}
