/*
 * Converts text between CP932 and UTF-8 with iconv, cuts CP932 bytes without splitting a
 * double-byte character, and checks bytes for valid UTF-8. Each direction uses one thread_local
 * Converter per thread, opened on first use, so an iconv descriptor is never shared between
 * threads. Invalid input never fails a conversion; each bad byte becomes a marker.
 */
#include "data/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace quelbo {

namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // An encoding pair iconv cannot open throws rather than leaving an unusable descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts everything; on an invalid sequence appends `bad` and skips one byte.
  std::string Run(const std::string& in, const std::string& bad) {
    // Resets the conversion state so that nothing left from an earlier call carries over.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r != static_cast<size_t>(-1)) continue;
      // The buffer was full; what fit is already appended, so the loop continues with an empty
      // buffer.
      if (errno == E2BIG) continue;
      // EILSEQ, or EINVAL for a sequence cut off at the end.
      out += bad;
      // One byte is skipped per marker, and conversion resumes at the next byte.
      ++src;
      --left;
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string CutCp932(const std::string& s, size_t limit) {
  size_t i = 0;
  while (i < s.size()) {
    // A lead byte takes two bytes. With limit 3, "A" then a double-byte character then "B" keeps 3
    // bytes; with limit 2 only "A" is kept, because the character would end at 3.
    const size_t width = IsLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return s.substr(0, i);
}

std::string Cp932ToUtf8(const std::string& bytes) {
  // Trailing spaces and NULs padding the field are trimmed first.
  std::string s = bytes;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  // A 16-byte field can cut a double-byte character in half: drop the dangling lead byte.
  size_t i = 0;
  while (i < s.size()) {
    if (IsLeadByte(static_cast<unsigned char>(s[i]))) {
      if (i + 1 == s.size()) {
        s.pop_back();
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  // NULs inside the field end the visible name.
  size_t nul = s.find('\0');
  // Anything after the first NUL is dropped.
  if (nul != std::string::npos) s.resize(nul);
  thread_local Converter conv("UTF-8", "CP932");
  return conv.Run(s, "\xEF\xBF\xBD");
}

bool IsValidUtf8(std::string_view bytes, bool cutOff) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    int more = 0;
    unsigned lo = 0x80, hi = 0xBF;  // range of the byte after the lead
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      // E0 needs a second byte of A0 or more to rule out overlong forms, and ED allows at most 9F
      // to rule out surrogates.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      // F0 needs 90 or more to rule out overlong forms, and F4 allows at most 8F to stay at or
      // below U+10FFFF.
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      // A sequence running past the end is accepted only when `cutOff` allows a tail that was cut
      // off.
      if (i + static_cast<size_t>(k) >= bytes.size()) return cutOff;
      const unsigned char t = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
      if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return false;
    }
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

std::string Utf8ToCp932(const std::string& utf8) {
  thread_local Converter conv("CP932", "UTF-8");
  return conv.Run(utf8, "?");
}

}  // namespace quelbo
