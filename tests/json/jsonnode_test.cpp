// The JSON node tree: parsing, printing, tree operations, allocation hooks, limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/util/jsonnode.h"

namespace {

// Lets unique_ptr free a node through jsonDelete. Since jsonDelete also takes the node's following
// siblings, a Tree may hold a root or a detached node, but not one still linked into another tree.
// For a null pointer unique_ptr skips the call.
struct TreeDeleter {
  void operator()(JsonNode* n) const { jsonDelete(n); }
};
using Tree = std::unique_ptr<JsonNode, TreeDeleter>;

// The printers hand over a block that has to go back through jsonFree, so the text is copied
// first. Null becomes "<null>", because building a std::string from a null pointer is undefined; a
// failed print then shows up as a plain mismatch.
std::string take(char* text) {
  if (!text) return "<null>";
  std::string s(text);
  jsonFree(text);
  return s;
}

std::string compact(const JsonNode* n) { return take(jsonPrintUnformatted(n)); }
std::string formatted(const JsonNode* n) { return take(jsonPrint(n)); }

// Every child's prevSibling points back at the one before it, recursively.
bool linksConsistent(const JsonNode* n) {
  // Starting from null also demands that the first child has no prevSibling.
  const JsonNode* prev = nullptr;
  for (const JsonNode* c = n->firstChild; c; c = c->nextSibling) {
    if (c->prevSibling != prev) return false;
    // A reference's own links are checked, but its children are not entered, as they belong to the
    // tree it borrows from.
    if (!(c->nodeType & JsonIsReference) && !linksConsistent(c)) return false;
    prev = c;
  }
  return true;
}

// Allocation hooks that count live blocks and can refuse from the n-th allocation on.
struct CountingHooks {
  // The counters are static because the hooks are plain function pointers with no argument that
  // could carry an object.
  static long live;
  static long allocations;
  static long failFrom;  // -1: never
  static void* allocate(size_t size) {
    // A refused request is not counted, so once the limit is reached every later request fails
    // too. With failFrom = 2 the first two requests succeed, then allocations stays at 2 and the
    // rest get null.
    if (failFrom >= 0 && allocations >= failFrom) return nullptr;
    ++allocations;
    ++live;
    return std::malloc(size);
  }
  static void release(void* p) {
    // A null pointer never counted as a live block, so it must not lower the count; std::free
    // accepts it.
    if (p) --live;
    std::free(p);
  }
  // Starts counting from zero. A block handed out before this call and released after it takes
  // live below zero, so live is meaningful only while no such block is released.
  static void install(long failAt = -1) {
    live = 0;
    allocations = 0;
    failFrom = failAt;
    JsonHooks hooks{allocate, release};
    jsonInitHooks(&hooks);
  }
};
long CountingHooks::live = 0;
long CountingHooks::allocations = 0;
long CountingHooks::failFrom = -1;

// The shortest "%g" text that reads back as v (the independent check of the printer's fallback).
std::string shortestText(double v) {
  char buf[64];
  // 17 significant digits are enough to tell any two doubles apart, so for a finite v the loop
  // ends on a match. 0.1 matches at precision 1, while 1.0 / 3 needs 16 digits.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// The value a number node holds, exactly, for a double that is whole (integer nodes) or any.
bool holds(const JsonNode* n, double v) {
  // The sign bits are compared as well because == takes 0.0 and -0.0 for equal.
  if (jsonKind(n) == JsonKindDouble) return n->valueDouble == v && std::signbit(n->valueDouble) == std::signbit(v);
  // A whole double may come back as an integer node, since 3.0 prints as "3". A value with a
  // fraction never can.
  if (jsonKind(n) != JsonKindInt || v != std::floor(v)) return false;
  // With intSign -1 and the top bit set, valueInt is a negative number in two's complement: -3 is
  // stored as 2^64 - 3. Values below -2^63 are turned away before the cast to int64_t, which would
  // be undefined for them.
  if (n->intSign == -1 && (n->valueInt >> 63)) {
    if (v < -9223372036854775808.0) return false;
    return static_cast<int64_t>(n->valueInt) == static_cast<int64_t>(v);
  }
  // From here the node holds a value from 0 to 2^64 - 1. A v outside that range is turned away
  // before the cast, which is defined only inside it. -0.0 is not less than 0, so it goes on to
  // the cast and compares as 0.
  if (v < 0 || v >= 18446744073709551616.0) return v == 0 && n->valueInt == 0;  // -0 prints as 0
  return n->valueInt == static_cast<uint64_t>(v);
}

class JsonNodeTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so counting or failing hooks don't leak into the
  // next test. The test body's own Trees are gone by then.
  void TearDown() override { jsonInitHooks(nullptr); }
};

// ---------------------------------------------------------------------------------------------
// Numbers

struct NumberCase {
  const char* text;
  int kind;
  // Follows the minus sign of the literal, not the value: "-0" has sign -1 with the value 0.
  int sign;
  // The raw 64 bits, so a negative integer is listed in two's complement.
  uint64_t intValue;   // for integers
  double doubleValue;  // for doubles
};

// The table pins down when a literal is an integer node. A fraction makes a double even when it is
// zero ("1.0"), and so does an exponent that scales ("1E2"), while "1e0" stays an integer. A minus
// sign halves the range: 18446744073709551615 is an integer, but -9223372036854775809 is already a
// double.
TEST_F(JsonNodeTest, NumberKindsSignsAndValues) {
  const uint64_t kMax = UINT64_MAX;
  const uint64_t kMin64 = 0x8000000000000000ULL;
  const NumberCase cases[] = {
      {"1", JsonKindInt, 1, 1, 0},
      {"2.5", JsonKindDouble, 1, 0, 2.5},
      {"-3", JsonKindInt, -1, static_cast<uint64_t>(-3LL), 0},
      {"1e0", JsonKindInt, 1, 1, 0},
      {"1E2", JsonKindDouble, 1, 0, 100},
      {"-0", JsonKindInt, -1, 0, 0},
      {"1.0", JsonKindDouble, 1, 0, 1.0},
      {"12", JsonKindInt, 1, 12, 0},
      {"0", JsonKindInt, 1, 0, 0},
      {"-0.25", JsonKindDouble, -1, 0, -0.25},
      {"1e-2", JsonKindDouble, 1, 0, 0.01},
      {"1.5E+3", JsonKindDouble, 1, 0, 1500},
      {"-1.5e-3", JsonKindDouble, -1, 0, -0.0015},
      {"123456789.125", JsonKindDouble, 1, 0, 123456789.125},
      {"3.141592653589793", JsonKindDouble, 1, 0, 3.141592653589793},
      // Digits pass through a double: 2^53 + 1 reads as 2^53.
      {"9007199254740993", JsonKindInt, 1, 9007199254740992ULL, 0},
      {"9007199254740992", JsonKindInt, 1, 9007199254740992ULL, 0},
      {"-9223372036854775808", JsonKindInt, -1, kMin64, 0},
      // 2^64 - 1 holds in 64 bits; through a double it would be 2^64, which saturates.
      {"18446744073709551615", JsonKindInt, 1, kMax, 0},
      {"18446744073709550591", JsonKindInt, 1, 18446744073709549568ULL, 0},
      // Integer literals that no 64-bit integer holds are doubles, not saturated integers.
      {"18446744073709551616", JsonKindDouble, 1, 0, 18446744073709551616.0},
      {"99999999999999999999999", JsonKindDouble, 1, 0, 1e23},
      {"-99999999999999999999999", JsonKindDouble, -1, 0, -1e23},
      {"-18446744073709551615", JsonKindDouble, -1, 0, -18446744073709551615.0},
      {"-9223372036854775809", JsonKindDouble, -1, 0, -9223372036854775808.0},
      {"10000000000000000000000", JsonKindDouble, 1, 0, 1e22},
      // A fraction after more integer digits than an integer holds still makes a double.
      {"12345678901234567890123.5", JsonKindDouble, 1, 0, 1.2345678901234568e22},
      {"-100000000000000000000.0", JsonKindDouble, -1, 0, -1e20},
      {"1e400", JsonKindDouble, 1, 0, HUGE_VAL},
      {"-1e400", JsonKindDouble, -1, 0, -HUGE_VAL},
      {"1e-400", JsonKindDouble, 1, 0, 0},
      {"0e400", JsonKindDouble, 1, 0, 0},
      {"1e99999999999999999999", JsonKindDouble, 1, 0, HUGE_VAL},
      {"1e-99999999999999999999", JsonKindDouble, 1, 0, 0},
      {"2.5e-310", JsonKindDouble, 1, 0, 2.5e-310},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t(jsonParse(c.text));
    ASSERT_TRUE(t);
    EXPECT_EQ(jsonKind(t.get()), c.kind);
    EXPECT_EQ(t->intSign, c.sign);
    if (c.kind == JsonKindInt) {
      EXPECT_EQ(t->valueInt, c.intValue);
    } else {
      // This comparison allows a few units in the last place; exact reading is checked by
      // DoubleLiteralsReadAsTheNearestDouble.
      EXPECT_DOUBLE_EQ(t->valueDouble, c.doubleValue);
    }
  }
}

// A printed double reads back as the value it had, by both printers, alone and inside a tree.
TEST_F(JsonNodeTest, PrintedDoublesReadBackAsTheirValue) {
  // The fixed values sit on edges: -9223372036854777856 is the first double below -2^63,
  // 18446744073709549568 the last below 2^64, 4503599627370495.5 the largest with a fraction of
  // one half, and 5e-324 the smallest above zero.
  std::vector<double> values = {1e22,
                                -1e22,
                                1e20,
                                1e300,
                                -1e300,
                                1.7976931348623157e308,
                                18446744073709551616.0,
                                -9223372036854775808.0,
                                -9223372036854777856.0,
                                9007199254740993.0,
                                18446744073709549568.0,
                                4503599627370495.5,
                                -1e-7,
                                1e-7,
                                -4.9e-7,
                                1e-300,
                                5e-324,
                                2.2250738585072014e-308,
                                1.0 / 3,
                                -2.0 / 3,
                                0.1,
                                0.7,
                                1.0000000000000002,
                                0.9999999999999999,
                                123456789.123456789,
                                9007199254.7409925,
                                1e10 + 0.5,
                                1e15 + 0.25,
                                3.0,
                                -7.0,
                                0.0,
                                2.5,
                                -1234.5678};
  // The seed is fixed, so each run tests the same values and a failure can be repeated. The
  // generator relies on unsigned arithmetic wrapping at 2^64.
  uint64_t state = 777;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift clears the top bit, which is the sign bit of a double; the sign is then chosen by
    // whether i is odd.
    uint64_t bits = state >> 1;  // any finite positive double, and its negative
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // An exponent with all bits set gives an infinity or a NaN. Those print as null, so they
    // cannot read back.
    if (!std::isfinite(v)) continue;
    values.push_back(i % 2 ? -v : v);
  }
  for (double v : values) {
    Tree one(jsonCreateDouble(v, -1));
    std::string text = compact(one.get());
    Tree back(jsonParse(text.c_str()));
    ASSERT_TRUE(back) << text;
    // The comparison goes through holds and not valueDouble, because a whole value within 64 bits
    // comes back as an integer node.
    ASSERT_TRUE(holds(back.get(), v)) << "value " << v << " printed as " << text;

    Tree array(jsonCreateArray());
    jsonAddItemToArray(array.get(), jsonCreateDouble(v, -1));
    Tree object(jsonCreateObject());
    jsonAddItemToObject(object.get(), "v", jsonCreateDouble(v, -1));
    // The printed text is a temporary that is gone after this statement, while the trees are read
    // below, so parsed names and values must not point into the text.
    Tree arrayBack(jsonParse(formatted(array.get()).c_str()));
    Tree objectBack(jsonParse(formatted(object.get()).c_str()));
    ASSERT_TRUE(arrayBack && objectBack);
    ASSERT_TRUE(holds(jsonArrayItem(arrayBack.get(), 0), v)) << v;
    ASSERT_TRUE(holds(jsonObjectItem(objectBack.get(), "v"), v)) << v;
  }
}

