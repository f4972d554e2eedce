#include "app/util/jsonnode.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void* defaultAllocate(size_t size) { return std::malloc(size); }
void defaultFree(void* ptr) { std::free(ptr); }

void* (*g_allocate)(size_t) = defaultAllocate;
void (*g_free)(void*) = defaultFree;
const char* g_errorPosition = nullptr;

JsonNode* newNode(int type) {
  auto* node = static_cast<JsonNode*>(g_allocate(sizeof(JsonNode)));
  if (node) {
    std::memset(node, 0, sizeof(JsonNode));
    node->nodeType = type;
  }
  return node;
}

char* copyText(const char* text) {
  size_t len = std::strlen(text);
  auto* copy = static_cast<char*>(g_allocate(len + 1));
  if (copy) std::memcpy(copy, text, len + 1);
  return copy;
}

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool sameKey(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = lowerAscii(*a);
    if (ca != lowerAscii(*b)) return false;
    if (ca == 0) return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Parsing

inline bool isSpace(char c) { return static_cast<unsigned char>(c - 1) < 32; }  // bytes 1 to 32

inline const char* skipSpace(const char* p) {
  while (isSpace(*p)) ++p;
  return p;
}

// Bytes that stop the plain run of a string: the quote, the backslash and the terminating zero.
struct StringStops {
  bool stop[256] = {};
  constexpr StringStops() {
    stop[0] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr StringStops kStops;

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads up to four hex digits from p (never beyond end); *code gets the value. Returns the count
// of digits read.
int readHex4(const char*& p, const char* end, unsigned* code) {
  unsigned value = 0;
  int count = 0;
  while (count < 4 && p < end) {
    int h = hexValue(*p);
    if (h < 0) break;
    value = value * 16 + static_cast<unsigned>(h);
    ++p;
    ++count;
  }
  *code = value;
  return count;
}

char* putUtf8(char* d, unsigned cp) {
  if (cp < 0x80) {
    *d++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *d++ = static_cast<char>(0xC0 | (cp >> 6));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (cp >> 12));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (cp >> 18));
    *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return d;
}

// Decodes the escaped run [s, end) into d; the result is never longer than the run.
char* decodeEscapes(const char* s, const char* end, char* d) {
  while (s < end) {
    const void* found = std::memchr(s, '\\', static_cast<size_t>(end - s));
    const char* bs = found ? static_cast<const char*>(found) : end;
    std::memcpy(d, s, static_cast<size_t>(bs - s));
    d += bs - s;
    s = bs + 1;
    if (s >= end) break;
    char c = *s++;
    switch (c) {
      case 'b':
        *d++ = '\b';
        break;
      case 'f':
        *d++ = '\f';
        break;
      case 'n':
        *d++ = '\n';
        break;
      case 'r':
        *d++ = '\r';
        break;
      case 't':
        *d++ = '\t';
        break;
      case 'u': {
        unsigned code;
        if (readHex4(s, end, &code) < 4) break;  // malformed escape: nothing
        if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) break;
        if (code >= 0xD800 && code <= 0xDBFF) {
          // A high surrogate counts only with a low one right after it.
          if (end - s < 2 || s[0] != '\\' || s[1] != 'u') break;
          const char* t = s + 2;
          unsigned low;
          if (readHex4(t, end, &low) < 4 || low < 0xDC00 || low > 0xDFFF) break;
          s = t;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        d = putUtf8(d, code);
        break;
      }
      default:
        *d++ = c;
        break;  // the quote, the backslash, the slash and anything else
    }
  }
  return d;
}

// A string's raw run between its quotes, found before its node is made so that the node and the
// decoded text can share one allocation.
struct RawString {
  const char* begin = nullptr;  // after the opening quote
  const char* end = nullptr;    // at the closing quote, or at the terminating zero
  bool escaped = false;
  size_t size() const { return static_cast<size_t>(end - begin); }  // the decoded text is no longer
  const char* after() const { return *end == '"' ? end + 1 : end; }
  char* writeTo(char* d) const {
    if (escaped) {
      d = decodeEscapes(begin, end, d);
    } else {
      std::memcpy(d, begin, size());
      d += size();
    }
    *d++ = 0;
    return d;
  }
};

// p points at the opening quote.
RawString scanString(const char* p) {
  RawString r;
  r.begin = p + 1;
  const char* e = r.begin;
  for (;;) {
    while (!kStops.stop[static_cast<unsigned char>(*e)]) ++e;
    if (*e != '\\') break;
    r.escaped = true;
    if (e[1] == 0) {
      ++e;
      break;
    }
    e += 2;
  }
  r.end = e;
  return r;
}

constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExponentCap = 100000;                      // far beyond any double; keeps the counters in range
constexpr uint64_t kExactInDouble = 9007199254740992ULL;  // 2^53

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The literal [begin, end) (no sign) read as the nearest double. lead is the decimal exponent of
// its first non-zero digit, which tells an overflow from an underflow.
double nearestDouble(const char* begin, const char* end, int lead) {
  double value = 0;
  auto r = std::from_chars(begin, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) return lead > 0 ? HUGE_VAL : 0.0;
  return value;
}

// Never fails: stops at the first byte that does not fit. A number with a fraction or a non-zero
// exponent is a double, and so is an integer literal that no 64-bit integer holds (above 2^64 - 1,
// below -2^63); every other one is an integer. Doubles are the nearest double to the literal, so
// a printed double reads back as itself. An integer's digits pass through a double, as they
// always did (2^53 + 1 reads as 2^53); one rounding up to 2^64 saturates at 2^64 - 1.
//
// Up to 19 significant digits are gathered exactly in an integer; a literal that has more, or
// whose scale is beyond the powers of ten a double holds exactly, is read by from_chars, which
// rounds correctly however long it is.
const char* parseNumber(const char* p, JsonNode* item) {
  int sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  }
  const char* literal = p;
  if (*p == '0') ++p;

  uint64_t u = 0;
  int count = 0;         // significant digits in u
  bool exact = true;     // u holds every significant digit (the rest were zeros)
  bool fits = true;      // an integer literal that a 64-bit integer holds
  int intDigits = 0;     // integer digits (capped)
  int dropped = 0;       // integer digits past u (capped)
  int scale = 0;         // fraction digits in u, negative (capped)
  int leadingZeros = 0;  // fraction zeros before the first significant digit (capped)
  bool fraction = false;
  if (*p >= '1' && *p <= '9') {
    // The first 19 digits always fit.
    const char* first = p;
    do {
      u = u * 10 + static_cast<unsigned>(*p++ - '0');
    } while (isDigit(*p) && p - first < 19);
    count = static_cast<int>(p - first);
    intDigits = count;
    for (; isDigit(*p); ++p) {
      unsigned d = static_cast<unsigned>(*p - '0');
      if (count == 19 && fits && (u < 1844674407370955161ULL || (u == 1844674407370955161ULL && d <= 5))) {
        u = u * 10 + d;  // the 20th digit still fits
        ++count;
      } else {
        fits = false;
        if (d) exact = false;
        if (dropped < kExponentCap) ++dropped;
      }
      if (intDigits < kExponentCap) ++intDigits;
    }
  }
  if (*p == '.' && isDigit(p[1])) {
    ++p;
    fraction = true;
    if (count == 0) {
      for (; *p == '0'; ++p) {
        if (leadingZeros < kExponentCap) ++leadingZeros;
      }
      scale = -leadingZeros;
    }
    const char* first = p;
    for (; isDigit(*p) && count < 19; ++p, ++count) u = u * 10 + static_cast<unsigned>(*p - '0');
    if (scale - (p - first) > -kExponentCap) {
      scale -= static_cast<int>(p - first);
    } else {
      scale = -kExponentCap;
    }
    for (; isDigit(*p); ++p) {
      if (*p != '0') exact = false;
    }
  }
  int exponent = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    int expSign = 1;
    if (*p == '+') {
      ++p;
    } else if (*p == '-') {
      expSign = -1;
      ++p;
    }
    for (; isDigit(*p); ++p) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
    }
    exponent *= expSign;
  }
  if (sign < 0 && fits && u > 0x8000000000000000ULL) fits = false;

  item->intSign = sign;
  if (fraction || exponent != 0 || !fits) {
    item->nodeType = JsonKindDouble;
    double value;
    int e = scale + dropped + exponent;
    if (u == 0 && exact) {
      value = 0;
    } else if (exact && u <= kExactInDouble && e >= -22 && e <= 22) {
      // Both factors are exact, so the one rounding of the product or quotient is the nearest.
      value = e >= 0 ? static_cast<double>(u) * kExactPowers[e] : static_cast<double>(u) / kExactPowers[-e];
    } else {
      int lead = (intDigits > 0 ? intDigits - 1 : -1 - leadingZeros) + exponent;
      value = nearestDouble(literal, p, lead);
    }
    item->valueDouble = sign < 0 ? -value : value;
    return p;
  }
  item->nodeType = JsonKindInt;
  uint64_t magnitude = u;
  if (magnitude > kExactInDouble) {
    double d = static_cast<double>(magnitude);
    magnitude = d >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(d);
  }
  item->valueInt = sign < 0 ? 0 - magnitude : magnitude;
  return p;
}

