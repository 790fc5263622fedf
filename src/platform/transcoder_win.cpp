// The system's converter on Windows: the code pages of MultiByteToWideChar,
// found by the names documents declare.
#if defined(_WIN32)
#include <windows.h>

#include <new>
#include <vector>

#include "platform/transcoder.h"

namespace qm {
namespace {

struct CodePageName {
  const char* name;
  UINT code_page;
};

// Names as documents write them (compared without regard to letter case).
constexpr CodePageName kCodePages[] = {
    {"shift_jis", 932},     {"shift-jis", 932},    {"sjis", 932},          {"ms_kanji", 932},
    {"windows-31j", 932},   {"cp932", 932},        {"euc-jp", 20932},      {"iso-2022-jp", 50220},
    {"gb2312", 936},        {"gbk", 936},          {"cp936", 936},         {"gb18030", 54936},
    {"euc-cn", 936},        {"big5", 950},         {"big-5", 950},         {"cp950", 950},
    {"big5-hkscs", 950},    {"euc-kr", 949},     {"ks_c_5601-1987", 949}, {"cp949", 949},
    {"uhc", 949},           {"koi8-r", 20866},     {"koi8-u", 21866},      {"ibm866", 866},
    {"cp866", 866},         {"iso-8859-2", 28592}, {"iso-8859-3", 28593},  {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596}, {"iso-8859-7", 28597},  {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"latin2", 28592},
    {"latin-2", 28592},     {"latin9", 28605},     {"windows-874", 874},   {"tis-620", 874},
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"cp1250", 1250},       {"cp1251", 1251},      {"cp1253", 1253},       {"cp1254", 1254},
    {"cp1255", 1255},       {"cp1256", 1256},      {"cp1257", 1257},       {"cp1258", 1258},
    {"macintosh", 10000},   {"mac", 10000},        {"ibm437", 437},        {"cp437", 437},
    {"ibm850", 850},        {"cp850", 850},
};

// Folds the case of `a` alone, so `b` must be in lower case already, as the table's names are.
// Both must end together: "gb" does not match "gbk".
bool same_letters(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == 0;
}

// Goes from the code page to UTF-8 by way of UTF-16 in wide_. convert first settles how many bytes
// to take, then converts them in one call, and only when that call fails does by_character go
// through the same bytes again.
class CodePageTranscoder final : public Transcoder {
 public:
  CodePageTranscoder(UINT code_page, const CPINFO& info) : cp_(code_page), single_(info.MaxCharSize == 1) {
    // A page of longer characters that lists no lead bytes leaves this false, and whole_characters
    // then cuts at a line end or '>' instead.
    double_byte_ = !single_ && info.LeadByte[0] != 0;
  }

  size_t convert(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, size_t* taken, bool last) override {
    size_t n = length;
    // Takes no more input than the output has room for: a capacity of 1024 allows (1024 - 16) / 3
    // = 336 bytes, which give at most 1008.
    if (capacity < kTranscodeSlack) n = 0;
    else if (n > (capacity - kTranscodeSlack) / kTranscodeGrowth) n = (capacity - kTranscodeSlack) / kTranscodeGrowth;
    // The limit above can fall inside a character even on the last call, so the end is trimmed
    // unless this really is the end of the input. There a cut character stays in, to be counted as
    // invalid.
    if (!last || n < length) n = whole_characters(in, n);
    *taken = n;
    if (n == 0) return 0;
    try {
      // by_character offers two units of room at each step, the last one included, hence more than
      // one unit per byte.
      wide_.resize(n + 2);
    } catch (const std::bad_alloc&) {
      *taken = 0;
      return 0;
    }
    const char* src = reinterpret_cast<const char*>(in);
    // The flag makes a bad byte fail the call instead of being replaced unseen, so that it can be
    // counted.
    int w = MultiByteToWideChar(cp_, MB_ERR_INVALID_CHARS, src, static_cast<int>(n), wide_.data(), static_cast<int>(n + 1));
    if (w <= 0) w = by_character(in, n);
    const int o = WideCharToMultiByte(CP_UTF8, 0, wide_.data(), w, reinterpret_cast<char*>(out),
                                      static_cast<int>(capacity), nullptr, nullptr);
    return o > 0 ? static_cast<size_t>(o) : 0;
  }

 private:
  // Bytes with some that are no character: a character at a time, each
  // byte that starts none as U+FFFD.  Returns the units made in wide_.
  int by_character(const uint8_t* in, size_t n) {
    int w = 0;
    for (size_t i = 0; i < n;) {
      // A lead byte with nothing after it is tried alone.
      const size_t k = double_byte_ && i + 1 < n && IsDBCSLeadByteEx(cp_, in[i]) ? 2 : 1;
      const int made = MultiByteToWideChar(cp_, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in + i),
                                           static_cast<int>(k), wide_.data() + w, 2);
      if (made > 0) {
        w += made;
        i += k;
      } else {
        wide_[static_cast<size_t>(w++)] = 0xFFFD;
        ++invalid_;
        // Moves on one byte even when a pair was refused, so the second byte gets its own try: if
        // 932 refuses 81 20, the result is U+FFFD and a space.
        ++i;
      }
    }
    return w;
  }

  // The first n bytes, less a character the end cuts.
  size_t whole_characters(const uint8_t* in, size_t n) const {
    if (single_ || n == 0) return n;
    if (double_byte_) {
      // Scans from the start because a second byte can have the value of a lead byte, so the last
      // byte alone does not tell. In 932, 41 81 40 81 gives 3: the final 81 waits for its partner.
      size_t i = 0, whole = 0;
      while (i < n) {
        const size_t k = IsDBCSLeadByteEx(cp_, in[i]) ? 2 : 1;
        if (i + k > n) break;
        i += k;
        whole = i;
      }
      return whole;
    }
    // Other sets: up to the last line end or '>', which no sequence holds.
    size_t i = n;
    while (i > 0 && in[i - 1] != '\n' && in[i - 1] != '>') --i;
    // With neither byte found all n go, since 0 would make convert take nothing and the same input
    // could come round again.
    return i == 0 ? n : i;
  }

  UINT cp_;
  bool single_;
  bool double_byte_ = false;
  // Kept between calls to reuse its memory; its contents matter only within one convert.
  std::vector<wchar_t> wide_;
};

}  // namespace

std::unique_ptr<Transcoder> Transcoder::open(std::string_view encoding) {
  for (const CodePageName& c : kCodePages) {
    if (!same_letters(encoding, c.name)) continue;
    CPINFO info;
    // The first name that matches decides: when its page is not installed, no other row is tried.
    if (!IsValidCodePage(c.code_page) || !GetCPInfo(c.code_page, &info)) return nullptr;
    return std::unique_ptr<Transcoder>(new (std::nothrow) CodePageTranscoder(c.code_page, info));
  }
  return nullptr;
}

}  // namespace qm
#endif