// Literals read as the nearest double (beside the printer's output, which the test above covers).
TEST_F(JsonNodeTest, DoubleLiteralsReadAsTheNearestDouble) {
  // Several of these lie near a point where rounding turns. The one ending in 8203125 is exactly 1
  // + 2^-53, halfway between 1 and the next double, and goes to the even neighbour, 1.
  // 2.4703282292062328e-324 is just over half the smallest subnormal, so it must become that
  // subnormal and not 0.
  const char* texts[] = {"0.1",
                         "2.2250738585072011e-308",
                         "4.9406564584124654e-324",
                         "1.7976931348623157e308",
                         "9007199254740993.5",
                         "0.30000000000000004",
                         "123456789012345678901234567890.5",
                         "1e23",
                         "8.98846567431158e307",
                         "2.4703282292062328e-324",
                         "7.2057594037927933e16",
                         "0.000000000000000000000000000001",
                         "1.00000000000000011102230246251565404236316680908203125",
                         "1.00000000000000011102230246251565404236316680908203124"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Tree t(jsonParse(text));
    ASSERT_TRUE(t);
    ASSERT_EQ(jsonKind(t.get()), JsonKindDouble);
    // An exact comparison, so being off by one unit in the last place fails. strtod expects a
    // decimal point here because a program starts in the "C" locale.
    EXPECT_EQ(t->valueDouble, std::strtod(text, nullptr));
  }
}

