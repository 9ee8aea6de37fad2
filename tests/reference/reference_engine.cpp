/*
 * Replaces dictionary keys in a text in two ways: with a plain matcher over a byte queue, and with
 * ConvertStream fed from memory. The matcher takes returned bytes before fresh input, and a failed
 * attempt puts its bytes back so that the next candidate, or the next round, reads them again. It
 * looks up its candidates in the global EntryList, which must be filled beforehand. The other way
 * wraps the input, an output string and the keyboard functions in the callbacks that ConvertStream
 * takes.
 */
#include "reference_engine.h"

#include <algorithm>
#include <deque>

#include "convert/dictionary.h"
#include "convert/engine.h"
#include "convert/parallel.h"
#include "platform/keys/keyboard.h"
#include "text/charset.h"
#include "text/text.h"

namespace {

struct ReferenceState {
  std::string_view input;
  size_t next = 0;
  std::deque<uint8_t> lookahead;
  int32_t lineCount = 0;
  void (*lineRead)(void*, int32_t) = nullptr;
  void* context = nullptr;
  std::string output;
};

// Lines are counted only as bytes leave the input, so a line end that is given back and read again
// counts once. CR LF counts at its CR: "\n\r\r\n" makes three lines.
bool NextByte(ReferenceState& s, uint8_t& b) {
  if (!s.lookahead.empty()) {
    b = s.lookahead.front();
    s.lookahead.pop_front();
    return true;
  }
  if (s.next == s.input.size()) return false;
  b = static_cast<uint8_t>(s.input[s.next++]);
  // A line end: a CR, or an LF that follows no CR.
  bool afterCr = s.next >= 2 && s.input[s.next - 2] == '\r';
  if (b == 0x0D || (b == 0x0A && !afterCr)) {
    ++s.lineCount;
    if (s.lineRead) s.lineRead(s.context, s.lineCount);
  }
  return true;
}

void Write(ReferenceState& s, uint8_t b) { s.output += static_cast<char>(b); }
void Write(ReferenceState& s, std::string_view bytes) { s.output += bytes; }

// Every held byte but the first goes back in front of the queue, in order.
void GiveBack(ReferenceState& s, const std::string& held) {
  // The caller still has held[0] as c. Pushing from the back keeps the order: held "ABC" leaves B
  // and then C at the front.
  for (size_t i = held.size(); i-- > 1;) s.lookahead.push_front(static_cast<uint8_t>(held[i]));
}

}  // namespace

Buckets BucketsOfList() {
  Buckets buckets;
  for (const DictionaryEntry* e = EntryList; e; e = e->Next) {
    if (e->KeyLength == 0) continue;  // an empty key belongs to no bucket
    auto b = static_cast<uint8_t>(EntryKey(e)[0]);
    // Entries with other first bytes may lie between first and last, so a walk along Next must
    // still compare the first byte.
    if (!buckets.first[b]) buckets.first[b] = e;
    buckets.last[b] = e;
  }
  return buckets;
}

