// Parsing and printing do not depend on the process locale. Each test builds the locale it needs
// into its own folder with localedef (from Debian's locales package) and switches to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <string>

#include "app/util/jsonnode.h"
#include "app/util/jsonobject.h"
#include "tests/support/machine_fixture.h"

namespace {

// Builds the locale `name` from the source `input` and charmap into dir and makes it the
// process's locale. Returns an empty text on success, else why it could not be made.
std::string switchToLocale(const testsupport::TempDir& dir, const std::string& input, const std::string& charmap,
                           const std::string& name) {
  if (std::setlocale(LC_ALL, name.c_str())) return std::string();  // installed already
  const char* localedef = "/usr/bin/localedef";
  if (::access(localedef, X_OK) != 0) return "localedef is not installed";
  std::string out;
  testsupport::runTool(localedef, {"-i", input, "-f", charmap, dir.path(name)}, &out);
  ::setenv("LOCPATH", dir.dir().c_str(), 1);
  if (!std::setlocale(LC_ALL, name.c_str())) return "locale " + name + " could not be made: " + out;
  return std::string();
}

class JsonLocaleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
  testsupport::TempDir dir_;
};

std::string take(char* text) {
  std::string s = text ? text : "<null>";
  jsonFree(text);
  return s;
}

TEST_F(JsonLocaleTest, DecimalCommaLocaleChangesNothing) {
  std::string why = switchToLocale(dir_, "de_DE", "UTF-8", "de_DE.UTF-8");
  if (!why.empty()) GTEST_SKIP() << why;
  std::locale::global(std::locale("de_DE.UTF-8"));
  char probe[32];
  std::snprintf(probe, sizeof probe, "%f", 1.5);
  ASSERT_STREQ(probe, "1,500000") << "the locale did not take effect";

  JsonNode* t = jsonParse("[2.5,1e2,-0.125,0.0000001,1e20,{\"x\":3.75}]");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(jsonArrayItem(t, 0)->valueDouble, 2.5);
  EXPECT_EQ(take(jsonPrintUnformatted(t)), "[2.500000,100,-0.125000,1e-07,100000000000000000000,{\"x\":3.750000}]");
  EXPECT_EQ(take(jsonPrint(t)), "[2.500000, 100, -0.125000, 1e-07, 100000000000000000000, {\n\t\"x\":\t3.750000\n}]");
  jsonDelete(t);

  JsonObject o("{\"d\":1.5,\"big\":12345678901.5,\"tiny\":2.5e-7}");
  EXPECT_EQ(o("d"), "1.500000");
  EXPECT_EQ(o("big"), "1.234568e+10");
  EXPECT_EQ(o("tiny"), "2.500000e-07");
  double d = 0;
  EXPECT_TRUE(o.Get("d", d));
  EXPECT_EQ(d, 1.5);
  JsonObject built;
  built.Add("f", 0.5f);
  built.Add("d", -3.25);
  EXPECT_EQ(built.ToString(), "{\"f\":0.500000,\"d\":-3.250000}");
  EXPECT_TRUE(JsonObject(built.ToString()) == built);
}

TEST_F(JsonLocaleTest, TurkishCaseRulesDoNotAffectLookUp) {
  // In this locale tolower('I') is the dotless i, which would break a look-up that used it.
  std::string why = switchToLocale(dir_, "tr_TR", "ISO-8859-9", "tr_TR.ISO-8859-9");
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_NE(std::tolower('I'), 'i') << "the locale did not take effect";
  JsonObject o("{\"id\":\"7\",\"FILE\":\"x\"}");
  std::string v;
  EXPECT_TRUE(o.Get("ID", v));
  EXPECT_EQ(v, "7");
  EXPECT_TRUE(o.Get("file", v));
  EXPECT_EQ(v, "x");
}

}  // namespace