// A parsed node is one allocation: the node, then its member name, then its string value. The
// flags below tell that these texts are not to be freed on their own.
constexpr int kNameInline = 512;
constexpr int kValueInline = 1024;

// Makes a node with room for the member name (when name is given) and extra bytes after it.
JsonNode* newParsedNode(int type, const RawString* name, size_t extra, char** rest) {
  size_t size = sizeof(JsonNode) + extra + (name ? name->size() + 1 : 0);
  auto* node = static_cast<JsonNode*>(g_allocate(size));
  if (!node) return nullptr;
  std::memset(node, 0, sizeof(JsonNode));
  node->nodeType = type;
  char* d = reinterpret_cast<char*>(node + 1);
  if (name) {
    node->memberName = d;
    node->nodeType |= kNameInline;
    d = name->writeTo(d);
  }
  *rest = d;
  return node;
}

JsonNode* parseValue(const char*& p, int depth, const RawString* name);

inline void appendChild(JsonNode* parent, JsonNode*& last, JsonNode* child) {
  if (last) {
    last->nextSibling = child;
    child->prevSibling = last;
  } else {
    parent->firstChild = child;
  }
  last = child;
}

JsonNode* fail(const char* at, JsonNode* partial) {
  g_errorPosition = at;
  jsonDelete(partial);
  return nullptr;
}