ReferenceResult ConvertReference(std::string_view input, void (*lineRead)(void*, int32_t), void* context) {
  const Buckets buckets = BucketsOfList();
  ReferenceState s;
  s.input = input;
  s.lineRead = lineRead;
  s.context = context;
  ReferenceResult result;
  bool trailPending = false;
  for (;;) {
    uint8_t c;
    if (!NextByte(s, c)) break;
    // The poll follows the read, so the byte just taken is dropped on ESC: in a text of plain x,
    // ESC at the 1000th poll leaves 999 of them written.
    if (PollKey() == 27) {
      Write(s, " \r\n");
      Write(s, "#ERROR9:変換処理中止"_sj);
      Write(s, "\r\n");
      result.stopped = true;
      break;
    }
    // Controls leave trailPending as it is, so the second half of a two-byte character is still
    // copied unmatched when a control comes before it.
    if (IsControlChar(c)) {
      Write(s, c);
      continue;
    }
    if (trailPending) {
      Write(s, c);
      trailPending = false;
      continue;
    }
    if (IsLeadByte(c)) trailPending = true;
    if (!buckets.first[c]) {
      Write(s, c);
      if (trailPending) {
        uint8_t d;
        if (!NextByte(s, d)) break;
        trailPending = false;
        Write(s, d);
      }
      continue;
    }
    // The match attempt at c.
    const DictionaryEntry* candidate = buckets.first[c];
    const DictionaryEntry* last = buckets.last[c];
    std::string heldControls;
    for (;;) {
      std::string held(1, static_cast<char>(c));
      std::string nonControl(1, static_cast<char>(c));  // the non-control bytes of held
      size_t p = 1;
      // The 255 stands until a second byte is read. If the text ends right after c, a longer next
      // key therefore normally compares lower, and the search goes on to a one-byte key.
      uint8_t secondByte = 255;
      bool full = false;
      bool inputEnded = false;
      for (;;) {
        std::string_view key = EntryKey(candidate);
        // Only the newest byte is compared, as the earlier ones already fitted this candidate.
        // Controls are left out of p and of the comparison.
        if (key.size() >= p && key[p - 1] == nonControl[p - 1]) {
          if (key.size() == p) {
            full = true;
            break;
          }
          uint8_t b;
          if (!NextByte(s, b)) {
            inputEnded = true;
            break;
          }
          while (IsControlChar(b)) {
            held += static_cast<char>(b);
            heldControls += static_cast<char>(b);
            if (!NextByte(s, b)) {
              inputEnded = true;
              break;
            }
          }
          if (inputEnded) break;
          held += static_cast<char>(b);
          nonControl += static_cast<char>(b);
          ++p;
          if (p == 2) secondByte = b;
          continue;
        }
        break;
      }
      if (full) {
        // Controls met inside the match come out before the replacement: key AB over A, control, B
        // gives the control and then the replacement.
        Write(s, heldControls);
        Write(s, EntryReplacement(candidate));
        trailPending = false;
        break;
      }
      // Mismatch (the end of the input counts as one): the next candidate,
      // which takes the held bytes again, or no match.
      const DictionaryEntry* next = candidate == last ? nullptr : candidate->Next;
      // This relies on second bytes running from high to low within a bucket. With text "AM" and
      // next key "AB", B is below M, so the longer keys are given up and only a later one-byte key
      // is tried.
      if (next && next->KeyLength >= 2 && static_cast<uint8_t>(EntryKey(next)[1]) < secondByte) {
        const DictionaryEntry* single = nullptr;
        for (const DictionaryEntry* e = next;; e = e->Next) {
          if (e->KeyLength == 1) {
            single = e;
            break;
          }
          if (e == last) break;
        }
        next = single;
      }
      if (!next) {
        Write(s, c);
        // The second byte of a two-byte character is back in the queue and must be copied as it
        // is, not begin a match of its own.
        trailPending = IsLeadByte(c);
        GiveBack(s, held);
        break;
      }
      GiveBack(s, held);
      // The next candidate collects the returned controls again; kept here, they would be written
      // twice.
      heldControls.clear();
      candidate = next;
    }
  }
  result.output = std::move(s.output);
  return result;
}

namespace {

struct MemorySource {
  std::string_view input;
  size_t next = 0;
  size_t chunk = 0;
  size_t failAfter = SIZE_MAX;
};

bool ReadMemory(void* context, char* buffer, size_t capacity, size_t& got) {
  auto* m = static_cast<MemorySource*>(context);
  // Success with got at 0 means the end of the input. The failure is tested first, so a failAfter
  // equal to the input's size gives a read error instead of that end.
  if (m->next >= m->failAfter) return false;
  got = std::min({capacity, m->chunk, m->input.size() - m->next, m->failAfter - m->next});
  std::copy_n(m->input.data() + m->next, got, buffer);
  m->next += got;
  return true;
}

void WriteString(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

EngineRun ConvertWithEngine(std::string_view input, size_t chunk, void (*lineRead)(void*, int32_t), void* context,
                            size_t failAfter, bool pollKeyboard, bool neverWaits) {
  MemorySource memory{input, 0, chunk, failAfter};
  EngineRun run;
  ConvertSource source{ReadMemory, &memory, neverWaits};
  ConvertSink sink{WriteString, &run.output};
  ConvertHooks hooks;
  hooks.lineRead = lineRead;
  hooks.context = context;
  // The program's keyboard, as the conversion run gives it.
  static const ConvertKeyboard keyboard{PollKey, SkipQuietPolls, PollKeyLooks, PollKeySoon};
  hooks.keyboard = pollKeyboard ? &keyboard : nullptr;
  ConvertResult result = ConvertStream(source, sink, hooks);
  run.stopped = result == ConvertResult::Stopped;
  run.readError = result == ConvertResult::ReadError;
  return run;
}
