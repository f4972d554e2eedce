// JsonObject: typed reads and writes by name and index, wrappers, copies, error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/util/jsonobject.h"

namespace {

const char kReply[] =
    "{\"verNo\":\"2.1.0\",\"releaseDate\":20190101,\"note\":\"fixes\",\"ratio\":2.0,"
    "\"flag\":true,\"off\":false,\"nothing\":null,\"list\":[1,\"two\",3.5],\"sub\":{\"k\":\"v\"}}";

TEST(JsonObjectTest, TextMembersIgnoreNameCase) {
  JsonObject o(kReply);
  for (const char* name : {"verNo", "VERNO", "VerNo", "verno"}) {
    std::string v;
    EXPECT_TRUE(o.Get(name, v)) << name;
    EXPECT_EQ(v, "2.1.0");
  }
  std::string v = "kept";
  EXPECT_FALSE(o.Get("missing", v));
  EXPECT_EQ(v, "kept");
  EXPECT_FALSE(o.Get("releaseDate", v));  // an integer is no text
  EXPECT_EQ(v, "kept");
  EXPECT_TRUE(o.ErrorText().empty());
}

TEST(JsonObjectTest, ReadersAcceptOnlyTheirKind) {
  JsonObject o(kReply);
  int32_t i32 = -1;
  EXPECT_TRUE(o.Get("releaseDate", i32));
  EXPECT_EQ(i32, 20190101);
  int64_t i64 = -1;
  EXPECT_FALSE(o.Get("ratio", i64));  // 2.0 is a double
  EXPECT_EQ(i64, -1);
  double d = 0;
  EXPECT_TRUE(o.Get("ratio", d));
  EXPECT_EQ(d, 2.0);
  EXPECT_FALSE(o.Get("releaseDate", d));  // an integer is no double
  float f = 0;
  EXPECT_TRUE(o.Get("ratio", f));
  EXPECT_EQ(f, 2.0f);
  bool b = false;
  EXPECT_TRUE(o.Get("flag", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(o.Get("off", b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(o.Get("nothing", b));
  EXPECT_FALSE(o.Get("releaseDate", b));
  uint64_t u64 = 7;
  EXPECT_FALSE(o.Get("verNo", u64));
  EXPECT_EQ(u64, 7u);
}

TEST(JsonObjectTest, IntegerWidths) {
  JsonObject o("{\"big\":4294967297,\"neg\":-2,\"max\":18446744073709551615,\"min\":-9223372036854775808}");
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  EXPECT_TRUE(o.Get("big", i32));
  EXPECT_EQ(i32, 1);  // low 32 bits
  EXPECT_TRUE(o.Get("big", u32));
  EXPECT_EQ(u32, 1u);
  EXPECT_TRUE(o.Get("big", i64));
  EXPECT_EQ(i64, 4294967297LL);
  EXPECT_TRUE(o.Get("neg", i32));
  EXPECT_EQ(i32, -2);
  EXPECT_TRUE(o.Get("neg", u32));
  EXPECT_EQ(u32, 0xFFFFFFFEu);
  EXPECT_TRUE(o.Get("max", u64));
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_TRUE(o.Get("min", i64));
  EXPECT_EQ(i64, INT64_MIN);
}

TEST(JsonObjectTest, FloatNarrowingOfAHugeDouble) {
  JsonObject o("[1e300,-1e300]");
  float f = 0;
  EXPECT_TRUE(o.Get(0u, f));
  EXPECT_TRUE(std::isinf(f) && f > 0);
  EXPECT_TRUE(o.Get(1u, f));
  EXPECT_TRUE(std::isinf(f) && f < 0);
}

// Copies go through the compact text: a double keeps its value through it. A whole double comes
// back as an integer within 64 bits (the text has no point), as a double beyond.
TEST(JsonObjectTest, CopiesKeepEveryDoublesValue) {
  struct {
    double value;
    bool stillDouble;
  } cases[] = {{1e-7, true},
               {-1e-7, true},
               {1.0 / 3, true},
               {2.5, true},
               {1e22, true},
               {-1e300, true},
               {1.0000000000000002, true},
               {4.0, false},
               {-9223372036854775808.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    JsonObject o;
    ASSERT_TRUE(o.Add("v", c.value));
    JsonObject copy(o);
    JsonObject assigned;
    assigned = o;
    for (const JsonObject* x : {&copy, &assigned}) {
      double d = 0;
      if (c.stillDouble) {
        ASSERT_TRUE(x->Get("v", d)) << x->ToString();
        EXPECT_EQ(d, c.value);
      } else {
        int64_t i = 0;
        ASSERT_TRUE(x->Get("v", i)) << x->ToString();
        EXPECT_EQ(static_cast<double>(i), c.value);
      }
    }
  }
}

TEST(JsonObjectTest, ParseErrorText) {
  JsonObject o("abc");
  EXPECT_TRUE(o.IsEmpty());
  EXPECT_EQ(o.ErrorText(), "prase json string error at abc");
  EXPECT_FALSE(o.Parse("{\"a\":1 \"b\":2}"));
  EXPECT_EQ(o.ErrorText(), "prase json string error at \"b\":2}");
  EXPECT_FALSE(o.Parse(""));
  EXPECT_EQ(o.ErrorText(), "prase json string error at ");
  EXPECT_TRUE(o.Parse("[1]"));
  EXPECT_EQ(o.ToString(), "[1]");
}

TEST(JsonObjectTest, ChangeErrorTexts) {
  JsonObject array("[1,2]");
  EXPECT_FALSE(array.Add("name", "v"));
  EXPECT_EQ(array.ErrorText(), "not a json object! json array?");
  EXPECT_EQ(array.ToString(), "[1,2]");
  EXPECT_FALSE(array.Replace("name", 1));
  EXPECT_FALSE(array.Delete("name"));
  EXPECT_FALSE(array.AddEmptySubObject("o"));
  EXPECT_FALSE(array.AddEmptySubArray("a"));
  EXPECT_EQ(array.ErrorText(), "not a json object! json array?");
  EXPECT_EQ(array.ToString(), "[1,2]");

  JsonObject object("{\"a\":1}");
  EXPECT_FALSE(object.Add(5));
  EXPECT_EQ(object.ErrorText(), "not a json array! json object?");
  EXPECT_FALSE(object.AddAsFirst("x"));
  EXPECT_FALSE(object.Replace(0u, 1));
  EXPECT_FALSE(object.Delete(0u));
  EXPECT_EQ(object.ErrorText(), "not a json array! json object?");
  EXPECT_EQ(object.ToString(), "{\"a\":1}");

  JsonObject empty;
  EXPECT_FALSE(empty.Replace("a", 1));
  EXPECT_EQ(empty.ErrorText(), "json data is null!");
  JsonObject empty2;
  EXPECT_FALSE(empty2.Delete(0u));
  EXPECT_EQ(empty2.ErrorText(), "json data is null!");
  EXPECT_FALSE(empty2.Delete("a"));
  EXPECT_FALSE(empty2.Replace(0u, "x"));
  EXPECT_TRUE(empty2.IsEmpty());

  JsonObject scalar("5");
  EXPECT_FALSE(scalar.Add("a", 1));
  EXPECT_EQ(scalar.ErrorText(), "not a json object! json array?");
  EXPECT_FALSE(scalar.Add(1));
  EXPECT_EQ(scalar.ErrorText(), "not a json array! json object?");
}

TEST(JsonObjectTest, AddByNameBuildsAnObjectWithEveryKind) {
  JsonObject o;
  EXPECT_TRUE(o.Add("s", std::string("t")));
  EXPECT_TRUE(o.Add("c", "chars"));
  EXPECT_TRUE(o.Add("i", int32_t{-5}));
  EXPECT_TRUE(o.Add("u", uint32_t{4000000000u}));
  EXPECT_TRUE(o.Add("I", int64_t{INT64_MIN}));
  EXPECT_TRUE(o.Add("U", uint64_t{UINT64_MAX}));
  EXPECT_TRUE(o.Add("b", true));
  EXPECT_TRUE(o.Add("f", 1.5f));
  EXPECT_TRUE(o.Add("d", 2.25));
  EXPECT_TRUE(o.AddEmptySubObject("o"));
  EXPECT_TRUE(o.AddEmptySubArray("a"));
  EXPECT_FALSE(o.IsArray());
  EXPECT_EQ(o.ToString(),
            "{\"s\":\"t\",\"c\":\"chars\",\"i\":-5,\"u\":4000000000,\"I\":-9223372036854775808,"
            "\"U\":18446744073709551615,\"b\":true,\"f\":1.500000,\"d\":2.250000,\"o\":{},\"a\":[]}");
  // What was written reads back as its kind.
  int32_t i = 0;
  EXPECT_TRUE(o.Get("i", i));
  EXPECT_EQ(i, -5);
  uint32_t u = 0;
  EXPECT_TRUE(o.Get("u", u));
  EXPECT_EQ(u, 4000000000u);
  float f = 0;
  EXPECT_TRUE(o.Get("F", f));
  EXPECT_EQ(f, 1.5f);
}

TEST(JsonObjectTest, RepeatedNamesKeepBothAndTheFirstCounts) {
  JsonObject o;
  EXPECT_TRUE(o.Add("k", "first"));
  EXPECT_TRUE(o.Add("K", "second"));
  EXPECT_EQ(o.ToString(), "{\"k\":\"first\",\"K\":\"second\"}");
  std::string v;
  EXPECT_TRUE(o.Get("k", v));
  EXPECT_EQ(v, "first");
  EXPECT_TRUE(o.Delete("K"));
  EXPECT_EQ(o.ToString(), "{\"K\":\"second\"}");
  EXPECT_TRUE(o.Delete("absent"));
  EXPECT_EQ(o.ToString(), "{\"K\":\"second\"}");
}

TEST(JsonObjectTest, ReplaceByName) {
  JsonObject o("{\"a\":1,\"b\":2,\"a\":3}");
  EXPECT_TRUE(o.Replace("A", "x"));
  EXPECT_EQ(o.ToString(), "{\"A\":\"x\",\"b\":2,\"a\":3}");
  EXPECT_FALSE(o.Replace("missing", 1));
  EXPECT_EQ(o.ToString(), "{\"A\":\"x\",\"b\":2,\"a\":3}");
  EXPECT_TRUE(o.Replace("b", JsonObject("[true]")));
  EXPECT_EQ(o.ToString(), "{\"A\":\"x\",\"b\":[true],\"a\":3}");
  EXPECT_FALSE(o.Replace("b", JsonObject()));
  EXPECT_EQ(o.ErrorText(), "prase json string error at ");
  EXPECT_EQ(o.ToString(), "{\"A\":\"x\",\"b\":[true],\"a\":3}");
}

TEST(JsonObjectTest, ArrayOperations) {
  JsonObject a;
  EXPECT_TRUE(a.Add(1));
  EXPECT_TRUE(a.IsArray());
  EXPECT_TRUE(a.Add("two"));
  EXPECT_TRUE(a.AddAsFirst(uint64_t{UINT64_MAX}));
  EXPECT_TRUE(a.Add(false));
  EXPECT_EQ(a.ToString(), "[18446744073709551615,1,\"two\",false]");
  EXPECT_EQ(a.GetArraySize(), 4);

  EXPECT_TRUE(a.Replace(1u, 2.5));
  EXPECT_FALSE(a.Replace(9u, 1));
  EXPECT_EQ(a.ToString(), "[18446744073709551615,2.500000,\"two\",false]");

  uint64_t u = 0;
  EXPECT_TRUE(a.Get(0u, u));
  EXPECT_EQ(u, UINT64_MAX);
  std::string s;
  EXPECT_TRUE(a.Get(2u, s));
  EXPECT_EQ(s, "two");
  EXPECT_FALSE(a.Get(9u, s));

  EXPECT_TRUE(a.Delete(0u));
  EXPECT_TRUE(a.Delete(7u));  // nothing there, still an array
  EXPECT_EQ(a.ToString(), "[2.500000,\"two\",false]");

  EXPECT_TRUE(a.Add(JsonObject("{\"x\":1}")));
  EXPECT_TRUE(a.AddAsFirst(JsonObject("[]")));
  EXPECT_EQ(a.ToString(), "[[],2.500000,\"two\",false,{\"x\":1}]");
  EXPECT_FALSE(a.Add(JsonObject("bad")));
  EXPECT_EQ(a.ErrorText(), "prase json string error at ");
  EXPECT_EQ(a.GetArraySize(), 5);

  JsonObject first;
  EXPECT_TRUE(first.AddAsFirst(uint64_t{UINT64_MAX}));
  EXPECT_EQ(first.ToString(), "[18446744073709551615]");
  EXPECT_EQ(JsonObject("{}").GetArraySize(), 0);
}

// Every value kind through every writer: append, insert first, replace by index and by name.
TEST(JsonObjectTest, EveryKindThroughEveryWriter) {
  auto check = [](const auto& value, const std::string& text) {
    SCOPED_TRACE(text);
    JsonObject a;
    EXPECT_TRUE(a.Add(value));
    EXPECT_TRUE(a.AddAsFirst(value));
    EXPECT_TRUE(a.Add(0));
    EXPECT_TRUE(a.Replace(2u, value));
    EXPECT_EQ(a.ToString(), "[" + text + "," + text + "," + text + "]");
    JsonObject o("{\"k\":0,\"K\":1}");
    EXPECT_TRUE(o.Replace("K", value));
    EXPECT_TRUE(o.Add("n", value));
    EXPECT_EQ(o.ToString(), "{\"K\":" + text + ",\"K\":1,\"n\":" + text + "}");
  };
  check(std::string("s"), "\"s\"");
  check("c", "\"c\"");
  check(int32_t{INT32_MIN}, "-2147483648");
  check(uint32_t{UINT32_MAX}, "4294967295");
  check(int64_t{-1}, "-1");
  check(uint64_t{UINT64_MAX}, "18446744073709551615");
  check(false, "false");
  check(0.25f, "0.250000");
  check(-1e20, "-100000000000000000000");
  check(JsonObject("{\"x\":[1,\"y\"]}"), "{\"x\":[1,\"y\"]}");
}

TEST(JsonObjectTest, MembersAsText) {
  JsonObject o(
      "{\"s\":\"text\",\"i\":-5,\"u\":18446744073709551615,\"d\":1.5,\"big\":1e10,\"tiny\":1e-7,"
      "\"zero\":0.0,\"t\":true,\"f\":false,\"n\":null,\"a\":[1],\"o\":{}}");
  struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"s", "text"},
      {"i", "-5"},
      {"u", "18446744073709551615"},
      {"d", "1.500000"},
      {"big", "1.000000e+10"},
      {"tiny", "1.000000e-07"},
      {"zero", "0.000000e+00"},
      {"T", "true"},
      {"f", "false"},
      {"n", ""},
      {"a", ""},
      {"o", ""},
      {"missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(o(c.name), c.text) << c.name;
  JsonObject a("[\"x\",-1,2.5]");
  EXPECT_EQ(a(0u), "x");
  EXPECT_EQ(a(1u), "-1");
  EXPECT_EQ(a(2u), "2.500000");
  EXPECT_EQ(a(3u), "");
}

TEST(JsonObjectTest, GetIntoAnObjectCopiesTheMember) {
  JsonObject o(kReply);
  JsonObject sub;
  EXPECT_TRUE(o.Get("SUB", sub));
  EXPECT_EQ(sub.ToString(), "{\"k\":\"v\"}");
  EXPECT_TRUE(sub.Add("new", 1));
  std::string v;
  EXPECT_FALSE(o["sub"].Get("new", v));  // the original is untouched
  JsonObject list;
  EXPECT_TRUE(o.Get("list", list));
  EXPECT_EQ(list.ToString(), "[1,\"two\",3.500000]");
  JsonObject scalar;
  EXPECT_TRUE(o.Get("ratio", scalar));
  EXPECT_EQ(scalar.ToString(), "2");
  EXPECT_FALSE(o.Get("missing", list));
  EXPECT_EQ(list.ToString(), "[1,\"two\",3.500000]");
  // Reading a member into the object itself.
  EXPECT_TRUE(o.Get("sub", o));
  EXPECT_EQ(o.ToString(), "{\"k\":\"v\"}");
}

TEST(JsonObjectTest, CopiesAreDeep) {
  JsonObject a("{\"x\":[1,2]}");
  JsonObject b(a);
  JsonObject c(&a);
  JsonObject d(static_cast<const JsonObject*>(nullptr));
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == c);
  EXPECT_TRUE(b.Add("y", 1));
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.ToString(), "{\"x\":[1,2]}");
  c = b;
  EXPECT_EQ(c.ToString(), "{\"x\":[1,2],\"y\":1}");
  const JsonObject& alias = c;
  c = alias;
  EXPECT_EQ(c.ToString(), "{\"x\":[1,2],\"y\":1}");
  EXPECT_TRUE(a.Add("self", a));
  EXPECT_EQ(a.ToString(), "{\"x\":[1,2],\"self\":{\"x\":[1,2]}}");
  JsonObject e(JsonObject{});
  EXPECT_TRUE(e.IsEmpty());
}

TEST(JsonObjectTest, WrappersByName) {
  JsonObject o("{\"sub\":{\"k\":1},\"s\":\"v\"}");
  JsonObject& missing = o["nope"];
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_EQ(&o["nope"], &missing);
  EXPECT_EQ(o.ToString(), "{\"sub\":{\"k\":1},\"s\":\"v\"}");  // not attached

  // A wrapper of a member sees and changes the parent's tree; names differing in case share it.
  JsonObject& sub = o["SUB"];
  EXPECT_EQ(&o["sub"], &sub);
  EXPECT_EQ(sub.ToString(), "{\"k\":1}");
  EXPECT_TRUE(sub.Add("added", true));
  EXPECT_EQ(o.ToString(), "{\"sub\":{\"k\":1,\"added\":true},\"s\":\"v\"}");
  EXPECT_EQ(o["sub"]("k"), "1");
  EXPECT_EQ(o["s"].ToString(), "\"v\"");

  // Replacing or deleting the member drops its wrappers; a new wrapper sees the new value.
  EXPECT_TRUE(o.Replace("sub", JsonObject("{\"k\":2}")));
  EXPECT_EQ(o["sub"].ToString(), "{\"k\":2}");
  EXPECT_EQ(o["SUB"].ToString(), "{\"k\":2}");
  EXPECT_TRUE(o.Delete("Sub"));
  EXPECT_TRUE(o["sub"].IsEmpty());
  EXPECT_TRUE(o.Add("sub", JsonObject("[3]")));
  EXPECT_EQ(o["sub"].ToString(), "[3]");
  EXPECT_EQ(o["sub"](0u), "3");

  o.Clear();
  EXPECT_TRUE(o.IsEmpty());
  EXPECT_TRUE(o["sub"].IsEmpty());
}

TEST(JsonObjectTest, WrappersByIndex) {
  JsonObject a("[10,20,30]");
  EXPECT_EQ(a[1u].ToString(), "20");
  EXPECT_EQ(&a[1u], &a[1u]);
  EXPECT_TRUE(a[3u].IsEmpty());
  EXPECT_TRUE(a.Add(40));
  EXPECT_EQ(a[3u].ToString(), "40");  // the empty wrapper at 3 went with the append
  EXPECT_TRUE(a.AddAsFirst(0));
  EXPECT_EQ(a[1u].ToString(), "10");
  EXPECT_TRUE(a.Replace(1u, "ten"));
  EXPECT_EQ(a[1u].ToString(), "\"ten\"");
  EXPECT_TRUE(a.Delete(0u));
  EXPECT_EQ(a[0u].ToString(), "\"ten\"");
  EXPECT_EQ(a[3u].ToString(), "40");
  EXPECT_TRUE(a.Parse("{\"x\":1}"));
  EXPECT_TRUE(a[0u].IsEmpty());  // objects are not read by index
}

TEST(JsonObjectTest, FormattedText) {
  JsonObject o;
  o.Add("a", 1);
  EXPECT_EQ(o.ToFormattedString(), "{\n\t\"a\":\t1\n}");
  EXPECT_EQ(JsonObject().ToFormattedString(), "");
  EXPECT_EQ(JsonObject().ToString(), "");
  JsonObject n("{\"list\":[1,{\"k\":\"v\"}]}");
  EXPECT_EQ(n.ToFormattedString(), "{\n\t\"list\":\t[1, {\n\t\t\"k\":\t\"v\"\n\t}]\n}");
}

}  // namespace