// An array (isObject false) or an object; p points at its opening bracket. The members of an
// object are a name, a colon and a value.
template <bool isObject>
JsonNode* parseContainer(const char*& p, int depth, const RawString* name) {
  constexpr char close = isObject ? '}' : ']';
  if (depth >= JsonMaxDepth) return fail(p, nullptr);
  char* rest;
  JsonNode* node = newParsedNode(isObject ? JsonKindObject : JsonKindArray, name, 0, &rest);
  if (!node) return fail(p, nullptr);
  p = skipSpace(p + 1);
  if (*p == close) {
    ++p;
    return node;
  }
  JsonNode* last = nullptr;
  for (;;) {
    JsonNode* child;
    if constexpr (isObject) {
      if (*p != '"') return fail(p, node);
      RawString member = scanString(p);
      p = skipSpace(member.after());
      if (*p != ':') return fail(p, node);
      p = skipSpace(p + 1);
      child = parseValue(p, depth + 1, &member);
    } else {
      child = parseValue(p, depth + 1, nullptr);
    }
    if (!child) {
      jsonDelete(node);
      return nullptr;
    }
    appendChild(node, last, child);
    p = skipSpace(p);
    if (*p == ',') {
      p = skipSpace(p + 1);
      continue;
    }
    if (*p == close) {
      ++p;
      return node;
    }
    return fail(p, node);
  }
}

// p is advanced past the value. Null on failure, with the error position set and nothing left over.
JsonNode* parseValue(const char*& p, int depth, const RawString* name) {
  int type = -1;
  size_t length = 0;
  switch (*p) {
    case 'n':
      if (p[1] == 'u' && p[2] == 'l' && p[3] == 'l') type = JsonKindNull, length = 4;
      break;
    case 'f':
      if (p[1] == 'a' && p[2] == 'l' && p[3] == 's' && p[4] == 'e') type = JsonKindFalse, length = 5;
      break;
    case 't':
      if (p[1] == 'r' && p[2] == 'u' && p[3] == 'e') type = JsonKindTrue, length = 4;
      break;
    case '"': {
      RawString raw = scanString(p);
      char* rest;
      JsonNode* node = newParsedNode(JsonKindString | kValueInline, name, raw.size() + 1, &rest);
      if (!node) return fail(p, nullptr);
      node->valueString = rest;
      raw.writeTo(rest);
      p = raw.after();
      return node;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      char* rest;
      JsonNode* node = newParsedNode(JsonKindInt, name, 0, &rest);
      if (!node) return fail(p, nullptr);
      int flags = node->nodeType & ~0xFF;
      p = parseNumber(p, node);
      node->nodeType |= flags;
      return node;
    }
    case '[':
      return parseContainer<false>(p, depth, name);
    case '{':
      return parseContainer<true>(p, depth, name);
    default:
      break;
  }
  if (type < 0) return fail(p, nullptr);
  char* rest;
  JsonNode* node = newParsedNode(type, name, 0, &rest);
  if (!node) return fail(p, nullptr);
  if (type == JsonKindTrue) node->valueInt = 1;
  p += length;
  return node;
}

