#include "platform/dos/transcode.h"

#include <cerrno>
#include <cstdint>

#include "text/charset.h"

namespace {

constexpr std::string_view kGetaUtf8 = "\xE3\x80\x93";         // 〓
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// The characters that CP932 and JIS X 0208 map differently: the CP932 code
// point, and the JIS one.
constexpr struct {
  char32_t cp932;
  char32_t jis;
} kJisForms[] = {
    {0xFF5E, 0x301C},  // ～
    {0x2225, 0x2016},  // ∥
    {0xFF0D, 0x2212},  // －
    {0xFFE0, 0x00A2},  // ￠
    {0xFFE1, 0x00A3},  // ￡
    {0xFFE2, 0x00AC},  // ￢
};

const char* IconvName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::EucJp: return "EUC-JP-MS";
    case TextEncoding::Iso2022Jp: return "ISO-2022-JP";
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16Be: return "UTF-16BE";
    default: return nullptr;
  }
}

bool IsUtf16(TextEncoding e) { return e == TextEncoding::Utf16Le || e == TextEncoding::Utf16Be; }

// The code point of the well-formed UTF-8 sequence at s[i] and its length;
// length 0 when there is none.
char32_t DecodeAt(std::string_view s, size_t i, size_t& length) {
  length = 0;
  auto b = static_cast<uint8_t>(s[i]);
  size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  length = n;
  return cp;
}

// Runs iconv over in; true when all of it is taken. Otherwise err is
// EILSEQ or EINVAL and in is left at the byte where it stopped.
bool RunIconv(void* cd, std::string_view& in, std::string& out, int& err) {
  auto* handle = static_cast<iconv_t>(cd);
  for (;;) {
    size_t base = out.size();
    size_t room = in.size() * 4 + 16;
    out.resize(base + room);
    char* from = const_cast<char*>(in.data());
    size_t fromLeft = in.size();
    char* to = out.data() + base;
    size_t toLeft = room;
    size_t r = iconv(handle, in.empty() ? nullptr : &from, &fromLeft, &to, &toLeft);
    int e = errno;
    out.resize(base + (room - toLeft));
    in = std::string_view(from, fromLeft);
    if (r != static_cast<size_t>(-1)) return true;
    if (e == E2BIG) continue;
    err = e;
    return false;
  }
}

// Brings a stateful encoding (ISO-2022-JP) back to its first state.
void ResetShift(void* cd, std::string& out) {
  auto* handle = static_cast<iconv_t>(cd);
  char buffer[16];
  char* to = buffer;
  size_t left = sizeof buffer;
  iconv(handle, nullptr, nullptr, &to, &left);
  out.append(buffer, sizeof buffer - left);
}

// ISO-2022-JP's JIS forms read as the CP932 ones, in the UTF-8 from `from` on.
void UseCp932Forms(std::string& utf8, size_t from) {
  std::string mapped;
  bool changed = false;
  size_t i = from;
  while (i < utf8.size()) {
    size_t length = 0;
    char32_t cp = DecodeAt(utf8, i, length);
    if (length == 0) {
      mapped += utf8[i++];
      continue;
    }
    for (const auto& f : kJisForms) {
      if (f.jis == cp) {
        cp = f.cp932;
        changed = true;
      }
    }
    AppendUtf8(mapped, cp);
    i += length;
  }
  if (changed) utf8.replace(from, std::string::npos, mapped);
}

void AppendStray(Transcoder& t, std::string_view bytes, std::string& out) {
  if (IsUtf16(t.encoding)) {
    out += kReplacementUtf8;
    return;
  }
  for (char b : bytes) {
    if (t.keepStray) {
      out += kStrayByteMark;
      out += b;
    } else {
      out += kGetaUtf8;
    }
  }
}

void ReadPiece(Transcoder& t, std::string_view piece, bool finish, std::string& out) {
  std::string joined = t.pending + std::string(piece);
  t.pending.clear();
  std::string_view in(joined);
  if (!t.started && IsUtf16(t.encoding)) {
    if (in.size() < 2 && !finish) {
      t.pending = std::string(in);
      return;
    }
    t.started = true;
    // A byte order mark says which UTF-16 it is; it is no character.
    TextEncoding bom = t.encoding;
    if (in.substr(0, 2) == "\xFF\xFE") bom = TextEncoding::Utf16Le;
    if (in.substr(0, 2) == "\xFE\xFF") bom = TextEncoding::Utf16Be;
    if (bom != t.encoding) {
      t.encoding = bom;
      t.cd.reset(iconv_open("UTF-8", IconvName(bom)));
    }
    if (ByteOrderMarkLength(in, t.encoding) > 0) in.remove_prefix(2);
  }
  t.started = true;
  size_t from = out.size();
  size_t unit = IsUtf16(t.encoding) ? 2 : 1;
  while (!in.empty()) {
    int err = 0;
    if (RunIconv(t.cd.get(), in, out, err)) break;
    if (err == EINVAL && !finish) {
      t.pending = std::string(in);
      break;
    }
    // A byte (a UTF-16 unit) that is no character, or an unfinished one at the end.
    size_t n = std::min(unit, in.size());
    AppendStray(t, in.substr(0, n), out);
    in.remove_prefix(n);
  }
  if (finish) {
    ResetShift(t.cd.get(), out);
  }
  if (t.encoding == TextEncoding::Iso2022Jp) UseCp932Forms(out, from);
}

