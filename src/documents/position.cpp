/*
 * Maps between records, which are screen lines, and the text lines they belong to. Records indexed
 * in chain order leave a sparse list of checkpoints, and both lookups pick one by binary search
 * and walk the chain from there. The page functions step from record to record and use those
 * lookups for the numbers on the status line. The index must be reset before another chain is
 * indexed, since its counters run on.
 */
#include "documents/position.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "ui/state.h"

namespace {

constexpr uint32_t kIndexEvery = 512;

struct Checkpoint {
  const LineRecord* record;
  int32_t line;
};

std::vector<Checkpoint> g_checkpoints;
uint32_t g_records = 0;
int32_t g_lines = 0;  // text lines begun so far

// The checkpoint at or before the record: records are cut from the arena in
// chain order, so their addresses rise along the chain.
const Checkpoint& CheckpointBefore(const LineRecord* record) {
  auto it = std::upper_bound(g_checkpoints.begin(), g_checkpoints.end(), record,
                             [](const LineRecord* r, const Checkpoint& c) { return r < c.record; });
  return it == g_checkpoints.begin() ? g_checkpoints.front() : *(it - 1);
}

}  // namespace

void ResetLineIndex() {
  g_checkpoints.clear();
  g_records = 0;
  g_lines = 0;
}

void IndexRecord(LineRecord* record) {
  if (!record->Continues) ++g_lines;
  // The line was counted just above, so g_lines - 1 is this record's own number, from 0.
  if (g_records % kIndexEvery == 0) g_checkpoints.push_back({record, g_lines - 1});
  ++g_records;
}

int32_t LineOfRecord(const LineRecord* record) {
  if (g_checkpoints.empty()) return 0;
  const Checkpoint& c = CheckpointBefore(record);
  const LineRecord* r = c.record;
  int32_t line = c.line;
  // Record 700 starts from the checkpoint at record 512 and takes 188 steps.
  while (r != record && r != LastLine) {
    r = r->Next;
    if (!r->Continues) ++line;
  }
  return std::min(line, StoredLineCount);
}

LineRecord* RecordOfLine(int32_t line) {
  if (line >= StoredLineCount) return EndMarkerLine;
  if (line <= 0 || g_checkpoints.empty()) return FirstLine;
  // The last checkpoint of an earlier line: the line's start follows it.
  auto it = std::lower_bound(g_checkpoints.begin(), g_checkpoints.end(), line,
                             [](const Checkpoint& c, int32_t l) { return c.line < l; });
  // A checkpoint of the same line may sit on a continuation, behind the line's start, so the walk
  // begins one checkpoint earlier.
  const LineRecord* r = (it == g_checkpoints.begin() ? it : it - 1)->record;
  int32_t at = LineOfRecord(r);
  while (r != EndMarkerLine && !(at == line && !r->Continues)) {
    r = r->Next;
    if (!r->Continues) ++at;
  }
  return const_cast<LineRecord*>(r);
}

LineRecord* LastPageStart() {
  LineRecord* start = EndMarkerLine;
  for (int i = 0; i < kPageRows - 1 && start != FirstLine; ++i) start = start->Prev;
  return start;
}

LineRecord* ClampPageStart(LineRecord* start) {
  LineRecord* last = LastPageStart();
  // Records are in chain order in memory.
  return std::less<const LineRecord*>()(last, start) ? last : start;
}

std::string PositionText(const LineRecord* start) {
  int32_t first = LineOfRecord(start);
  const LineRecord* end = start;
  for (int i = 1; i < kPageRows && end != LastLine; ++i) end = end->Next;
  int32_t last = LineOfRecord(end);
  // A page that reaches the end marker counts as 100 percent, and the marker's own line is taken
  // off the range.
  bool showsEnd = last >= StoredLineCount;
  if (showsEnd) last = StoredLineCount - 1;
  int32_t count = DocumentLineCount;
  std::string text;
  if (first >= StoredLineCount) {
    text = "EOF";
  } else {
    text = std::to_string(first + 1) + "-" + std::to_string(last + 1);
  }
  // For last = 1219 and count = 48213, 122000 / 48213 gives 2. The product is 64-bit so that long
  // documents don't overflow it.
  int percent = showsEnd || count <= 0 ? 100 : static_cast<int>(int64_t{last + 1} * 100 / count);
  return text + "/" + std::to_string(count) + " " + std::to_string(std::min(percent, 100)) + "%";
}