// ---------------------------------------------------------------------------------------------
// Printing

// The printers' output: written into a buffer on the stack and then into chunks taken from the
// hooks, and copied once into a text of the exact size at the end. Chunks stay below the size at
// which the C runtime maps fresh pages for every allocation.
class Output {
 public:
  Output() : pos_(local_), limit_(local_ + sizeof local_) {}
  ~Output() {
    while (first_) {
      Chunk* next = first_->next;
      g_free(first_);
      first_ = next;
    }
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool failed() const { return failed_; }

  static constexpr size_t kMaxRoom = 16 * 1024;

  // At least n (at most kMaxRoom) contiguous bytes to write at, or null; commit() says how far.
  char* room(size_t n) {
    if (static_cast<size_t>(limit_ - pos_) >= n) return pos_;
    return grow() ? pos_ : nullptr;
  }
  void commit(char* end) { pos_ = end; }

  void put(char c) {
    if (pos_ == limit_ && !grow()) return;
    *pos_++ = c;
  }
  void put(const char* s, size_t n) {
    if (static_cast<size_t>(limit_ - pos_) >= n) {
      std::memcpy(pos_, s, n);
      pos_ += n;
      return;
    }
    while (n) {
      if (pos_ == limit_ && !grow()) return;
      size_t k = static_cast<size_t>(limit_ - pos_);
      if (k > n) k = n;
      std::memcpy(pos_, s, k);
      pos_ += k;
      s += k;
      n -= k;
    }
  }
  void repeat(char c, int n) {
    if (n <= 0) return;
    if (char* d = room(static_cast<size_t>(n))) {
      std::memset(d, c, static_cast<size_t>(n));
      commit(d + n);
    }
  }

  char* release() {
    if (failed_) return nullptr;
    size_t total = localUsed() + chunkBytes_ + (current_ ? static_cast<size_t>(pos_ - current_->bytes()) : 0);
    auto* text = static_cast<char*>(g_allocate(total + 1));
    if (!text) return nullptr;
    char* d = text;
    std::memcpy(d, local_, localUsed());
    d += localUsed();
    for (Chunk* c = first_; c; c = c->next) {
      size_t used = c == current_ ? static_cast<size_t>(pos_ - c->bytes()) : c->used;
      std::memcpy(d, c->bytes(), used);
      d += used;
    }
    *d = 0;
    return text;
  }

 private:
  struct Chunk {
    Chunk* next;
    size_t used;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
  };
  static constexpr size_t kChunkBytes = 64 * 1024 - sizeof(Chunk) - 64;

  size_t localUsed() const { return current_ ? localEnd_ : static_cast<size_t>(pos_ - local_); }

  bool grow() {
    if (failed_) return false;
    auto* chunk = static_cast<Chunk*>(g_allocate(sizeof(Chunk) + kChunkBytes));
    if (!chunk) {
      failed_ = true;
      return false;
    }
    chunk->next = nullptr;
    chunk->used = 0;
    if (current_) {
      current_->used = static_cast<size_t>(pos_ - current_->bytes());
      chunkBytes_ += current_->used;
      current_->next = chunk;
    } else {
      localEnd_ = static_cast<size_t>(pos_ - local_);
      first_ = chunk;
    }
    current_ = chunk;
    pos_ = chunk->bytes();
    limit_ = pos_ + kChunkBytes;
    return true;
  }

  char local_[2048];
  char* pos_;
  char* limit_;
  size_t localEnd_ = 0;    // bytes in local_ once chunks are in use
  size_t chunkBytes_ = 0;  // bytes in the full chunks
  Chunk* first_ = nullptr;
  Chunk* current_ = nullptr;
  bool failed_ = false;
};

void putUnsigned(Output& out, uint64_t v, bool negative) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) *--p = '-';
  out.put(p, static_cast<size_t>(end - p));
}

