// The system's converter where the C library has iconv.
#if !defined(_WIN32)
#include <iconv.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/transcoder.h"

namespace qm {
namespace {

class IconvTranscoder final : public Transcoder {
 public:
  explicit IconvTranscoder(iconv_t cd) : cd_(cd) {}
  ~IconvTranscoder() override { iconv_close(cd_); }

  size_t convert(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, size_t* taken, bool last) override {
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in));
    size_t src_left = length;
    char* dst = reinterpret_cast<char*>(out);
    size_t dst_left = capacity;
    while (src_left > 0) {
      if (iconv(cd_, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
      if (errno == E2BIG || dst_left < 3) break;
      if (errno == EINVAL && !last) break;  // a sequence cut by the end: with the next bytes
      // A byte that starts no character (or a cut one at the very end).
      dst += put_replacement(reinterpret_cast<uint8_t*>(dst));
      dst_left -= 3;
      ++src, --src_left;
      ++invalid_;
    }
    if (last && src_left == 0) {
      // The shift state back to its start (stateful encodings close here).
      iconv(cd_, nullptr, nullptr, &dst, &dst_left);
    }
    *taken = length - src_left;
    return capacity - dst_left;
  }

 private:
  iconv_t cd_;
};

// Letters, digits and . _ : - only, as encoding names are: a document
// cannot hand the converter an option ("//IGNORE") or a path.
bool plain_name(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Transcoder> Transcoder::open(std::string_view encoding) {
  if (!plain_name(encoding)) return nullptr;
  const iconv_t cd = iconv_open("UTF-8", std::string(encoding).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto* t = new (std::nothrow) IconvTranscoder(cd);
  if (t == nullptr) iconv_close(cd);
  return std::unique_ptr<Transcoder>(t);
}

}  // namespace qm
#endif
