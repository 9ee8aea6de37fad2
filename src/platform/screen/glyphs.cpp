#include "platform/screen/glyphs.h"

#include "text/charset.h"

#include <initializer_list>

namespace {

// Single bytes 80h-9Fh and E0h-FFh while two-byte output is off.
constexpr char32_t kGraphic80[32] = {0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587,
                                     0x2588,                                                  // 80-87 lower blocks
                                     0x258F, 0x258E, 0x258D, 0x258C, 0x258B, 0x258A, 0x2589,  // 88-8E left blocks
                                     0x253C, 0x2534, 0x252C, 0x2524, 0x251C, 0x2594, 0x2500,
                                     0x2502,  // 8F-96
                                     0x2595, 0x250C, 0x2510, 0x2514, 0x2518, 0x256D, 0x256E,
                                     0x2570,   // 97-9E
                                     0x256F};  // 9F
constexpr char kGraphic80Ascii[33] = "____####||||###+++++~-||++++++++";
constexpr char32_t kGraphicE0[17] = {0x2550, 0x255E, 0x256A, 0x2561, 0x25E2, 0x25E3, 0x25E5, 0x25E4, 0x2660,
                                     0x2665, 0x2666, 0x2663, 0x25CF, 0x25CB, 0x2571, 0x2572, 0x2573};
constexpr char kGraphicE0Ascii[18] = "=+++/\\\\/SHDCOo/\\X";
// F1h-F7h are the small kanji 円年月日時分秒, which no one-column cell can hold.
constexpr char kKanjiStandIn[8] = "Yymdhms";

bool IsGraphicByte(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

void AppendGraphic(std::string& out, uint8_t b, AmbiguousWidth aw) {
  bool narrow = aw == AmbiguousWidth::Narrow;
  if (b <= 0x9F) {
    if (narrow) {
      AppendUtf8(out, kGraphic80[b - 0x80]);
    } else {
      out += kGraphic80Ascii[b - 0x80];
    }
  } else if (b <= 0xF0) {
    if (narrow) {
      AppendUtf8(out, kGraphicE0[b - 0xE0]);
    } else {
      out += kGraphicE0Ascii[b - 0xE0];
    }
  } else if (b <= 0xF7) {
    out += kKanjiStandIn[b - 0xF1];
  } else {
    out += ' ';
  }
}

// Control codes 00h-1Fh and 7Fh: one column each.
void AppendControl(std::string& out, uint8_t b, AmbiguousWidth aw) {
  if (b == 0) {
    out += ' ';
  } else if (b <= 0x1B) {
    AppendUtf8(out, 0x2400 + b);
  } else if (b <= 0x1F) {
    static constexpr char32_t kArrows[4] = {0x2192, 0x2190, 0x2191, 0x2193};
    static constexpr char kArrowAscii[5] = "><^v";
    if (aw == AmbiguousWidth::Narrow) {
      AppendUtf8(out, kArrows[b - 0x1C]);
    } else {
      out += kArrowAscii[b - 0x1C];
    }
  } else {
    AppendUtf8(out, 0x2421);  // DEL
  }
}

// The PC-98 half-width rows 85h and 86h (JIS rows 9 to 11): the 256
// single-byte glyphs again, as two-byte codes. Returns the single byte whose
// glyph the code shows, or 0 for a blank.
uint8_t SingleOfHalfWidthRow(uint16_t code) {
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  unsigned index;  // 0-93 within the JIS row
  unsigned row;    // 9, 10 or 11
  if (trail >= 0x9F) {
    row = (lead - 0x81) * 2 + 2;
    index = trail - 0x9F;
  } else {
    row = (lead - 0x81) * 2 + 1;
    index = trail - (trail >= 0x80 ? 0x41 : 0x40);
  }
  if (row == 9) return static_cast<uint8_t>(0x21 + index);                 // ASCII
  if (row == 10) return static_cast<uint8_t>(0xA1 + index);                // katakana, graphics
  if (row == 11 && index < 32) return static_cast<uint8_t>(0x80 + index);  // graphics
  return 0;
}

bool IsRuledLine(uint16_t code) { return code >= 0x86A2 && code <= 0x86ED; }
bool IsHalfWidthRow(uint16_t code) { return code >= 0x8540 && code <= 0x869E; }

// A box-drawing piece drawn as two one-column pieces: an arm that points out
// of the cell sideways continues into the cell's other half.
void SplitBoxPiece(char32_t cp, std::string& left, std::string& right) {
  // The pieces U+250C-U+254B, four at a time by their horizontal arms; the
  // horizontal and vertical lines and dashes U+2500-U+250B come first.
  auto has = [cp](std::initializer_list<char32_t> list) {
    for (char32_t c : list) {
      if (c == cp) return true;
    }
    return false;
  };
  bool vertical = has({0x2502, 0x2503, 0x2506, 0x2507, 0x250A, 0x250B});
  bool heavyVertical = has({0x2503, 0x2507, 0x250B});
  bool leftArm =
      cp <= 0x250B ? !vertical : (cp >= 0x2510 && cp <= 0x2513) || (cp >= 0x2518 && cp <= 0x251B) || cp >= 0x2524;
  bool rightArm = cp <= 0x250B ? !vertical
                               : !((cp >= 0x2510 && cp <= 0x2513) || (cp >= 0x2518 && cp <= 0x251B) ||
                                   (cp >= 0x2524 && cp <= 0x252B));
  bool heavyLeft = has({0x2501, 0x2505, 0x2509, 0x2511, 0x2513, 0x2519, 0x251B, 0x2525, 0x2529,
                        0x252A, 0x252B, 0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539,
                        0x253B, 0x253D, 0x253F, 0x2543, 0x2545, 0x2547, 0x2548, 0x2549, 0x254B});
  bool heavyRight = has({0x2501, 0x2505, 0x2509, 0x250D, 0x250F, 0x2515, 0x2517, 0x251D, 0x2521,
                         0x2522, 0x2523, 0x252E, 0x252F, 0x2532, 0x2533, 0x2536, 0x2537, 0x253A,
                         0x253B, 0x253E, 0x253F, 0x2544, 0x2546, 0x2547, 0x2548, 0x254A, 0x254B});
  left.clear();
  right.clear();
  if (!leftArm && !rightArm) {
    // A vertical line: the light one stands at the left of its cell and the
    // heavy one at the right, so that frames drawn light on the left and
    // heavy on the right close into boxes.
    if (heavyVertical) {
      left = " ";
      AppendUtf8(right, cp);
    } else {
      AppendUtf8(left, cp);
      right = " ";
    }
  } else if (leftArm && rightArm && cp <= 0x250B) {
    AppendUtf8(left, cp);
    AppendUtf8(right, cp);
  } else if (rightArm) {
    AppendUtf8(left, cp);
    AppendUtf8(right, heavyRight ? 0x2501 : 0x2500);
  } else {
    AppendUtf8(left, heavyLeft ? 0x2501 : 0x2500);
    AppendUtf8(right, cp);
  }
}

}  // namespace

void AppendSingleGlyph(std::string& out, uint8_t code, bool graphic, AmbiguousWidth aw) {
  if (code < 0x20 || code == 0x7F) {
    AppendControl(out, code, aw);
  } else if (code < 0x7F) {
    out += static_cast<char>(code);
  } else if (code >= 0xA1 && code <= 0xDF) {
    AppendUtf8(out, 0xFF61 + (code - 0xA1));
  } else if (code == 0xA0) {
    out += ' ';
  } else if (graphic || IsGraphicByte(code)) {
    AppendGraphic(out, code, aw);
  } else {
    out += '?';
  }
}

WideGlyph GlyphOfWideCell(uint16_t code, AmbiguousWidth aw) {
  WideGlyph g{WideDraw::Pair, {}, {}};
  if (IsRuledLine(code)) {
    char32_t cp = 0x2500 + (code - 0x86A2);
    if (aw == AmbiguousWidth::Narrow) {
      SplitBoxPiece(cp, g.left, g.right);
    } else {
      g.draw = WideDraw::Robust;
      AppendUtf8(g.left, cp);
    }
    return g;
  }
  if (IsHalfWidthRow(code)) {
    uint8_t single = SingleOfHalfWidthRow(code);
    if (single) {
      AppendSingleGlyph(g.left, single, true, aw);
    } else {
      g.left = " ";
    }
    g.right = " ";
    return g;
  }
  if ((code >> 8) == 0x85 || (code >> 8) == 0x86) {
    g.left = " ";
    g.right = " ";
    return g;
  }
  char32_t cp = UnicodeOfCp932(code);
  if (cp == 0) {
    g.draw = WideDraw::Natural;
    AppendUtf8(g.left, 0x3013);  // 〓, the customary mark for a character that cannot be shown
    return g;
  }
  if (WidthOfCp932(code) == 2) {
    g.draw = WideDraw::Natural;
    AppendUtf8(g.left, cp);
    return g;
  }
  // East Asian Ambiguous: one column in most terminals, two in some.
  if (aw == AmbiguousWidth::Narrow) {
    AppendUtf8(g.left, cp);
    g.right = " ";
  } else {
    g.draw = WideDraw::Robust;
    AppendUtf8(g.left, cp);
  }
  return g;
}

std::string Utf8OfWideCode(uint16_t code) {
  std::string s;
  if (IsRuledLine(code)) {
    AppendUtf8(s, 0x2500 + (code - 0x86A2));
  } else if (IsHalfWidthRow(code)) {
    uint8_t single = SingleOfHalfWidthRow(code);
    s = single ? Utf8OfSingleCode(single, true) : " ";
  } else if ((code >> 8) == 0x85 || (code >> 8) == 0x86) {
    s = " ";
  } else {
    char32_t cp = UnicodeOfCp932(code);
    AppendUtf8(s, cp ? cp : 0x3013);
  }
  return s;
}

std::string Utf8OfSingleCode(uint8_t code, bool graphic) {
  std::string s;
  AppendSingleGlyph(s, code, graphic, AmbiguousWidth::Narrow);
  return s;
}