void putInt(Output& out, const JsonNode* node) {
  uint64_t v = node->valueInt;
  if (node->intSign == -1 && (v >> 63)) {
    putUnsigned(out, ~v + 1, true);
  } else {
    putUnsigned(out, v, false);
  }
}

// Writes m as decimal digits ending at end; returns where they begin.
char* digitsBefore(char* end, uint64_t m) {
  do {
    *--end = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  return end;
}

// The shortest text that reads back as v: digits with a point or an exponent, so it reads as a
// double.
char* shortestDouble(char* buf, char* end, double v) { return std::to_chars(buf, end, v).ptr; }

// "%.0f" and "%f" of the C locale, without the locale, when that text reads back as the value;
// otherwise the shortest text that does (0.0000001 prints as 1e-07, not as 0.000000, and 1/3 with
// all the digits it needs). Values below 2^53 (after scaling) take a short exact path; the rest go
// through to_chars.
void putDouble(Output& out, double v) {
  if (!std::isfinite(v)) {  // JSON has no spelling for these
    out.put("null", 4);
    return;
  }
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  bool negative = std::signbit(v);
  double a = std::fabs(v);
  char buf[400];  // %.0f of the largest double has 309 digits
  char* end = buf + sizeof buf;
  if (std::fabs(v - std::floor(v)) <= 2.220446049250313e-16) {
    if (a >= kExactLimit) {
      // Every double from 2^53 is whole: its digits read back as an integer of the same value
      // or, beyond 64 bits, as the same double.
      auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
      out.put(buf, static_cast<size_t>(r.ptr - buf));
      return;
    }
    double whole = std::nearbyint(a);
    if (whole == a) {
      char* p = digitsBefore(end, static_cast<uint64_t>(whole));
      if (negative) *--p = '-';
      out.put(p, static_cast<size_t>(end - p));
      return;
    }
    // Within the epsilon of a whole number but not one (1.0000000000000002): "%.0f" loses it.
    out.put(buf, static_cast<size_t>(shortestDouble(buf, end, v) - buf));
    return;
  }
  double scaled = a * 1e6;
  if (scaled < kExactLimit) {
    // a * 10^6 is exactly scaled + error; round it to an integer, ties to even, as printf does.
    double error = std::fma(a, 1e6, -scaled);
    double whole = std::floor(scaled);
    double above = (scaled - whole - 0.5) + error;  // its sign is that of the exact difference
    auto m = static_cast<uint64_t>(whole);
    if (above > 0 || (above == 0 && (m & 1))) ++m;
    // The six decimals read back as m / 10^6, rounded once (both exact).
    if (static_cast<double>(m) / 1e6 != a) {
      out.put(buf, static_cast<size_t>(shortestDouble(buf, end, v) - buf));
      return;
    }
    char* p = end;
    uint64_t fraction = m % 1000000;
    for (int i = 0; i < 6; ++i) {
      *--p = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    *--p = '.';
    p = digitsBefore(p, m / 1000000);
    if (negative) *--p = '-';
    out.put(p, static_cast<size_t>(end - p));
    return;
  }
  // From 2^53 / 10^6 (above 2^33) to 2^53 (whole doubles are printed above): the spacing of the
  // doubles is at least 2^-19, and a value's neighbours are each at least that far, so the
  // six-decimal text (off by at most 0.5e-6) always reads back as the value. No read-back check.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out.put(buf, static_cast<size_t>(r.ptr - buf));
}

// Bytes that a string prints other than as themselves: 0 plain, 1 short escape, 2 \u00XX.
struct EscapeTable {
  unsigned char kind[256] = {};
  char letter[256] = {};
  constexpr void set(char c, char esc) {
    kind[static_cast<unsigned char>(c)] = 1;
    letter[static_cast<unsigned char>(c)] = esc;
  }
  constexpr EscapeTable() {
    for (int i = 0; i < 32; ++i) kind[i] = 2;
    set('\b', 'b');
    set('\t', 't');
    set('\n', 'n');
    set('\f', 'f');
    set('\r', 'r');
    set('"', '"');
    set('\\', '\\');
  }
};
constexpr EscapeTable kEscapes;

char* writeEscaped(char* d, const char* s, const char* end) {
  static const char hex[] = "0123456789abcdef";
  for (; s < end; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    unsigned char kind = kEscapes.kind[c];
    if (!kind) {
      *d++ = static_cast<char>(c);
    } else if (kind == 1) {
      *d++ = '\\';
      *d++ = kEscapes.letter[c];
    } else {
      std::memcpy(d, "\\u00", 4);
      d[4] = hex[c >> 4];
      d[5] = hex[c & 15];
      d += 6;
    }
  }
  return d;
}

void putString(Output& out, const char* s) {
  if (!s) s = "";
  const char* p = s;
  while (*p && !kEscapes.kind[static_cast<unsigned char>(*p)]) ++p;
  const char* firstEscape = p;
  if (*p) p += std::strlen(p);
  size_t len = static_cast<size_t>(p - s);
  size_t worst = 2 + static_cast<size_t>(firstEscape - s) + 6 * static_cast<size_t>(p - firstEscape);
  if (worst <= Output::kMaxRoom) {
    char* d = out.room(worst);
    if (!d) return;
    *d++ = '"';
    std::memcpy(d, s, static_cast<size_t>(firstEscape - s));
    d += firstEscape - s;
    d = writeEscaped(d, firstEscape, p);
    *d++ = '"';
    out.commit(d);
    return;
  }
  // Long texts go in pieces.
  out.put('"');
  const char* end = s + len;
  while (s < end) {
    const char* stop = s + (end - s > 2048 ? 2048 : end - s);
    char* d = out.room(6 * 2048);
    if (!d) return;
    out.commit(writeEscaped(d, s, stop));
    s = stop;
  }
  out.put('"');
}

// level counts the enclosing arrays and objects (for the depth limit); depth is the layout depth of
// the formatted print (1 for the outermost object).
bool printValue(Output& out, const JsonNode* node, int level, int depth, bool formatted) {
  switch (node->nodeType & 0xFF) {
    case JsonKindFalse:
      out.put("false", 5);
      break;
    case JsonKindTrue:
      out.put("true", 4);
      break;
    case JsonKindNull:
      out.put("null", 4);
      break;
    case JsonKindInt:
      putInt(out, node);
      break;
    case JsonKindDouble:
      putDouble(out, node->valueDouble);
      break;
    case JsonKindString:
      putString(out, node->valueString);
      break;
    case JsonKindArray: {
      if (level >= JsonMaxDepth) return false;
      out.put('[');
      for (const JsonNode* c = node->firstChild; c; c = c->nextSibling) {
        if (!printValue(out, c, level + 1, depth, formatted)) return false;
        if (c->nextSibling) {
          if (formatted) {
            out.put(", ", 2);
          } else {
            out.put(',');
          }
        }
      }
      out.put(']');
      break;
    }
    case JsonKindObject: {
      if (level >= JsonMaxDepth) return false;
      out.put('{');
      if (formatted) out.put('\n');
      for (const JsonNode* c = node->firstChild; c; c = c->nextSibling) {
        if (formatted) out.repeat('\t', depth);
        putString(out, c->memberName);
        out.put(':');
        if (formatted) out.put('\t');
        if (!printValue(out, c, level + 1, depth + 1, formatted)) return false;
        if (c->nextSibling) out.put(',');
        if (formatted) out.put('\n');
      }
      if (formatted) out.repeat('\t', depth - 1);
      out.put('}');
      break;
    }
    default:
      return false;
  }
  return !out.failed();
}

char* print(const JsonNode* node, bool formatted) {
  if (!node) return nullptr;
  Output out;
  if (!printValue(out, node, 0, 1, formatted)) return nullptr;
  return out.release();
}

// ---------------------------------------------------------------------------------------------
// Tree operations

void unlink(JsonNode* node, JsonNode* child) {
  if (child->prevSibling) {
    child->prevSibling->nextSibling = child->nextSibling;
  } else {
    node->firstChild = child->nextSibling;
  }
  if (child->nextSibling) child->nextSibling->prevSibling = child->prevSibling;
  child->prevSibling = nullptr;
  child->nextSibling = nullptr;
}

// Puts item in old's place; old leaves the list.
void swapIn(JsonNode* node, JsonNode* old, JsonNode* item) {
  item->nextSibling = old->nextSibling;
  item->prevSibling = old->prevSibling;
  if (item->nextSibling) item->nextSibling->prevSibling = item;
  if (item->prevSibling) {
    item->prevSibling->nextSibling = item;
  } else {
    node->firstChild = item;
  }
  old->nextSibling = nullptr;
  old->prevSibling = nullptr;
}

JsonNode* findMember(const JsonNode* node, const char* key) {
  if (!node || !key) return nullptr;
  for (JsonNode* c = node->firstChild; c; c = c->nextSibling) {
    if (c->memberName && sameKey(c->memberName, key)) return c;
  }
  return nullptr;
}

bool setName(JsonNode* item, const char* name) {
  char* copy = copyText(name ? name : "");
  if (!copy) return false;
  if (item->memberName && !(item->nodeType & kNameInline)) g_free(item->memberName);
  item->memberName = copy;
  item->nodeType &= ~kNameInline;
  return true;
}

JsonNode* makeReference(const JsonNode* item) {
  JsonNode* ref = newNode(JsonKindNull);
  if (!ref) return nullptr;
  *ref = *item;
  ref->memberName = nullptr;
  ref->nextSibling = nullptr;
  ref->prevSibling = nullptr;
  ref->nodeType = (ref->nodeType & ~kNameInline) | JsonIsReference;
  return ref;
}

}  // namespace

void jsonInitHooks(const JsonHooks* hooks) {
  g_allocate = (hooks && hooks->allocate) ? hooks->allocate : defaultAllocate;
  g_free = (hooks && hooks->free) ? hooks->free : defaultFree;
}

void jsonFree(void* ptr) {
  if (ptr) g_free(ptr);
}

JsonNode* jsonParse(const char* text) {
  g_errorPosition = nullptr;
  if (!text) return nullptr;
  const char* p = skipSpace(text);
  return parseValue(p, 0, nullptr);
}

const char* jsonErrorPosition() { return g_errorPosition; }

char* jsonPrint(const JsonNode* node) { return print(node, true); }
char* jsonPrintUnformatted(const JsonNode* node) { return print(node, false); }

void jsonDelete(JsonNode* node) {
  // Without recursion or a stack: seen as a binary tree (first child left, next sibling right),
  // a node with an owned child is rotated until the node at the top has none, and then freed.
  while (node) {
    JsonNode* child = (node->nodeType & JsonIsReference) ? nullptr : node->firstChild;
    if (child) {
      node->firstChild = child->nextSibling;
      child->nextSibling = node;
      node = child;
      continue;
    }
    JsonNode* next = node->nextSibling;
    if (!(node->nodeType & (JsonIsReference | kValueInline)) && node->valueString) g_free(node->valueString);
    if (!(node->nodeType & kNameInline) && node->memberName) g_free(node->memberName);
    g_free(node);
    node = next;
  }
}

int jsonArraySize(const JsonNode* node) {
  if (!node) return 0;
  int n = 0;
  for (const JsonNode* c = node->firstChild; c; c = c->nextSibling) ++n;
  return n;
}

JsonNode* jsonArrayItem(const JsonNode* node, int index) {
  if (!node || index < 0) return nullptr;
  JsonNode* c = node->firstChild;
  while (c && index > 0) {
    c = c->nextSibling;
    --index;
  }
  return c;
}

JsonNode* jsonObjectItem(const JsonNode* node, const char* key) { return findMember(node, key); }

JsonNode* jsonCreateNull() { return newNode(JsonKindNull); }
JsonNode* jsonCreateTrue() {
  JsonNode* n = newNode(JsonKindTrue);
  if (n) n->valueInt = 1;
  return n;
}
JsonNode* jsonCreateFalse() { return newNode(JsonKindFalse); }
JsonNode* jsonCreateBool(int value) { return value ? jsonCreateTrue() : jsonCreateFalse(); }

JsonNode* jsonCreateInt(uint64_t value, int sign) {
  JsonNode* n = newNode(JsonKindInt);
  if (n) {
    n->valueInt = value;
    n->intSign = sign;
  }
  return n;
}

JsonNode* jsonCreateDouble(double value, int sign) {
  JsonNode* n = newNode(JsonKindDouble);
  if (n) {
    n->valueDouble = value;
    n->intSign = sign;
  }
  return n;
}

JsonNode* jsonCreateString(const char* text) {
  JsonNode* n = newNode(JsonKindString);
  if (!n) return nullptr;
  n->valueString = copyText(text ? text : "");
  if (!n->valueString) {
    g_free(n);
    return nullptr;
  }
  return n;
}

JsonNode* jsonCreateArray() { return newNode(JsonKindArray); }
JsonNode* jsonCreateObject() { return newNode(JsonKindObject); }

namespace {
template <typename Make>
JsonNode* createArrayOf(int count, Make make) {
  JsonNode* array = jsonCreateArray();
  if (!array) return nullptr;
  JsonNode* last = nullptr;
  for (int i = 0; i < count; ++i) {
    JsonNode* item = make(i);
    if (!item) {
      jsonDelete(array);
      return nullptr;
    }
    appendChild(array, last, item);
  }
  return array;
}
}  // namespace

JsonNode* jsonCreateIntArray(const int* values, int count, int sign) {
  if (!values && count > 0) return nullptr;
  return createArrayOf(count, [&](int i) { return jsonCreateDouble(values[i], sign); });
}

JsonNode* jsonCreateFloatArray(const float* values, int count) {
  if (!values && count > 0) return nullptr;
  return createArrayOf(count, [&](int i) { return jsonCreateDouble(values[i], -1); });
}

JsonNode* jsonCreateDoubleArray(const double* values, int count) {
  if (!values && count > 0) return nullptr;
  return createArrayOf(count, [&](int i) { return jsonCreateDouble(values[i], -1); });
}

JsonNode* jsonCreateStringArray(const char* const* texts, int count) {
  if (!texts && count > 0) return nullptr;
  return createArrayOf(count, [&](int i) { return jsonCreateString(texts[i]); });
}

void jsonAddItemToArray(JsonNode* node, JsonNode* item) {
  if (!item) return;
  if (!node || node == item) {
    if (!node) jsonDelete(item);
    return;
  }
  item->nextSibling = nullptr;
  JsonNode* c = node->firstChild;
  if (!c) {
    item->prevSibling = nullptr;
    node->firstChild = item;
    return;
  }
  while (c->nextSibling) c = c->nextSibling;
  c->nextSibling = item;
  item->prevSibling = c;
}

void jsonAddItemToArrayHead(JsonNode* node, JsonNode* item) {
  if (!item) return;
  if (!node || node == item) {
    if (!node) jsonDelete(item);
    return;
  }
  item->prevSibling = nullptr;
  item->nextSibling = node->firstChild;
  if (node->firstChild) node->firstChild->prevSibling = item;
  node->firstChild = item;
}

void jsonAddItemToObject(JsonNode* node, const char* name, JsonNode* item) {
  if (!item) return;
  if (!node || !setName(item, name)) {
    jsonDelete(item);
    return;
  }
  jsonAddItemToArray(node, item);
}

void jsonAddItemReferenceToArray(JsonNode* node, const JsonNode* item) {
  if (!node || !item) return;
  jsonAddItemToArray(node, makeReference(item));
}

void jsonAddItemReferenceToObject(JsonNode* node, const char* name, const JsonNode* item) {
  if (!node || !item) return;
  jsonAddItemToObject(node, name, makeReference(item));
}

JsonNode* jsonDetachItemFromArray(JsonNode* node, int index) {
  JsonNode* c = jsonArrayItem(node, index);
  if (c) unlink(node, c);
  return c;
}

void jsonDeleteItemFromArray(JsonNode* node, int index) { jsonDelete(jsonDetachItemFromArray(node, index)); }

JsonNode* jsonDetachItemFromObject(JsonNode* node, const char* name) {
  JsonNode* c = findMember(node, name);
  if (c) unlink(node, c);
  return c;
}

void jsonDeleteItemFromObject(JsonNode* node, const char* name) { jsonDelete(jsonDetachItemFromObject(node, name)); }

void jsonReplaceItemInArray(JsonNode* node, int index, JsonNode* item) {
  if (!item) return;
  JsonNode* old = jsonArrayItem(node, index);
  if (!old || old == item) {
    if (!old) jsonDelete(item);
    return;
  }
  swapIn(node, old, item);
  jsonDelete(old);
}

void jsonReplaceItemInObject(JsonNode* node, const char* name, JsonNode* item) {
  if (!item) return;
  JsonNode* old = findMember(node, name);
  if (old == item) return;
  if (!old || !setName(item, name)) {
    jsonDelete(item);
    return;
  }
  swapIn(node, old, item);
  jsonDelete(old);
}
