#include "convert/scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "convert/prefilter.h"
#include "convert/walk.h"
#include "text/text.h"

namespace {

void FlushOutput(OutputBuffer& out) {
  if (out.used) out.sink->write(out.sink->context, out.data.data(), out.used);
  out.used = 0;
}

void PutBytes(OutputBuffer& out, const void* bytes, size_t count) {
  if (count > out.data.size() - out.used && out.grows) {
    out.data.resize(std::max(out.data.size() * 2, out.used + count));
  } else if (count > out.data.size() - out.used) {
    FlushOutput(out);
    if (count > out.data.size()) {
      out.sink->write(out.sink->context, static_cast<const char*>(bytes), count);
      return;
    }
  }
  std::memcpy(out.data.data() + out.used, bytes, count);
  out.used += count;
}

// A replacement from the index's texts (its length, then its bytes; the
// texts end in padding, so that a short one is copied 32 bytes at once).
inline void PutText(OutputBuffer& out, const uint8_t* text) {
  size_t count = text[0];
  if (count < kTextPadding && out.data.size() - out.used >= kTextPadding) {
    std::memcpy(out.data.data() + out.used, text + 1, kTextPadding);
    out.used += count;
    return;
  }
  PutBytes(out, text + 1, count);
}

// The same from a slot of a table, which holds kBytes bytes behind the length.
template <size_t kBytes>
inline void PutInlineText(OutputBuffer& out, const uint8_t* text) {
  size_t count = text[0];
  if (out.data.size() - out.used >= kBytes) {
    std::memcpy(out.data.data() + out.used, text + 1, kBytes);
    out.used += count;
    return;
  }
  PutBytes(out, text + 1, count);
}

enum class Fill { More, End, Error };

// Reads more input behind bytes[end), keeping bytes[keep, end), which move
// to the front of the storage.
Fill ReadMore(InputBuffer& in, size_t keep) {
  if (keep > 0) {
    in.before = in.storage[keep - 1];
    std::memmove(in.storage.data(), in.storage.data() + keep, in.end - keep);
    in.end -= keep;
    in.base += keep;
  }
  if (in.atEnd) return Fill::End;
  if (in.end == in.storage.size()) in.storage.resize(in.storage.size() * 2);
  in.bytes = in.storage.data();
  size_t got = 0;
  if (!in.source->read(in.source->context, reinterpret_cast<char*>(in.storage.data()) + in.end,
                       in.storage.size() - in.end, got)) {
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

// The scan of the whole input. With hooks (kHooks), every CR taken for the
// first time is counted, every replacement is told to the fired hook, and
// with a keyboard every top-level byte polls it.
template <bool kHooks>
ConvertResult Scan(const MatchIndex& index, InputBuffer& in, OutputBuffer& out, const ConvertHooks& hooks) {
  const uint32_t* root = index.root;
  const uint8_t* pairs = index.pairs.data();
  const uint8_t* buf = in.bytes;
  size_t end = in.end;
  size_t pos = 0;
  size_t copyFrom = 0;  // buf[copyFrom, pos) is to be copied to the output unchanged
  uint64_t high = 0;    // input bytes before this have been taken already
  int32_t lineCount = 0;
  bool trailPending = false;

  auto flushCopy = [&](size_t upTo) {
    if (upTo > copyFrom) PutBytes(out, buf + copyFrom, upTo - copyFrom);
    copyFrom = upTo;
  };
  // More input, keeping the bytes from keep on; false at the end.
  // The characters of the last 64 bytes looked at (see below).
  size_t blockAt = SIZE_MAX;
  uint64_t blockStarts = 0;
  uint64_t blockLeads = 0;
  uint64_t blockAttention = 0;
  uint64_t blockTwice = 0;
  uint64_t blockCrs = 0;
  auto more = [&](size_t keep) {
    blockAt = SIZE_MAX;
    if (in.atEnd) return false;  // nothing moves: the bytes may be the caller's
    flushCopy(keep);
    Fill f = ReadMore(in, keep);
    buf = in.bytes;
    pos -= keep;
    copyFrom -= keep;
    end = in.end;
    return f == Fill::More;
  };
  // The count is handed on when the keyboard is next looked at (and at the
  // end), not at every CR: nothing can see it in between.
  bool countChanged = false;
  auto countLine = [&]() {
    ++lineCount;
    countChanged = true;
  };
  auto showCount = [&]() {
    if (countChanged && hooks.lineRead) hooks.lineRead(hooks.context, lineCount);
    countChanged = false;
  };
  const ConvertKeyboard* keyboard = hooks.keyboard;
  auto poll = [&]() {
    if (countChanged && keyboard->nextLooks()) showCount();
    return keyboard->poll();
  };
  auto countLines = [&](size_t from, size_t to) {
    uint64_t start = std::max<uint64_t>(high, in.base + from);
    for (uint64_t a = start; a < in.base + to; ++a) {
      if (EndsLine(buf, a - in.base, in.before)) countLine();
    }
    high = std::max<uint64_t>(high, in.base + to);
  };
  auto finish = [&](ConvertResult result) {
    if constexpr (kHooks) showCount();
    FlushOutput(out);
    return in.failed ? ConvertResult::ReadError : result;
  };
  // A replacement of buf[at, to).
  auto report = [&](size_t at, size_t to, const DictionaryEntry* entry) {
    if (hooks.fired) hooks.fired(hooks.firedContext, in.base + at, in.base + to, entry);
  };
  // ESC with buf[at] in hand: it and the rest are not written.
  auto stopAt = [&](size_t at) {
    flushCopy(at);
    std::string_view closing = StopLines(hooks.stopLineEnd);
    PutBytes(out, closing.data(), closing.size());
    return finish(ConvertResult::Stopped);
  };

  const uint8_t* charLength = index.charLength;
  const uint8_t* texts = index.texts.data();
  const uint8_t* quiet = index.quiet.data();
  // Without hooks, the blocks of 64 bytes: those in which no character needs
  // a closer look are passed over at once, and in the others the characters
  // that do are taken in turn, each with its match attempt, in one loop over
  // the block's bits. A match that ends at the beginning of one of the
  // block's characters goes on with the characters behind it; one that
  // ends elsewhere, and every attempt near the end of the bytes in hand or
  // that needs more of them, leaves the loop: false, with pos at the byte
  // where the scan goes on (the attempt at it is still to be made where it
  // needs more bytes).
  // The match attempt at buf[p] (p + 6 < end) as the general path below
  // makes it without hooks: where the scan goes on, or SIZE_MAX where the
  // walk needs more bytes than are in hand.
  auto attemptInBlock = [&](size_t p) -> size_t {
    uint8_t c = buf[p];
    if (c < 0x20) return p + 1;
    bool lead = IsLeadByte(c);
    size_t passed = p + (lead ? 2 : 1);  // the character copied as it is
    if (root[c] == kNoNode) return passed;
    if (buf[p + 1] >= 0x20) {
      uint8_t pair = pairs[(static_cast<unsigned>(c) << 8) | buf[p + 1]];
      if (pair == kPairNoMatch) return passed;
      if (pair == kPairSingleMatch) {
        flushCopy(p);
        PutText(out, EndText(index, root[c]));
        return copyFrom = p + 1;
      }
    }
    Walk walk;
    if (buf[p + 1] >= 0x20 && buf[p + 2] >= 0x20 && buf[p + 3] >= 0x20) {
      uint32_t four = (static_cast<uint32_t>(c) << 24) | (static_cast<uint32_t>(buf[p + 1]) << 16) |
                      (static_cast<uint32_t>(buf[p + 2]) << 8) | buf[p + 3];
      uint32_t inMemory = FourInMemory(four);
      const MatchIndex::Beginning* beginning = MayBeginKey(index, inMemory) ? FindBeginning(index, inMemory) : nullptr;
      if (!beginning) {
        if (const MatchIndex::ThreeByteKey* three = FindThreeByteKey(index, four >> 8)) {
          flushCopy(p);
          if (three->inlineText[0] != 0xFF) {
            PutInlineText<MatchIndex::kThreeInlineText>(out, three->inlineText);
          } else {
            PutText(out, texts + three->text);
          }
          return copyFrom = p + 3;
        }
        size_t keyEnd = p + 2;
        const uint8_t* text = PairText(index, four >> 16);
        if (!text && (text = EndText(index, root[c])) != nullptr) keyEnd = p + 1;
        if (!text) return passed;
        flushCopy(p);
        PutText(out, text);
        return copyFrom = keyEnd;
      }
      walk = WalkFromBeginning(index, *beginning, buf, p, end, in.atEnd);
    } else {
      walk = WalkTrie(index, buf, p, end, in.atEnd);
    }
    if (walk.end == WalkEnd::NeedMore) return SIZE_MAX;
    if (walk.end == WalkEnd::NoMatch) {
      if (!lead) return p + 1;
      if (buf[p + 1] >= 0x20) return p + 2;
      // The character's second byte is the first after the control bytes
      // behind it (the general path takes them).
      trailPending = true;
      return p + 1;
    }
    flushCopy(p);
    for (size_t i = p + 1; i < walk.bestEnd; ++i) {
      if (buf[i] < 0x20) PutBytes(out, buf + i, 1);
    }
    PutText(out, walk.text);
    return copyFrom = walk.bestEnd;
  };
  // Without hooks, the blocks of 64 bytes: those in which no character needs
  // a closer look are passed over at once, and in the others the characters
  // that do are taken in turn, each with its match attempt, in one loop over
  // the block's bits. After a match that ends at the beginning of one of
  // the block's characters the loop goes on with those behind it; one that
  // ends elsewhere is followed by a look at the block from there. It returns
  // near the end of the bytes in hand, or with pos at an attempt that needs
  // more of them (which the general path makes).
  auto scanBlocks = [&]() {
    while (pos + kBlockReach <= end) {
      BlockView view;
      pos = PassQuietBlocks(index, buf, pos, end, in.before, view);
      if (pos + kBlockReach > end) return;
      // The slots of the four-byte beginnings that the characters to be
      // looked at will ask for, on their way into the cache (with a large
      // dictionary they are rarely there).
      if (index.prefetchBeginnings) {
        for (uint64_t m = view.attention; m; m &= m - 1) PrefetchBeginning(index, buf + pos + LowestBit(m));
      }
      const size_t at = pos;
      // A character that begins at bit 63 ends with the next block's first byte.
      pos = at + 64 + ((view.starts & view.leads) >> 63);
      for (uint64_t attention = view.attention; attention;) {
        size_t p = at + static_cast<size_t>(LowestBit(attention));
        size_t q = attemptInBlock(p);
        if (q == SIZE_MAX) {
          pos = p;
          return;
        }
        if (q - at >= 64 || !((view.starts >> (q - at)) & 1)) {
          pos = q;
          if (trailPending) return;
          break;
        }
        attention &= ~uint64_t{0} << (q - at);
      }
    }
  };
  for (;;) {
    if constexpr (!kHooks) {
      if (!trailPending) scanBlocks();
    }
    // The bytes that only go to the output as they are, 64 at a look: the
    // characters are found from the lead bytes, and only the characters
    // whose first byte has keys are looked at more closely.
    if (kHooks && !trailPending && keyboard) {
      size_t escAt = SIZE_MAX;
      while (pos + kBlockReach <= end) {
        // The block's characters, found again only where pos is not the
        // beginning of one of the characters found before.
        if (!(pos >= blockAt && pos < blockAt + 64 && ((blockStarts >> (pos - blockAt)) & 1))) {
          BlockView view;
          ViewPolledBlock(index, buf + pos, (pos > 0 ? buf[pos - 1] : in.before) == '\r', view);
          // The slots of the four-byte beginnings that the characters to be
          // looked at will ask for, on their way into the cache (with a large
          // dictionary they are rarely there).
          if (index.prefetchBeginnings) {
            for (uint64_t m = view.attention; m; m &= m - 1) PrefetchBeginning(index, buf + pos + LowestBit(m));
          }
          blockAt = pos;
          blockCrs = view.crs;
          blockStarts = view.starts;
          blockLeads = view.leads;
          blockAttention = view.attention;
          blockTwice = view.twice;
        }
        uint64_t starts = blockStarts & (~uint64_t{0} << (pos - blockAt));
        uint64_t leads = blockLeads;
        uint64_t twice = blockTwice;
        uint64_t attention = blockAttention & starts;
        size_t stop = attention ? static_cast<size_t>(LowestBit(attention)) : 64;
        // A character that begins at bit 63 ends with the next block's first byte.
        bool straddles = stop == 64 && ((starts & leads) >> 63);
        if constexpr (kHooks) {
          // One poll for each byte dealt with at the top level: the first
          // byte of each character, and the second byte after a lead byte
          // with keys.
          uint64_t below = stop == 64 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1;
          uint64_t polled = (starts | ((starts & twice) << 1)) & below;
          bool lastTwice = straddles && (twice >> 63);
          // The CRs among them that are taken for the first time: each is
          // counted before its poll.
          uint64_t firstNew = high > in.base + blockAt ? high - (in.base + blockAt) : 0;
          uint64_t crs = firstNew >= 64 ? 0 : blockCrs & starts & below & (~uint64_t{0} << firstNew);
          if (keyboard->skipQuiet(static_cast<int>(CountBits(polled)) + (lastTwice ? 1 : 0))) {
            if (crs) {
              lineCount += static_cast<int32_t>(CountBits(crs));
              countChanged = true;
            }
          } else {
            for (uint64_t m = polled; m; m &= m - 1) {
              if (crs & m & (~m + 1)) countLine();
              if (poll() == 0x1B) {
                escAt = blockAt + static_cast<size_t>(LowestBit(m));
                break;
              }
            }
            if (escAt == SIZE_MAX && lastTwice && poll() == 0x1B) escAt = blockAt + 64;
            if (escAt != SIZE_MAX) break;
          }
        }
        pos = blockAt + stop + (straddles ? 1 : 0);
        if (stop < 64) break;
      }
      if (escAt != SIZE_MAX) return stopAt(escAt);
    }
    // Near the end of the bytes in hand, two bytes at a look.
    if (pos + kBlockReach > end) {
      if constexpr (kHooks) {
        if (keyboard) {
          size_t escAt = SIZE_MAX;
          const uint16_t* rowOf = index.rowOfPolled;
          while (!trailPending && pos + 1 < end) {
            uint8_t c = buf[pos];
            if (quiet[(static_cast<unsigned>(rowOf[c]) << 8) | buf[pos + 1]] != 1) break;
            if (EndsLine(buf, pos, in.before) && in.base + pos >= high) countLine();
            if (poll() == 0x1B) {
              escAt = pos;
              break;
            }
            if (index.twoPolls[c] && poll() == 0x1B) {
              escAt = pos + 1;
              break;
            }
            pos += charLength[c];
          }
          if (escAt != SIZE_MAX) return stopAt(escAt);
        }
      } else {
        if (!trailPending) {
          const uint16_t* rowOf = index.rowOf;
          while (pos + 1 < end) {
            uint8_t c = buf[pos];
            if (quiet[(static_cast<unsigned>(rowOf[c]) << 8) | buf[pos + 1]] != 1) break;
            pos += charLength[c];
          }
        }
      }
    }
    if (pos == end && !more(pos)) {
      flushCopy(pos);
      return finish(ConvertResult::Complete);
    }
    uint8_t c = buf[pos];
    if constexpr (kHooks) {
      if (EndsLine(buf, pos, in.before) && in.base + pos >= high) countLine();
      if (keyboard && poll() == 0x1B) return stopAt(pos);
    }
    if (c < 0x20) {
      ++pos;
      continue;
    }
    if (trailPending) {
      trailPending = false;
      ++pos;
      continue;
    }
    bool lead = IsLeadByte(c);
    if (root[c] == kNoNode) {
      ++pos;
      if (lead) {
        // The second byte of the character, whatever it is.
        if (pos == end && !more(pos)) {
          flushCopy(pos);
          return finish(ConvertResult::Complete);
        }
        if constexpr (kHooks) {
          if (EndsLine(buf, pos, in.before) && in.base + pos >= high) countLine();
        }
        ++pos;
      }
      continue;
    }
    // A match attempt at c. Most are settled by the byte after it.
    if (pos + 1 < end && buf[pos + 1] >= 0x20) {
      uint8_t pair = pairs[(static_cast<unsigned>(c) << 8) | buf[pos + 1]];
      if (pair == kPairNoMatch) {
        if constexpr (kHooks) {
          trailPending = lead;
          ++pos;
        } else {
          pos += lead ? 2 : 1;  // the second byte is copied as it is
        }
        continue;
      }
      if (pair == kPairSingleMatch) {
        flushCopy(pos);
        const uint8_t* text = EndText(index, root[c]);
        if constexpr (kHooks) report(pos, pos + 1, EntryOfText(index, text));
        PutText(out, text);
        copyFrom = ++pos;
        trailPending = false;
        continue;
      }
    }
    // Most walks end by the fourth byte: unless the filter says that the
    // four bytes may begin a key, the longest key of at most three bytes
    // wins. Where one of four bytes or more begins with them, the walk
    // starts from their unit.
    Walk walk;
    bool walked = false;
    if (pos + 1 < end && buf[pos + 1] >= 0x20 && pos + 3 < end && buf[pos + 2] >= 0x20 && buf[pos + 3] >= 0x20) {
      uint32_t four = (static_cast<uint32_t>(c) << 24) | (static_cast<uint32_t>(buf[pos + 1]) << 16) |
                      (static_cast<uint32_t>(buf[pos + 2]) << 8) | buf[pos + 3];
      uint32_t inMemory = FourInMemory(four);
      const MatchIndex::Beginning* beginning = MayBeginKey(index, inMemory) ? FindBeginning(index, inMemory) : nullptr;
      if (beginning) {
        walk = WalkFromBeginning(index, *beginning, buf, pos, end, in.atEnd);
        walked = walk.end != WalkEnd::NeedMore;
      } else {
        // The replacement, and (for the hooks) the entry.
        const uint8_t* text = nullptr;
        bool threeInlined = false;
        const DictionaryEntry* best = nullptr;
        size_t bestEnd = 0;
        if (const MatchIndex::ThreeByteKey* three = FindThreeByteKey(index, four >> 8)) {
          threeInlined = three->inlineText[0] != 0xFF;
          text = threeInlined ? three->inlineText : texts + three->text;
          best = three->entry;
          bestEnd = pos + 3;
        } else if ((text = PairText(index, four >> 16)) != nullptr) {  // a key of the two bytes
          if constexpr (kHooks) best = EntryOfText(index, text);
          bestEnd = pos + 2;
        } else if ((text = EndText(index, root[c])) != nullptr) {
          if constexpr (kHooks) best = EntryOfText(index, text);
          bestEnd = pos + 1;
        }
        if (text) {
          flushCopy(pos);
          if constexpr (kHooks) report(pos, bestEnd, best);
          if (threeInlined) {
            PutInlineText<MatchIndex::kThreeInlineText>(out, text);
          } else {
            PutText(out, text);
          }
          pos = copyFrom = bestEnd;
          trailPending = false;
        } else if constexpr (kHooks) {
          trailPending = lead;
          ++pos;
        } else {
          pos += lead ? 2 : 1;
        }
        continue;
      }
    }
    while (!walked) {
      walk = WalkTrie(index, buf, pos, end, in.atEnd);
      if (walk.end != WalkEnd::NeedMore) break;
      if (!more(pos)) {
        if (in.failed) {
          flushCopy(pos);
          return finish(ConvertResult::ReadError);
        }
      }
    }
    if constexpr (kHooks) countLines(pos + 1, walk.extent);
    if (walk.end == WalkEnd::Match) {
      flushCopy(pos);
      for (size_t i = pos + 1; i < walk.bestEnd; ++i) {
        if (buf[i] < 0x20) PutBytes(out, buf + i, 1);
      }
      if constexpr (kHooks) report(pos, walk.bestEnd, EntryOfText(index, walk.text));
      PutText(out, walk.text);
      pos = copyFrom = walk.bestEnd;
      trailPending = false;
    } else {
      trailPending = lead;
      ++pos;
      if constexpr (!kHooks) {
        if (lead && pos < end && buf[pos] >= 0x20) {
          trailPending = false;  // the second byte is copied as it is
          ++pos;
        }
      }
    }
  }
}

}  // namespace

void ReadFirstBytes(InputBuffer& in) { ReadMore(in, 0); }

ConvertResult ScanInput(const MatchIndex& index, InputBuffer& in, OutputBuffer& out, const ConvertHooks& hooks) {
  bool hooked = hooks.lineRead || hooks.keyboard || hooks.fired;
  return hooked ? Scan<true>(index, in, out, hooks) : Scan<false>(index, in, out, hooks);
}
