// Conversion of a large input on several threads.
//
// The input is cut into pieces at points where every conversion, whatever
// came before, stands at the top level with no character half dealt with
// and has read nothing beyond: the point p follows two adjacent bytes that
// are no control bytes, that stand next to each other in no key, and the
// second of which is no lead byte and begins no key. A match attempt that
// reaches the second byte has matched the first one and fails on it; none
// can begin at it; so nothing before p reads past it, and the top level
// comes to p itself. Each piece is then converted alone, and the pieces'
// outputs, put together in order, are the bytes of one conversion of the
// whole input.
//
// With the keyboard polled (the program's own run), the countdown moves on
// after each piece and the keyboard is looked at between pieces; ESC stops
// at the beginning of a piece, which is where a conversion one byte at a
// time could have stopped too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/engine.h"

// Converts the whole source into the sink with the dictionary in EntryList.
// Every byte is in the sink when it returns. A large input is converted on
// several threads; the bytes are the same as those of ConvertStreamSerial.
ConvertResult ConvertStream(const ConvertSource& source, const ConvertSink& sink, const ConvertHooks& hooks);

// Where the pieces may be cut, for the dictionary in EntryList; built with
// the engine's index and given back with it.
void BuildCutTable();
// True when the input may be cut in front of data[p] (2 <= p <= size).
bool MayCutAt(const uint8_t* data, size_t p);

// Tests: the number of threads (1: always one thread; 0: as many as the
// machine has, at most 8, or KUDEL_THREADS), the bytes read at a time and
// the size from which an input is cut at all.
void SetParallelConversion(unsigned threads, size_t windowBytes, size_t minimumBytes);
void ResetParallelConversion();
