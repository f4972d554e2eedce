#include "platform/codepage.h"

#include <iconv.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>

#include "platform/machine.h"

namespace platform {

namespace {

// Passwords pass through these conversions: the temporary copies are wiped before they are freed.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(&s[0], s.size());
  s.clear();
}

// One conversion with its own iconv descriptor: no locale and no state shared between threads.
// bad: the replacement written for input that cannot be converted (in the target charset).
bool convert(const char* to, const char* from, const char* in, size_t inLen, size_t unit, const std::string& bad,
             std::string* out) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  // Room for the whole result at once, so growing the string leaves no copies behind.
  out->reserve(inLen * 4 + 16);
  char buf[1024];
  char* src = const_cast<char*>(in);
  size_t left = inLen;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = ::iconv(cd, &src, &left, &dst, &room);
    out->append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ: a sequence the charset does not define; EINVAL: an incomplete one at the end.
    // Either way one input unit is replaced and skipped.
    out->append(bad);
    size_t skip = unit < left ? unit : left;
    // A UTF-16 surrogate pair is one character: one replacement for both halves.
    if (unit == 2 && left >= 4) {
      unsigned hi = static_cast<unsigned char>(src[0]) | (static_cast<unsigned char>(src[1]) << 8);
      unsigned lo = static_cast<unsigned char>(src[2]) | (static_cast<unsigned char>(src[3]) << 8);
      if (hi >= 0xd800 && hi <= 0xdbff && lo >= 0xdc00 && lo <= 0xdfff) skip = 4;
    }
    src += skip;
    left -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buf;
  size_t room = sizeof buf;
  ::iconv(cd, nullptr, nullptr, &dst, &room);
  out->append(buf, static_cast<size_t>(dst - buf));
  ::iconv_close(cd);
  OPENSSL_cleanse(buf, sizeof buf);
  return true;
}

const char* const kUtf16 = "UTF-16LE";

std::u16string fromUtf16Bytes(const std::string& bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return s;
}

std::string toUtf16Bytes(const std::u16string& s) {
  std::string bytes(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    bytes[2 * i] = static_cast<char>(s[i] & 0xff);
    bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  return bytes;
}

}  // namespace

std::string iconvCharsetName(int codePage) {
  switch (codePage) {
    case 65001:
      return "UTF-8";
    case 936:
      return "GBK";
    case 54936:
      return "GB18030";
    case 950:
      return "BIG5";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    case 1200:
      return "UTF-16LE";
    default:
      break;
  }
  if ((codePage >= 1250 && codePage <= 1258) || codePage == 437 || codePage == 850 || codePage == 852 ||
      codePage == 866 || codePage == 874)
    return "CP" + std::to_string(codePage);
  return std::string();
}

int ansiCodePage() { return machineInfo().ansiCodePage; }

std::u16string toWide(const std::string& bytes, int codePage) {
  if (bytes.empty()) return std::u16string();
  std::string charset = iconvCharsetName(codePage);
  if (charset.empty()) charset = "UTF-8";
  std::string out;
  if (!convert(kUtf16, charset.c_str(), bytes.data(), bytes.size(), 1, std::string("\xfd\xff", 2), &out))
    return std::u16string();
  std::u16string text = fromUtf16Bytes(out);
  wipe(out);
  return text;
}

std::string toMultiByte(const std::u16string& text, int codePage) {
  if (text.empty()) return std::string();
  std::string charset = iconvCharsetName(codePage);
  if (charset.empty()) charset = "UTF-8";
  std::string in = toUtf16Bytes(text);
  std::string out;
  bool ok = convert(charset.c_str(), kUtf16, in.data(), in.size(), 2, "?", &out);
  wipe(in);
  if (!ok) return std::string();
  return out;
}

std::u16string toWide(const std::string& bytes) { return toWide(bytes, ansiCodePage()); }
std::string toMultiByte(const std::u16string& text) { return toMultiByte(text, ansiCodePage()); }

std::u16string utf8ToUtf16(const std::string& utf8) { return toWide(utf8, 65001); }
std::string utf16ToUtf8(const std::u16string& text) { return toMultiByte(text, 65001); }

}  // namespace platform
