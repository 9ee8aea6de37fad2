#include "engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "charset.h"
#include "dictionary.h"
#include "errors.h"
#include "keyboard.h"
#include "runtime.h"
#include "state.h"
#include "text.h"
#include "vram.h"

namespace {

// The trie over the keys. A node stands for a key beginning; its chain holds
// the bytes that every longer key through it shares after the edge that
// leads to it, so a run of keys that do not branch costs one node. Edges are
// kept in ascending byte order; a node with many of them also has a bitmap
// of its edge bytes, which finds the edge by counting bits.
struct TrieNode {
  const DictionaryEntry* entry = nullptr;  // the first entry, in list order, whose key ends here
  uint32_t firstEdge = 0;
  uint32_t chainOffset = 0;
  uint32_t bitmap = 0;  // index + 1 into bitmaps, or 0
  uint16_t edgeCount = 0;
  uint8_t chainLength = 0;
};

struct EdgeBitmap {
  uint64_t bits[4];
  uint16_t before[4];  // edges in the words before each word
};

constexpr uint32_t kNoNode = 0xFFFFFFFF;
constexpr uint16_t kBitmapFrom = 7;  // edges from which a node gets a bitmap

struct MatchIndex {
  uint32_t root[256];  // the node of each first byte, or kNoNode
  std::vector<TrieNode> nodes;
  std::vector<uint8_t> labels;
  std::vector<uint32_t> targets;
  std::vector<uint8_t> chains;
  std::vector<EdgeBitmap> bitmaps;
  uint64_t generation = 0;
  bool built = false;
};
MatchIndex g_index;

size_t CommonPrefix(std::string_view a, std::string_view b, size_t from) {
  size_t n = std::min(a.size(), b.size());
  size_t i = from;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The node for the keys of list[lo, hi), which all share their first depth
// bytes and are at least that long.
uint32_t BuildNode(const std::vector<const DictionaryEntry*>& list, size_t lo, size_t hi, size_t depth) {
  std::string_view first = EntryKey(list[lo]);
  size_t length = CommonPrefix(first, EntryKey(list[hi - 1]), depth);
  auto index = static_cast<uint32_t>(g_index.nodes.size());
  g_index.nodes.emplace_back();
  {
    TrieNode& node = g_index.nodes.back();
    node.chainOffset = static_cast<uint32_t>(g_index.chains.size());
    node.chainLength = static_cast<uint8_t>(length - depth);
    g_index.chains.insert(g_index.chains.end(), first.begin() + static_cast<std::ptrdiff_t>(depth),
                          first.begin() + static_cast<std::ptrdiff_t>(length));
  }
  // Keys that end here are the smallest of the range and stand at its end.
  size_t ends = hi;
  while (ends > lo && EntryKey(list[ends - 1]).size() == length) --ends;
  if (ends < hi) g_index.nodes[index].entry = list[ends];
  // The longer keys, grouped by their next byte (descending in the list).
  struct Group {
    uint8_t label;
    size_t lo, hi;
  };
  std::vector<Group> groups;
  for (size_t i = lo; i < ends;) {
    auto label = static_cast<uint8_t>(EntryKey(list[i])[length]);
    size_t j = i + 1;
    while (j < ends && static_cast<uint8_t>(EntryKey(list[j])[length]) == label) ++j;
    groups.push_back({label, i, j});
    i = j;
  }
  std::reverse(groups.begin(), groups.end());
  auto firstEdge = static_cast<uint32_t>(g_index.labels.size());
  g_index.nodes[index].firstEdge = firstEdge;
  g_index.nodes[index].edgeCount = static_cast<uint16_t>(groups.size());
  for (const Group& g : groups) g_index.labels.push_back(g.label);
  g_index.targets.resize(g_index.labels.size(), kNoNode);
  if (groups.size() >= kBitmapFrom) {
    EdgeBitmap map{};
    for (const Group& g : groups) map.bits[g.label >> 6] |= uint64_t{1} << (g.label & 63);
    uint16_t before = 0;
    for (int w = 0; w < 4; ++w) {
      map.before[w] = before;
      before = static_cast<uint16_t>(before + std::popcount(map.bits[w]));
    }
    g_index.bitmaps.push_back(map);
    g_index.nodes[index].bitmap = static_cast<uint32_t>(g_index.bitmaps.size());
  }
  for (size_t k = 0; k < groups.size(); ++k) {
    uint32_t child = BuildNode(list, groups[k].lo, groups[k].hi, length + 1);
    g_index.targets[firstEdge + k] = child;
  }
  return index;
}

inline uint32_t FindChild(const TrieNode& node, uint8_t b) {
  if (node.bitmap) {
    const EdgeBitmap& map = g_index.bitmaps[node.bitmap - 1];
    uint64_t word = map.bits[b >> 6];
    uint64_t bit = uint64_t{1} << (b & 63);
    if (!(word & bit)) return kNoNode;
    return g_index.targets[node.firstEdge + map.before[b >> 6] + static_cast<uint32_t>(std::popcount(word & (bit - 1)))];
  }
  const uint8_t* labels = g_index.labels.data() + node.firstEdge;
  for (uint16_t i = 0; i < node.edgeCount; ++i) {
    if (labels[i] == b) return g_index.targets[node.firstEdge + i];
  }
  return kNoNode;
}

// The converted bytes on their way to the sink.
struct OutputBuffer {
  std::vector<char> data;
  size_t used = 0;
  const ConvertSink* sink = nullptr;
};

void FlushOutput(OutputBuffer& out) {
  if (out.used) out.sink->write(out.sink->context, out.data.data(), out.used);
  out.used = 0;
}

inline void PutByte(OutputBuffer& out, uint8_t b) {
  if (out.used == out.data.size()) FlushOutput(out);
  out.data[out.used++] = static_cast<char>(b);
}

void PutBytes(OutputBuffer& out, const char* bytes, size_t count) {
  if (count > out.data.size() - out.used) {
    FlushOutput(out);
    if (count > out.data.size()) {
      out.sink->write(out.sink->context, bytes, count);
      return;
    }
  }
  std::memcpy(out.data.data() + out.used, bytes, count);
  out.used += count;
}

// The document's bytes: data[0, end) holds the input from byte number base
// on. Bytes before the one in hand are dropped when more is read.
struct InputBuffer {
  std::vector<char> data;
  size_t end = 0;
  uint64_t base = 0;
  bool atEnd = false;
  bool failed = false;
  const ConvertSource* source = nullptr;
};

enum class Fill { More, End, Error };

// Reads more input behind data[end), keeping data[keep, end) (moved to the
// front); shift tells how far the kept bytes moved.
Fill ReadMore(InputBuffer& in, size_t keep, size_t& shift) {
  shift = 0;
  if (in.atEnd) return Fill::End;
  if (keep > 0) {
    std::memmove(in.data.data(), in.data.data() + keep, in.end - keep);
    in.end -= keep;
    in.base += keep;
    shift = keep;
  }
  if (in.end == in.data.size()) in.data.resize(in.data.size() * 2);
  size_t got = 0;
  if (!in.source->read(in.source->context, in.data.data() + in.end, in.data.size() - in.end, got)) {
    in.failed = true;
    in.atEnd = true;
    return Fill::Error;
  }
  if (got == 0) {
    in.atEnd = true;
    return Fill::End;
  }
  in.end += got;
  return Fill::More;
}

constexpr size_t kInputBlock = size_t{1} << 18;
constexpr size_t kOutputBlock = size_t{1} << 18;

}  // namespace

void BuildMatchIndex() {
  if (g_index.built && g_index.generation == DictionaryGeneration) return;
  ReleaseMatchIndex();
  std::fill(std::begin(g_index.root), std::end(g_index.root), kNoNode);
  // Keys that begin with a control byte are never looked up, and an empty
  // key has no first byte.
  std::vector<const DictionaryEntry*> list;
  list.reserve(EntryCount);
  for (const DictionaryEntry* e = EntryList; e; e = e->Next) {
    if (e->KeyLength > 0 && !IsControlChar(static_cast<uint8_t>(EntryKey(e)[0]))) list.push_back(e);
  }
  g_index.nodes.reserve(list.size() + 16);
  for (size_t i = 0; i < list.size();) {
    auto b = static_cast<uint8_t>(EntryKey(list[i])[0]);
    size_t j = i + 1;
    while (j < list.size() && static_cast<uint8_t>(EntryKey(list[j])[0]) == b) ++j;
    g_index.root[b] = BuildNode(list, i, j, 1);
    i = j;
  }
  g_index.generation = DictionaryGeneration;
  g_index.built = true;
}

void ReleaseMatchIndex() {
  g_index.nodes = {};
  g_index.labels = {};
  g_index.targets = {};
  g_index.chains = {};
  g_index.bitmaps = {};
  g_index.built = false;
}

ConvertResult ConvertStream(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks) {
  BuildMatchIndex();
  InputBuffer in;
  in.data.resize(kInputBlock);
  in.source = &source;
  OutputBuffer out;
  out.data.resize(kOutputBlock);
  out.sink = &sink;

  const MatchIndex& index = g_index;
  int32_t lineCount = 0;
  uint64_t high = 0;  // input bytes before this have been taken already
  bool trailPending = false;
  size_t pos = 0;
  size_t shift = 0;

  auto countLines = [&](size_t from, size_t to) {
    // CRs of data[from, to) that are taken for the first time.
    uint64_t start = std::max<uint64_t>(high, in.base + from);
    for (uint64_t a = start; a < in.base + to; ++a) {
      if (in.data[a - in.base] == '\r') {
        ++lineCount;
        if (hooks.lineRead) hooks.lineRead(hooks.context, lineCount);
      }
    }
    high = std::max<uint64_t>(high, in.base + to);
  };
  auto finish = [&](ConvertResult result) {
    FlushOutput(out);
    return in.failed ? ConvertResult::ReadError : result;
  };

  for (;;) {
    if (pos == in.end) {
      if (ReadMore(in, pos, shift) != Fill::More) return finish(ConvertResult::Complete);
      pos -= shift;
    }
    const auto* buf = reinterpret_cast<const uint8_t*>(in.data.data());
    uint8_t c = buf[pos];
    if (c == '\r' && in.base + pos >= high) {
      ++lineCount;
      if (hooks.lineRead) hooks.lineRead(hooks.context, lineCount);
    }
    if (hooks.pollKeyboard && PollKey() == 0x1B) {
      PutBytes(out, " \r\n", 3);
      std::string_view closing = "#ERROR9:変換処理中止"_sj;
      PutBytes(out, closing.data(), closing.size());
      PutBytes(out, "\r\n", 2);
      return finish(ConvertResult::Stopped);
    }
    if (c < 0x20) {
      PutByte(out, c);
      ++pos;
      continue;
    }
    if (trailPending) {
      PutByte(out, c);
      trailPending = false;
      ++pos;
      continue;
    }
    bool lead = IsLeadByte(c);
    uint32_t start = index.root[c];
    if (start == kNoNode) {
      PutByte(out, c);
      ++pos;
      if (lead) {
        // The second byte of the character, whatever it is.
        if (pos == in.end) {
          if (ReadMore(in, pos, shift) != Fill::More) return finish(ConvertResult::Complete);
          pos -= shift;
          buf = reinterpret_cast<const uint8_t*>(in.data.data());
        }
        uint8_t d = buf[pos];
        if (d == '\r' && in.base + pos >= high) {
          ++lineCount;
          if (hooks.lineRead) hooks.lineRead(hooks.context, lineCount);
        }
        PutByte(out, d);
        ++pos;
      }
      continue;
    }

    // A match attempt at c: follow the text's non-control bytes down the
    // trie and keep the deepest node where a key ends.
    size_t q = pos;
    size_t p = pos + 1;
    const DictionaryEntry* best = nullptr;
    size_t bestEnd = 0;
    const TrieNode* node = &index.nodes[start];
    bool inputEnded = false;
    // The next non-control byte at p, reading more input as needed; false
    // at the end of the input.
    auto nextByte = [&]() -> bool {
      for (;;) {
        while (p < in.end && buf[p] < 0x20) ++p;
        if (p < in.end) return true;
        Fill f = ReadMore(in, q, shift);
        q -= shift;
        p -= shift;
        if (best) bestEnd -= shift;
        buf = reinterpret_cast<const uint8_t*>(in.data.data());
        if (f != Fill::More) return false;
      }
    };
    for (;;) {
      const uint8_t* chain = index.chains.data() + node->chainOffset;
      bool mismatch = false;
      for (uint8_t k = 0; k < node->chainLength; ++k) {
        if (!nextByte()) {
          inputEnded = true;
          break;
        }
        if (buf[p++] != chain[k]) {
          mismatch = true;
          break;
        }
      }
      if (inputEnded || mismatch) break;
      if (node->entry) {
        best = node->entry;
        bestEnd = p;
      }
      if (node->edgeCount == 0) break;
      if (!nextByte()) {
        inputEnded = true;
        break;
      }
      uint32_t child = FindChild(*node, buf[p++]);
      if (child == kNoNode) break;
      node = &index.nodes[child];
    }
    if (inputEnded) {
      // A key could still match: everything held is written unchanged.
      countLines(q + 1, in.end);
      if (in.failed) return finish(ConvertResult::ReadError);
      PutBytes(out, reinterpret_cast<const char*>(buf) + q, in.end - q);
      return finish(ConvertResult::Complete);
    }
    countLines(q + 1, p);
    if (best) {
      for (size_t i = q + 1; i < bestEnd; ++i) {
        if (buf[i] < 0x20) PutByte(out, buf[i]);
      }
      std::string_view replacement = EntryReplacement(best);
      PutBytes(out, replacement.data(), replacement.size());
      trailPending = false;
      pos = bestEnd;
    } else {
      PutByte(out, c);
      trailPending = lead;
      pos = q + 1;
    }
  }
}

void ShowRemainingLines(int32_t remaining) {
  char text[16];
  std::string digits = std::to_string(remaining);
  size_t pad = digits.size() < 5 ? 5 - digits.size() : 0;
  std::memset(text, ' ', pad);
  std::memcpy(text + pad, digits.data(), digits.size());
  MoveCursor(67, 12);
  WriteText(std::string_view(text, pad + digits.size()));
}

namespace {

bool ReadDocument(void* context, char* buffer, size_t capacity, size_t& got) {
  return ReadDataBlock(*static_cast<DataFile*>(context), buffer, capacity, got) == 0;
}

void WriteOutputFile(void* context, const char* bytes, size_t count) {
  int error = WriteTextBytes(*static_cast<TextFile*>(context), std::string_view(bytes, count));
  if (error != 0) RuntimeError(error);
}

void ShowLineCountdown(void*, int32_t lineCount) { ShowRemainingLines(DocumentLineCount - lineCount); }

}  // namespace

void ConvertText(DataFile& input, TextFile& output) {
  ConvertSource source{ReadDocument, &input};
  ConvertSink sink{WriteOutputFile, &output};
  ConvertHooks hooks;
  hooks.lineRead = ShowLineCountdown;
  hooks.pollKeyboard = true;
  if (ConvertStream(source, sink, hooks) == ConvertResult::ReadError) {
    // The output keeps what was converted and the error line, under its
    // temporary name, and the program ends with a run-time error.
    ReportFileError(3, {}, output);
    CloseTextFile(output);
    RuntimeError(kErrDiskRead, "the document");
  }
}