TEST_F(JsonNodeTest, VeryLongNumbersStayFiniteAndInRange) {
  // 10^400 is past the largest double, about 1.8e308, so the literal becomes a double node holding
  // HUGE_VAL and not a parse error.
  std::string ones = "1" + std::string(400, '0');
  std::string fraction = "0." + std::string(400, '3');
  std::string longFraction = "7." + std::string(100000, '9');
  // This is 10^-100001, far below the smallest subnormal, and has to come out as exactly 0.
  std::string tinyFraction = "0." + std::string(100000, '0') + "1";

  Tree a(jsonParse(ones.c_str()));
  ASSERT_TRUE(a);
  EXPECT_EQ(jsonKind(a.get()), JsonKindDouble);
  EXPECT_EQ(a->valueDouble, HUGE_VAL);

  Tree b(jsonParse(fraction.c_str()));
  ASSERT_TRUE(b);
  EXPECT_EQ(jsonKind(b.get()), JsonKindDouble);
  EXPECT_NEAR(b->valueDouble, 1.0 / 3, 1e-15);

  Tree c(jsonParse(longFraction.c_str()));
  ASSERT_TRUE(c);
  // The nearest double to 7 followed by 100000 nines is 8. A reader that let its digit count or
  // scale overflow would land far from it.
  EXPECT_NEAR(c->valueDouble, 8.0, 1e-12);

  Tree d(jsonParse(tinyFraction.c_str()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->valueDouble, 0.0);
}

TEST_F(JsonNodeTest, NumberReaderStopsAtFirstByteThatDoesNotFit) {
  // "1." ends before the dot; in an array the dot is then the error.
  Tree t(jsonParse("[1.]"));
  EXPECT_FALSE(t);
  // The error position points into the caller's own text, so it can be read as the rest of that
  // text.
  EXPECT_STREQ(jsonErrorPosition(), ".]");
  // A minus sign without digits is accepted as the number 0.
  Tree minus(jsonParse("[-]"));
  ASSERT_TRUE(minus);
  EXPECT_EQ(compact(minus.get()), "[0]");
}

TEST_F(JsonNodeTest, PrintsTheListedNumbersCompactly) {
  Tree t(jsonParse("[1, 2.5, -3, 1e0, 1E2, -0]"));
  ASSERT_TRUE(t);
  // 1E2 is a double node, yet it prints as 100, because whole doubles get no fraction. 2.5 gets
  // the six decimals of "%f".
  EXPECT_EQ(compact(t.get()), "[1,2.500000,-3,1,100,0]");
}

// The rows show how the text is chosen: whole values print all their digits, others print as "%f"
// if that reads back, and the rest take the shortest text that does. 1.0 / 3 would be 0.333333 and
// so gets 16 digits. That last form may carry an exponent, as in 1e-07. Infinities and NaN, which
// JSON cannot express, become null.
TEST_F(JsonNodeTest, PrintsDoublesWithoutExponent) {
  struct {
    double value;
    const char* text;
  } cases[] = {
      {1e20, "100000000000000000000"},
      {0.0000001, "1e-07"},  // "%f" would read back as 0
      {-0.0000001, "-1e-07"},
      {1.0 / 3, "0.3333333333333333"},
      {1.0000000000000002, "1.0000000000000002"},  // within the epsilon of 1, yet not 1
      {1e22, "10000000000000000000000"},
      {0.5, "0.500000"},
      {-2.5, "-2.500000"},
      {3.0, "3"},
      {-7.0, "-7"},
      {0.1, "0.100000"},
      {1234.5678, "1234.567800"},
      {HUGE_VAL, "null"},
      {-HUGE_VAL, "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t(jsonCreateDouble(c.value, -1));
    EXPECT_EQ(compact(t.get()), c.text);
  }
  // The largest double has 309 digits before the point, which is the longest text a whole double
  // can need. The temporary Tree lives until the end of the statement, so compact reads a live
  // node.
  std::string largest = compact(Tree(jsonCreateDouble(1.7976931348623157e308, -1)).get());
  EXPECT_EQ(largest.size(), 309u);
  EXPECT_EQ(largest.substr(0, 6), "179769");
}

// The printer formats without the C library; it must agree with printf's "%.0f" and "%f" (C locale)
// on values of every magnitude, including halfway cases at the sixth decimal, wherever printf's
// text reads back as the value; elsewhere it prints the shortest text that does.
TEST_F(JsonNodeTest, DoublesPrintAsPrintfWould) {
  // 0.0078125 is 1/128, a tie at the sixth decimal. "%f" gives 0.007812, which does not read back,
  // so the expected text becomes the shortest one, 0.0078125.
  std::vector<double> values = {0.0078125,
                                0.0234375,
                                1.0000005,
                                2.5e-7,
                                4.5e-7,
                                0.1,
                                0.7,
                                1e-300,
                                123456789.123456789,
                                9.9999995,
                                9007199254.7409925,
                                9007199254.74099,
                                1e10 + 0.5,
                                4503599627370495.5,
                                1e15 + 0.25,
                                5e-324,
                                -0.0,
                                2.0000000000000004};
  uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 53 bits, as many as a double's significand holds, and divides by 2^53, so the
    // division is exact.
    double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    // Gives powers of ten from -20 to 19.
    int exponent = static_cast<int>((state >> 3) % 40) - 20;
    double v = mantissa * std::pow(10.0, exponent);
    values.push_back(i % 2 ? -v : v);
    values.push_back(std::round(v * 128) / 128);  // exact binary fractions: halfway cases
  }
  for (double v : values) {
    char expect[512];
    // The bound is 2^-52. 1.0000000000000002 lies exactly that far above 1 and takes the
    // whole-number branch, where "%.0f" gives "1". That does not read back, so the check after
    // this branch replaces it.
    if (std::fabs(v - std::floor(v)) <= 2.220446049250313e-16) {
      std::snprintf(expect, sizeof expect, "%.0f", v);
    } else {
      std::snprintf(expect, sizeof expect, "%f", v);
    }
    // Has to come after both formats, since either can lose digits: 1e-300 becomes "0" by the
    // first and 1.0 / 3 becomes "0.333333" by the second.
    if (std::strtod(expect, nullptr) != v) std::snprintf(expect, sizeof expect, "%s", shortestText(v).c_str());
    Tree t(jsonCreateDouble(v, -1));
    ASSERT_EQ(compact(t.get()), expect) << "value " << v;
  }
}

// The second argument decides how the 64 bits are read: 1 as unsigned, -1 as two's complement. All
// bits set therefore print as 18446744073709551615 or as -1. With the top bit clear both give the
// same digits, so 42 stays 42 under -1.
TEST_F(JsonNodeTest, PrintsIntegersBySign) {
  EXPECT_EQ(compact(Tree(jsonCreateInt(UINT64_MAX, 1)).get()), "18446744073709551615");
  EXPECT_EQ(compact(Tree(jsonCreateInt(UINT64_MAX, -1)).get()), "-1");
  EXPECT_EQ(compact(Tree(jsonCreateInt(0x8000000000000000ULL, -1)).get()), "-9223372036854775808");
  EXPECT_EQ(compact(Tree(jsonCreateInt(0x8000000000000000ULL, 1)).get()), "9223372036854775808");
  EXPECT_EQ(compact(Tree(jsonCreateInt(42, -1)).get()), "42");
  EXPECT_EQ(compact(Tree(jsonCreateInt(0, 1)).get()), "0");
}

// ---------------------------------------------------------------------------------------------
// Values, prefixes, errors

TEST_F(JsonNodeTest, LiteralsArePrefixTestsAndTrailingTextIsIgnored) {
  // Parsing ends after the first complete value, so "nullx" and "[1] [2]" succeed. The row with
  // \x01 shows that this control byte is skipped like a blank before a value.
  struct {
    const char* text;
    int kind;
    const char* printed;
  } cases[] = {
      {"nullx", JsonKindNull, "null"},
      {"{}abc", JsonKindObject, "{}"},
      {"true", JsonKindTrue, "true"},
      {"falsey", JsonKindFalse, "false"},
      {" \t\r\n\x01[ ]  ", JsonKindArray, "[]"},
      {"[1] [2]", JsonKindArray, "[1]"},
      {"\"text\"", JsonKindString, "\"text\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t(jsonParse(c.text));
    ASSERT_TRUE(t);
    EXPECT_EQ(jsonKind(t.get()), c.kind);
    EXPECT_EQ(compact(t.get()), c.printed);
    // Text left over after the value is not reported; the position stays null.
    EXPECT_EQ(jsonErrorPosition(), nullptr);
  }
  Tree t(jsonParse("true"));
  EXPECT_EQ(t->valueInt, 1u);
}

TEST_F(JsonNodeTest, ErrorsPointAtTheOffendingByte) {
  struct {
    const char* text;
    // Counted in bytes from the start of the text. A bad literal is reported where it starts: in
    // the row with "tru" that is the t at 13, not the brace after it. Text that ends too early is
    // reported at its terminating zero, so "[1" gives 2. A byte order mark is not skipped and
    // fails at 0.
    long offset;
  } cases[] = {
      {"[1 2]", 3},
      {"{a:1}", 1},
      {"abc", 0},
      {"", 0},
      {"   x", 3},
      {"nul", 0},
      {"[1,]", 3},
      {"[", 1},
      {"[1", 2},
      {"{\"a\" 1}", 5},
      {"{\"a\":}", 5},
      {"{\"a\":1 \"b\":2}", 7},
      {"{\"a\":1,}", 7},
      {"{\"a\":1", 6},
      {"{\"a\":[1,{\"b\":tru}]}", 13},
      {"[\"abc", 5},
      {"\xEF\xBB\xBF{}", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t(jsonParse(c.text));
    EXPECT_FALSE(t);
    ASSERT_NE(jsonErrorPosition(), nullptr);
    // The subtraction is valid because the position points into the text that was passed in, so
    // that text must still be alive.
    EXPECT_EQ(jsonErrorPosition() - c.text, c.offset);
  }
  // The next parse starts from a clear position.
  Tree ok(jsonParse("[]"));
  EXPECT_EQ(jsonErrorPosition(), nullptr);
  // A null text also gives a null result but sets no position, so a caller must not read the
  // position after every failed parse without checking it.
  EXPECT_FALSE(jsonParse(nullptr));
  EXPECT_EQ(jsonErrorPosition(), nullptr);
}

TEST_F(JsonNodeTest, ObjectsKeepOrderAndRepeatedNames) {
  Tree t(jsonParse(" { \"b\" : 1 , \"a\" : [ true , null ] , \"b\" : \"x\" } "));
  ASSERT_TRUE(t);
  EXPECT_EQ(compact(t.get()), "{\"b\":1,\"a\":[true,null],\"b\":\"x\"}");
  // jsonArraySize counts the children of an object too, repeated names included.
  EXPECT_EQ(jsonArraySize(t.get()), 3);
  EXPECT_TRUE(linksConsistent(t.get()));
}

// ---------------------------------------------------------------------------------------------
// Strings

TEST_F(JsonNodeTest, StringEscapesAndSurrogatePairs) {
  // A surrogate pair joins into one code: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 =
  // 0x1f600, four bytes of UTF-8. Escapes that give no usable character are dropped without
  // failing the parse. Code 0 is among them, as a zero byte would end valueString early. An
  // unknown escape such as \x keeps the character after the backslash.
  struct {
    const char* json;
    const char* bytes;
  } cases[] = {
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"\"\\ud840\\udc00\"", "\xF0\xA0\x80\x80"},
      {"\"\\u0041\\u07FF\\u20AC\"", "A\xDF\xBF\xE2\x82\xAC"},
      {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
      {"\"\\\"\\\\\\/\"", "\"\\/"},
      {"\"\\x\\'\"", "x'"},
      {"\"a\\u0000b\"", "ab"},          // code 0: nothing
      {"\"a\\udc00b\"", "ab"},          // lone low surrogate
      {"\"a\\ud83db\"", "ab"},          // high surrogate without \u after it
      {"\"a\\ud83d\\u0041b\"", "aAb"},  // high surrogate before a code that is no low one
      {"\"a\\u12\"", "a"},              // short escape: nothing, closing quote kept
      {"\"caf\xC3\xA9 \xE4\xB8\xAD\"", "caf\xC3\xA9 \xE4\xB8\xAD"},
      {"\"abc", "abc"},    // no closing quote: ends at the end
      {"\"abc\\", "abc"},  // ends inside an escape
      {"\"ab\\u00", "ab"},
      {"\"ab\\ud83d\\u", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Tree t(jsonParse(c.json));
    ASSERT_TRUE(t);
    ASSERT_EQ(jsonKind(t.get()), JsonKindString);
    EXPECT_STREQ(t->valueString, c.bytes);
  }
}

TEST_F(JsonNodeTest, PrintsStringEscapes) {
  Tree t(jsonCreateString("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f\xC3\xA9"));
  EXPECT_EQ(compact(t.get()), "\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xC3\xA9\"");
  Tree back(jsonParse(compact(t.get()).c_str()));
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->valueString, t->valueString);
}

TEST_F(JsonNodeTest, LongTextsPrintWhole) {
  std::string text;
  // Newlines and quotes at steps of 97 and 89 put the escapes, which print as two bytes for one,
  // at ever different offsets in the output.
  for (int i = 0; i < 60000; ++i) text += (i % 97 == 0) ? '\n' : (i % 89 == 0) ? '"' : static_cast<char>('a' + i % 26);
  Tree array(jsonCreateArray());
  jsonAddItemToArray(array.get(), jsonCreateString(text.c_str()));
  jsonAddItemToObject(array.get(), text.c_str(), jsonCreateString("v"));
  for (auto printer : {jsonPrintUnformatted, jsonPrint}) {
    char* out = printer(array.get());
    ASSERT_NE(out, nullptr);
    Tree back(jsonParse(out));
    // The printed text is freed before the tree is examined, so the tree must hold its own copy of
    // the string.
    jsonFree(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->firstChild->valueString, text);
  }
}

TEST_F(JsonNodeTest, MemberNamesAreEscapedAndDecoded) {
  Tree t(jsonParse("{\"a\\\"b\\u00e9\":1}"));
  ASSERT_TRUE(t);
  // Names go through the same decoding as string values; when printed, the quote is escaped again
  // but the é stays as its two UTF-8 bytes.
  EXPECT_STREQ(t->firstChild->memberName, "a\"b\xC3\xA9");
  EXPECT_EQ(compact(t.get()), "{\"a\\\"b\xC3\xA9\":1}");
}

// ---------------------------------------------------------------------------------------------
// Formatted layout

TEST_F(JsonNodeTest, FormattedLayout) {
  // Objects put each member on its own line, with one tab per enclosing object and a tab after the
  // colon; an empty object still breaks the line. Arrays stay on one line and add no indentation,
  // which is why "c", inside three objects and an array, gets three tabs.
  struct {
    const char* json;
    const char* layout;
  } cases[] = {
      {"{\"a\":1}", "{\n\t\"a\":\t1\n}"},
      {"{}", "{\n}"},
      {"[]", "[]"},
      {"[1,2,\"x\"]", "[1, 2, \"x\"]"},
      {"{\"a\":{\"b\":[1,{\"c\":2}]},\"d\":{}}",
       "{\n\t\"a\":\t{\n\t\t\"b\":\t[1, {\n\t\t\t\"c\":\t2\n\t\t}]\n\t},\n\t\"d\":\t{\n\t}\n}"},
      {"[{\"a\":1},{}]", "[{\n\t\"a\":\t1\n}, {\n}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Tree t(jsonParse(c.json));
    ASSERT_TRUE(t);
    EXPECT_EQ(formatted(t.get()), c.layout);
    Tree back(jsonParse(c.layout));
    ASSERT_TRUE(back);
    // Reading the layout back and printing it compactly shows that the added white space changes
    // nothing in the tree.
    EXPECT_EQ(compact(back.get()), compact(t.get()));
  }
}

// ---------------------------------------------------------------------------------------------
// Look-up and tree operations

TEST_F(JsonNodeTest, LookUpIgnoresAsciiCaseAndTakesTheFirst) {
  Tree t(jsonParse("{\"Key\":1,\"key\":2,\"\xC3\x89t\xC3\xA9\":3}"));
  ASSERT_TRUE(t);
  ASSERT_NE(jsonObjectItem(t.get(), "KEY"), nullptr);
  EXPECT_EQ(jsonObjectItem(t.get(), "KEY")->valueInt, 1u);
  EXPECT_EQ(jsonObjectItem(t.get(), "kEy")->valueInt, 1u);
  // The whole name has to match: neither a shorter nor a longer key finds the member.
  EXPECT_EQ(jsonObjectItem(t.get(), "ke"), nullptr);
  EXPECT_EQ(jsonObjectItem(t.get(), "keys"), nullptr);
  // Only ASCII letters fold: the é/É pair stays distinct.
  EXPECT_NE(jsonObjectItem(t.get(), "\xC3\x89t\xC3\xA9"), nullptr);
  // The second bytes, 0x89 and 0xA9, differ by 0x20, just as ASCII upper and lower case do.
  // Folding by that bit without checking for a letter would make these two names equal.
  EXPECT_EQ(jsonObjectItem(t.get(), "\xC3\xA9t\xC3\xA9"), nullptr);
  EXPECT_EQ(jsonObjectItem(t.get(), nullptr), nullptr);
  EXPECT_EQ(jsonObjectItem(nullptr, "key"), nullptr);

  // A member without a name matches no key, not even the empty one.
  jsonAddItemToArray(t.get(), jsonCreateNull());
  EXPECT_EQ(jsonObjectItem(t.get(), ""), nullptr);
}

TEST_F(JsonNodeTest, ArrayOperations) {
  Tree a(jsonCreateArray());
  jsonAddItemToArray(a.get(), jsonCreateInt(2, 1));
  jsonAddItemToArray(a.get(), jsonCreateInt(3, 1));
  jsonAddItemToArrayHead(a.get(), jsonCreateInt(1, 1));
  EXPECT_EQ(compact(a.get()), "[1,2,3]");
  EXPECT_EQ(jsonArraySize(a.get()), 3);
  EXPECT_EQ(jsonArrayItem(a.get(), 2)->valueInt, 3u);
  EXPECT_EQ(jsonArrayItem(a.get(), 3), nullptr);
  // A negative index is out of range like one past the end; it does not count from the back.
  EXPECT_EQ(jsonArrayItem(a.get(), -1), nullptr);

  // The three replacements cover the different links: the first item hangs on the parent's
  // firstChild, the last has no next sibling, and the middle one has neighbours on both sides.
  jsonReplaceItemInArray(a.get(), 0, jsonCreateString("first"));
  jsonReplaceItemInArray(a.get(), 2, jsonCreateString("last"));
  jsonReplaceItemInArray(a.get(), 1, jsonCreateBool(0));
  EXPECT_EQ(compact(a.get()), "[\"first\",false,\"last\"]");
  EXPECT_TRUE(linksConsistent(a.get()));

  // Detaching passes ownership to the caller. The sibling links must be cleared, because
  // jsonDelete follows nextSibling and would otherwise free "last" while the array still holds it.
  Tree detached(jsonDetachItemFromArray(a.get(), 1));
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->nextSibling, nullptr);
  EXPECT_EQ(detached->prevSibling, nullptr);
  EXPECT_EQ(compact(a.get()), "[\"first\",\"last\"]");
  EXPECT_EQ(jsonDetachItemFromArray(a.get(), 5), nullptr);

  jsonDeleteItemFromArray(a.get(), 0);
  EXPECT_EQ(compact(a.get()), "[\"last\"]");
  // Removing the only item has to reset firstChild too, or the array would point at a freed node.
  jsonDeleteItemFromArray(a.get(), 0);
  EXPECT_EQ(compact(a.get()), "[]");
  EXPECT_EQ(a->firstChild, nullptr);
  jsonDeleteItemFromArray(a.get(), 0);  // nothing there
  EXPECT_EQ(compact(a.get()), "[]");
}

TEST_F(JsonNodeTest, ObjectOperations) {
  Tree o(jsonCreateObject());
  // Adding never looks for an existing name, so a second "a" below becomes a further member.
  jsonAddItemToObject(o.get(), "a", jsonCreateInt(1, 1));
  jsonAddItemToObject(o.get(), "B", jsonCreateString("x"));
  jsonAddItemToObject(o.get(), "a", jsonCreateTrue());
  EXPECT_EQ(compact(o.get()), "{\"a\":1,\"B\":\"x\",\"a\":true}");

  // Replacing gives the new item the name as passed; only the first match goes.
  jsonReplaceItemInObject(o.get(), "A", jsonCreateDouble(1.5, -1));
  EXPECT_EQ(compact(o.get()), "{\"A\":1.500000,\"B\":\"x\",\"a\":true}");
  jsonReplaceItemInObject(o.get(), "missing", jsonCreateNull());
  EXPECT_EQ(compact(o.get()), "{\"A\":1.500000,\"B\":\"x\",\"a\":true}");

  // Look-up ignores case, so "b" finds "B"; the detached node keeps its own spelling.
  Tree d(jsonDetachItemFromObject(o.get(), "b"));
  ASSERT_TRUE(d);
  EXPECT_STREQ(d->memberName, "B");
  EXPECT_EQ(compact(o.get()), "{\"A\":1.500000,\"a\":true}");
  // The first match for "a" is the member "A", so 1.5 goes and the later "a":true remains.
  jsonDeleteItemFromObject(o.get(), "a");
  EXPECT_EQ(compact(o.get()), "{\"a\":true}");
  jsonDeleteItemFromObject(o.get(), "nope");
  EXPECT_EQ(compact(o.get()), "{\"a\":true}");
  EXPECT_EQ(jsonDetachItemFromObject(o.get(), "nope"), nullptr);

  // Adding replaces the item's earlier name.
  Tree other(jsonParse("{\"old\":5}"));
  // A node has one pair of sibling links, so it must leave its old object before it is added to
  // another. From here until the add, nothing but this pointer owns it.
  JsonNode* moved = jsonDetachItemFromObject(other.get(), "old");
  jsonAddItemToObject(o.get(), "new", moved);
  EXPECT_EQ(compact(o.get()), "{\"a\":true,\"new\":5}");
  EXPECT_TRUE(linksConsistent(o.get()));
}

TEST_F(JsonNodeTest, CreateHelpers) {
  const int ints[] = {1, -2, 3};
  Tree ia(jsonCreateIntArray(ints, 3, -1));
  EXPECT_EQ(compact(ia.get()), "[1,-2,3]");
  // The integer array helper makes double nodes; they print as 1, -2 and 3 because whole doubles
  // print without a fraction.
  EXPECT_EQ(jsonKind(jsonArrayItem(ia.get(), 0)), JsonKindDouble);
  const float floats[] = {0.5f, 2.0f};
  EXPECT_EQ(compact(Tree(jsonCreateFloatArray(floats, 2)).get()), "[0.500000,2]");
  const double doubles[] = {0.25, -1.0};
  EXPECT_EQ(compact(Tree(jsonCreateDoubleArray(doubles, 2)).get()), "[0.250000,-1]");
  const char* texts[] = {"a", "b\"", ""};
  EXPECT_EQ(compact(Tree(jsonCreateStringArray(texts, 3)).get()), "[\"a\",\"b\\\"\",\"\"]");
  EXPECT_EQ(compact(Tree(jsonCreateIntArray(ints, 0, 1)).get()), "[]");

  EXPECT_EQ(jsonKind(Tree(jsonCreateBool(7)).get()), JsonKindTrue);
  EXPECT_EQ(jsonKind(Tree(jsonCreateBool(0)).get()), JsonKindFalse);
  EXPECT_EQ(Tree(jsonCreateTrue())->valueInt, 1u);
  EXPECT_EQ(compact(Tree(jsonCreateNull()).get()), "null");
  // A null text makes an empty string node, not a null node.
  EXPECT_EQ(compact(Tree(jsonCreateString(nullptr)).get()), "\"\"");
}

TEST_F(JsonNodeTest, ReferencesShowAnotherTreeAndLeaveItAlone) {
  // Installed before the first node is made, so that every block of this test is counted.
  CountingHooks::install();
  {
    // The inner scope frees the Trees before live is read. The borrowed trees are declared first
    // and so destroyed last, after the references to them.
    Tree shared(jsonParse("{\"x\":[1,2],\"s\":\"text\"}"));
    Tree str(jsonCreateString("borrowed"));
    Tree holder(jsonCreateObject());
    jsonAddItemReferenceToObject(holder.get(), "ref", shared.get());
    jsonAddItemReferenceToObject(holder.get(), "str", str.get());
    Tree list(jsonCreateArray());
    jsonAddItemReferenceToArray(list.get(), shared.get());
    EXPECT_EQ(compact(holder.get()), "{\"ref\":{\"x\":[1,2],\"s\":\"text\"},\"str\":\"borrowed\"}");
    EXPECT_EQ(compact(list.get()), "[{\"x\":[1,2],\"s\":\"text\"}]");
    // The name "ref" belongs to the reference node; the shared tree stays nameless.
    EXPECT_EQ(shared->memberName, nullptr);
    holder.reset();
    list.reset();
    // The borrowed tree and text are whole after their references went.
    EXPECT_EQ(compact(shared.get()), "{\"x\":[1,2],\"s\":\"text\"}");
    EXPECT_STREQ(str->valueString, "borrowed");
  }
  // A leak would leave the count above zero, and releasing the borrowed blocks twice would take it
  // below.
  EXPECT_EQ(CountingHooks::live, 0);
}

TEST_F(JsonNodeTest, DeleteTakesFollowingSiblings) {
  CountingHooks::install();
  JsonNode* a = jsonCreateInt(1, 1);
  JsonNode* b = jsonParse("{\"deep\":[[[1]]]}");
  // The two nodes are linked by hand and have no parent, so b can be reached only through a.
  a->nextSibling = b;
  b->prevSibling = a;
  jsonDelete(a);
  EXPECT_EQ(CountingHooks::live, 0);
  jsonDelete(nullptr);
}

TEST_F(JsonNodeTest, ItemsThatCannotBeLinkedAreDeleted) {
  CountingHooks::install();
  {
    Tree a(jsonParse("[1]"));
    // The call takes ownership of the item even if index 4 does not exist. Callers must neither
    // free nor use an item after passing it in, whether or not it was linked.
    jsonReplaceItemInArray(a.get(), 4, jsonParse("[1,2,3]"));
    jsonReplaceItemInObject(a.get(), "x", jsonCreateString("s"));
    jsonAddItemToArray(nullptr, jsonCreateString("s"));
    jsonAddItemToObject(nullptr, "n", jsonCreateString("s"));
    EXPECT_EQ(compact(a.get()), "[1]");
  }
  EXPECT_EQ(CountingHooks::live, 0);
}

// ---------------------------------------------------------------------------------------------
// Allocation hooks

TEST_F(JsonNodeTest, EverythingGoesThroughTheHooks) {
  const char* doc = "{\"name\":\"Tessaly\",\"list\":[1,2.5,\"\\u00e9\",{\"k\":null}],\"t\":true}";
  CountingHooks::install();
  Tree t(jsonParse(doc));
  ASSERT_TRUE(t);
  // The document has nine values: the object, its three members, the four items of the list and
  // the null under "k".
  EXPECT_GE(CountingHooks::live, 9);  // one block per node at least
  char* text = jsonPrint(t.get());
  ASSERT_NE(text, nullptr);
  long withText = CountingHooks::live;
  jsonFree(text);
  // Just one block goes, so the finished text is a single block and whatever else the printer used
  // was already released.
  EXPECT_EQ(CountingHooks::live, withText - 1);
  // Must come before the hooks are reset, or these blocks would be freed without being counted.
  t.reset();
  EXPECT_EQ(CountingHooks::live, 0);
  jsonInitHooks(nullptr);
  long before = CountingHooks::allocations;
  Tree again(jsonParse(doc));
  EXPECT_EQ(CountingHooks::allocations, before);  // the C runtime's again
}

TEST_F(JsonNodeTest, OutOfMemoryFailsCleanlyAtEveryStep) {
  const char* doc = "{\"name\":\"Tess\\u00e9ly\",\"list\":[1,2.5,\"x\",{\"k\":null}],\"o\":{}}";
  std::string expectCompact;
  {
    Tree t(jsonParse(doc));
    // Taken with the normal allocator, before any pass that refuses memory.
    expectCompact = compact(t.get());
  }
  for (long failAt = 0; failAt < 40; ++failAt) {
    SCOPED_TRACE(failAt);
    CountingHooks::install(failAt);
    JsonNode* t = jsonParse(doc);
    // Once the limit lies past what parsing needs, the tree is whole and printing may be what
    // fails. A print gives either the full text or null, never a part, and jsonFree accepts the
    // null.
    if (t) {
      char* out = jsonPrintUnformatted(t);
      if (out) EXPECT_EQ(std::string(out), expectCompact);
      jsonFree(out);
      char* pretty = jsonPrint(t);
      jsonFree(pretty);
      jsonDelete(t);
    } else {
      // Running out of memory also sets an error position, so the position alone does not prove
      // that the text is malformed.
      EXPECT_NE(jsonErrorPosition(), nullptr);
    }
    EXPECT_EQ(CountingHooks::live, 0);
  }
  // A long print takes several blocks; failing any of them gives null and no leak.
  std::string big = "[";
  // Each item takes 13 bytes, so the whole text is 260,003 bytes long.
  for (int i = 0; i < 20000; ++i) big += "\"abcdefghij\",";
  big += "0]";
  // The tree is built with the default allocator, so live and failFrom apply to the printer alone.
  // The tree's blocks are released later through the counting hook, which passes them to
  // std::free.
  jsonInitHooks(nullptr);
  Tree t(jsonParse(big.c_str()));
  ASSERT_TRUE(t);
  long failures = 0;
  for (long failAt = 0;; ++failAt) {
    // The loop has no bound of its own; this stops it if printing never succeeds.
    ASSERT_LT(failAt, 100);
    CountingHooks::install(failAt);
    char* out = jsonPrintUnformatted(t.get());
    if (!out) {
      ++failures;
      EXPECT_EQ(CountingHooks::live, 0);
      continue;
    }
    EXPECT_EQ(std::string(out), big);
    jsonFree(out);
    EXPECT_EQ(CountingHooks::live, 0);
    break;
  }
  // Printing first succeeds when failAt equals the number of blocks it requests, so failures is
  // that number.
  EXPECT_GE(failures, 3);
}

// ---------------------------------------------------------------------------------------------
// Limits

TEST_F(JsonNodeTest, NestingBeyondTheLimitIsRefused) {
  // Exactly JsonMaxDepth levels are still accepted, by both the parser and the printer.
  std::string ok = std::string(JsonMaxDepth, '[') + std::string(JsonMaxDepth, ']');
  Tree t(jsonParse(ok.c_str()));
  ASSERT_TRUE(t);
  EXPECT_EQ(compact(t.get()), ok);

  std::string over = std::string(JsonMaxDepth + 1, '[') + std::string(JsonMaxDepth + 1, ']');
  EXPECT_FALSE(Tree(jsonParse(over.c_str())));
  // Offsets start at 0, so JsonMaxDepth is the first bracket too many. The text is kept in a
  // variable because the position points into it.
  EXPECT_EQ(jsonErrorPosition() - over.c_str(), JsonMaxDepth);

  // Far deeper than any stack would take by recursion.
  std::string huge(1000000, '[');
  EXPECT_FALSE(Tree(jsonParse(huge.c_str())));
  EXPECT_EQ(jsonErrorPosition() - huge.c_str(), JsonMaxDepth);

  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(Tree(jsonParse(objects.c_str())));
  // Every level is the five bytes {"a": so the refused brace is at five times the limit. Objects
  // count towards the same limit as arrays.
  EXPECT_EQ(jsonErrorPosition() - objects.c_str(), 5L * JsonMaxDepth);
}

TEST_F(JsonNodeTest, TooDeepBuiltTreesDoNotPrintButDelete) {
  CountingHooks::install();
  JsonNode* root = jsonCreateArray();
  JsonNode* at = root;
  for (int i = 0; i < 1000000; ++i) {
    JsonNode* next = jsonCreateObject();
    // Adding items checks no depth, so a tree built by hand can go deeper than any the parser
    // would return.
    jsonAddItemToObject(at, "k", next);
    at = next;
  }
  // The printer refuses with null once the limit is passed, instead of using up the stack on a
  // million levels.
  EXPECT_EQ(jsonPrintUnformatted(root), nullptr);
  EXPECT_EQ(jsonPrint(root), nullptr);
  // Deletion has no such limit: it must free the whole chain, and with one stack frame per level a
  // million levels could overflow the stack.
  jsonDelete(root);
  EXPECT_EQ(CountingHooks::live, 0);
}

}  // namespace