// One character of UTF-8 that the encoding lacks: its other form, else 〓.
void WriteUnwritable(Transcoder& t, char32_t cp, std::string& out) {
  for (const auto& f : kJisForms) {
    for (char32_t other : {f.cp932, f.jis}) {
      if ((f.cp932 == cp || f.jis == cp) && other != cp) {
        std::string utf8;
        AppendUtf8(utf8, other);
        std::string_view in(utf8);
        std::string converted;
        int err = 0;
        if (RunIconv(t.cd.get(), in, converted, err)) {
          out += converted;
          return;
        }
      }
    }
  }
  ++t.unwritable;
  std::string_view geta(kGetaUtf8);
  std::string converted;
  int err = 0;
  if (RunIconv(t.cd.get(), geta, converted, err)) {
    out += converted;
  } else {
    out += '?';
  }
}

// UTF-8 (without stray marks) into the encoding. Bytes at the end that
// may be the start of a character, or a stray byte whose mark is still to
// come, wait when more follows.
void WriteUtf8Run(Transcoder& t, std::string_view in, bool more, std::string& out) {
  while (!in.empty()) {
    int err = 0;
    if (RunIconv(t.cd.get(), in, out, err)) return;
    if (more && err == EINVAL) {
      t.pending = std::string(in);
      return;
    }
    size_t length = 0;
    char32_t cp = DecodeAt(in, 0, length);
    if (length == 0) {
      // Not UTF-8 (and not marked as a stray byte): as it is.
      ResetShift(t.cd.get(), out);
      out += in[0];
      in.remove_prefix(1);
      continue;
    }
    WriteUnwritable(t, cp, out);
    in.remove_prefix(length);
  }
}

void WritePiece(Transcoder& t, std::string_view piece, bool finish, std::string& out) {
  if (!t.started) {
    t.started = true;
    if (t.encoding == TextEncoding::Utf16Le) out += "\xFF\xFE";
    if (t.encoding == TextEncoding::Utf16Be) out += "\xFE\xFF";
  }
  std::string joined = t.pending + std::string(piece);
  t.pending.clear();
  std::string_view in(joined);
  while (!in.empty()) {
    size_t mark = in.find(kStrayByteMark);
    if (mark == std::string_view::npos) {
      // A character cut off at the end waits for the rest.
      WriteUtf8Run(t, in, !finish, out);
      break;
    }
    WriteUtf8Run(t, in.substr(0, mark), false, out);
    if (mark + 1 == in.size()) {
      // The stray byte is still to come.
      if (!finish) t.pending = std::string(in.substr(mark));
      break;
    }
    ResetShift(t.cd.get(), out);
    out += in[mark + 1];
    in.remove_prefix(mark + 2);
  }
  if (finish) ResetShift(t.cd.get(), out);
}

}  // namespace

void IconvCloser::operator()(void* cd) const {
  if (cd != nullptr && cd != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(cd));
}

bool OpenTranscoder(Transcoder& t, TextEncoding encoding, bool toUtf8) {
  t = Transcoder();
  const char* name = IconvName(encoding);
  if (name == nullptr) return false;
  iconv_t cd = toUtf8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  t.cd.reset(cd);
  t.encoding = encoding;
  t.toUtf8 = toUtf8;
  return true;
}

bool IsTranscoding(const Transcoder& t) { return t.cd != nullptr; }

void TranscodePiece(Transcoder& t, std::string_view piece, bool finish, std::string& out) {
  if (!IsTranscoding(t)) {
    out += piece;
    return;
  }
  if (t.toUtf8) {
    ReadPiece(t, piece, finish, out);
  } else {
    WritePiece(t, piece, finish, out);
  }
}

std::string Utf8OfText(TextEncoding encoding, std::string_view bytes) {
  Transcoder t;
  if (!OpenTranscoder(t, encoding, true)) return std::string(bytes);
  t.keepStray = false;
  std::string out;
  TranscodePiece(t, bytes, true, out);
  return out;
}
