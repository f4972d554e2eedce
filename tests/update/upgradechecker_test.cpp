/*
 * Drives the update checker against loopback HTTP servers and compares three things: the outcome,
 * the version details handed to the callback, and the request targets the server recorded.
 * Registry values steer the checker, namely the server's base address and the path of the key that
 * enciphers the report. The fixture points the registry at its server and wires settings, report
 * sources and an outcome hook; a test then sets routes, runs a check and reads what was collected.
 * Callbacks can come on a check thread, so the collected data shares one mutex. The last tests
 * cover the HTTP getter and a simulated installation.
 */
#include "app/services/upgradechecker.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/services/settingsstore.h"
#include "app/util/appconstants.h"
#include "app/util/cryptohelpers.h"
#include "app/util/httper.h"
#include "platform/registry.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wait.h"
#include "tests/update/http_test_server.h"
#include "tests/update/rsa_reference.h"

#ifdef TESSALY_UPDATE_WITH_MODULE
#include "app/services/fingerprintservice.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#endif

namespace {

using updatetest::TestHttpServer;

// The server looks routes up without the query, so this bare path is the route key although each
// check asks for it with "?deviceId=..." behind it.
const char* const kCheckPath = "/appcast/VelorinRelease_RV.php";
// The report that the fixture's two sources must give: "d" from the first, "uid" from the second.
const char* const kReport = "{\"d\":\"2026-12-31 09:00:00\",\"uid\":\"MOD-A\"}";

// Made on the first call and kept to the end of the process. QCoreApplication holds on to argc by
// reference and to argv, so both have to live as long as it does, hence the statics.
void ensureApp() {
  static int argc = 1;
  static char name[] = "update_check_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

std::string productKey() { return QString::fromStdU16String(registryKeyPath()).toStdString(); }

// A failed write ends only this helper, not the calling test: the failure is recorded and the test
// runs on with the old value.
void setRegistry(const char* name, const std::string& value) {
  ASSERT_TRUE(platform::RegistryHive::localMachine().writeString(productKey(), name, value));
}

// The values are pasted in without JSON escaping, so a caller passes them already escaped. A C++
// literal with four backslashes puts two into the JSON, which the parser reads as one.
std::string replyJson(const std::string& verNo, const std::string& noteUrl = "",
                      const std::string& downloadUrl = "http://127.0.0.1/download/Tessaly.exe") {
  return "{\"verNo\":\"" + verNo + "\",\"releaseDate\":\"2027-01-15\",\"noteUrl\":\"" + noteUrl +
         "\",\"downloadUrl\":\"" + downloadUrl + "\"}";
}

// The data enciphered into a request's deviceId, read back with the key's public half as the
// update server reads it.
std::string reportOf(const std::string& target, const std::string& pem) {
  // Each early return gives its own marker text, so a failed comparison shows which step went
  // wrong.
  std::string prefix = std::string(kCheckPath) + "?deviceId=";
  if (target.rfind(prefix, 0) != 0) return "<no deviceId>";
  std::string param = target.substr(prefix.size());
  // Tested before decoding because fromBase64 by default skips characters outside its alphabet and
  // would hide them. An "&" would mean a second parameter; "=" is let through, as the padding is
  // kept.
  if (param.find_first_of("+/&") != std::string::npos) return "<not URL-safe Base64>";
  QByteArray block = QByteArray::fromBase64(QByteArray::fromStdString(param), QByteArray::Base64UrlEncoding);
  updatetest::RsaNumbers k;
  if (!updatetest::readRsaNumbers(pem, &k)) return "<bad key>";
  // Only the modulus and the public exponent are used, so the PEM may hold a private or a public
  // key. A key other than the one used for the report gives "<bad block>".
  return updatetest::recoverData(block.toStdString(), k);
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here keeps the test body from running. Port 0 means that the server could
  // not bind or listen and has no thread.
  void SetUp() override {
    ensureApp();
    ASSERT_NE(server_.port(), 0);
    setRegistry(updateServerValueName(), server_.base());
    settings_ = std::make_unique<SettingsStore>(QString::fromStdString(folder_.dir()));
    checker_.setSettings(settings_.get());
    // Fixed texts in place of the real sources, so that the report can be compared with kReport
    // character by character.
    checker_.setReportSources([] { return std::string("2026-12-31 09:00:00"); }, [] { return std::string("MOD-A"); });
    checker_.setTimeoutMs(5000);
    // Takes lock_, as the recorder's callback does. The mutex is not recursive, so a test must not
    // hold it while it runs a check or waits for one.
    checker_.setOutcomeHook([this](UpgradeCheckOutcome o) {
      std::lock_guard<std::mutex> guard(lock_);
      outcomes_.push_back(o);
    });
  }
  // Ends a check that still runs before the members it uses are destroyed. A test may already have
  // called shutdown() itself, so a second call has to be harmless.
  void TearDown() override { checker_.shutdown(); }

  // Replaces the answer set before. The fields left out keep their defaults: the body is sent
  // once, with its true Content-Length.
  void reply(int status, const std::string& body, int delayMs = 0) {
    server_.route(kCheckPath, {status, body, delayMs});
  }

  // The callback holds this fixture's address, so it must not outlive the fixture. The thread id
  // is kept to show later on which thread the callback ran.
  NewVersionCallback recorder() {
    return [this](VersionInfo info) {
      std::lock_guard<std::mutex> guard(lock_);
      got_.push_back(info);
      callbackThreads_.push_back(std::this_thread::get_id());
    };
  }
  // Hands out a copy, so the caller can index it without the lock while a check thread may still
  // add to the original.
  std::vector<VersionInfo> reported() {
    std::lock_guard<std::mutex> guard(lock_);
    return got_;
  }

  testsupport::TempMachine machine_;
  testsupport::TempDir folder_;
  TestHttpServer server_;
  std::unique_ptr<SettingsStore> settings_;
  // Guards the three vectors below, which the callback and the outcome hook fill.
  std::mutex lock_;
  std::vector<VersionInfo> got_;
  std::vector<std::thread::id> callbackThreads_;
  std::vector<UpgradeCheckOutcome> outcomes_;
  // Declared last and so destroyed first: the settings, the mutex and the vectors that its
  // callbacks refer to are still there when it goes.
  UpgradeChecker checker_;
};

TEST_F(UpdateCheckTest, NewerVersionIsReportedWithTheNoteFetchedFromNoteUrl) {
  reply(200, replyJson("20270115", server_.base() + "/notes/20270115.txt", "https://127.0.0.1/dl/Tessaly_2027.exe"));
  server_.route("/notes/20270115.txt", {200, "修复了若干问题\nFixes.", 0});

  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::Reported);
  ASSERT_EQ(reported().size(), 1u);
  VersionInfo expected;
  expected.insert("verNo", "20270115");
  expected.insert("releaseDate", "2027-01-15");
  expected.insert("note", QString::fromUtf8("修复了若干问题\nFixes."));
  expected.insert("downloadUrl", "https://127.0.0.1/dl/Tessaly_2027.exe");
  // Compares the whole map, so a member too many fails the test just as a wrong value does.
  EXPECT_EQ(reported()[0], expected);

  std::vector<std::string> requests = server_.requests();
  // Two requests, first the check and then the note: the download address is passed on but not
  // fetched.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(reportOf(requests[0], builtInSigningKeyPem()), kReport);
  EXPECT_EQ(requests[1], "/notes/20270115.txt");
}

TEST_F(UpdateCheckTest, EachKindOfReplyGivesItsOutcome) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* ignoreVerNo;
    UpgradeCheckOutcome outcome;
  };
  // Versions are compared for equality, not order: 20180101 is older than the program's 20190101
  // and still reported. A reply must begin with "{" and be longer than ten characters, and
  // {"verNo":1 has exactly ten. A text that passes this but does not parse, or has no usable
  // verNo, gives NoVersion instead.
  const std::vector<Case> cases = {
      {"an older version is reported too", 200, replyJson("20180101"), "", UpgradeCheckOutcome::Reported},
      {"only verNo", 200, "{\"verNo\":\"20270115\"}", "", UpgradeCheckOutcome::Reported},
      {"the program's own version", 200, replyJson("20190101"), "", UpgradeCheckOutcome::SameVersion},
      {"the ignored version", 200, replyJson("20270115"), "20270115", UpgradeCheckOutcome::IgnoredVersion},
      {"the ignored version in other letter case", 200, replyJson("V2027b"), "v2027B",
       UpgradeCheckOutcome::IgnoredVersion},
      {"another version than the ignored one", 200, replyJson("20270116"), "20270115", UpgradeCheckOutcome::Reported},
      {"an empty object is too short", 200, "{}", "", UpgradeCheckOutcome::UnusableReply},
      {"ten characters are too short", 200, "{\"verNo\":1", "", UpgradeCheckOutcome::UnusableReply},
      {"empty", 200, "", "", UpgradeCheckOutcome::UnusableReply},
      {"an HTML page", 200, "<html><body>Tessaly</body></html>", "", UpgradeCheckOutcome::UnusableReply},
      {"a blank before the object", 200, " " + replyJson("20270115"), "", UpgradeCheckOutcome::UnusableReply},
      {"malformed JSON", 200, "{\"verNo\":\"20270115\",\"releaseDate\":", "", UpgradeCheckOutcome::NoVersion},
      {"malformed JSON while a version is ignored", 200, "{\"verNo\":\"20270115\" \"x\"}", "20200101",
       UpgradeCheckOutcome::NoVersion},
      {"verNo missing", 200, "{\"releaseDate\":\"2027-01-15\"}", "", UpgradeCheckOutcome::NoVersion},
      {"verNo missing while a version is ignored", 200, "{\"releaseDate\":\"2027-01-15\"}", "20200101",
       UpgradeCheckOutcome::NoVersion},
      {"verNo not a text", 200, "{\"verNo\":20270115}", "", UpgradeCheckOutcome::NoVersion},
      {"verNo empty", 200, replyJson(""), "20200101", UpgradeCheckOutcome::NoVersion},
      {"a server error with a newer version in its body", 500, replyJson("20270115"), "",
       UpgradeCheckOutcome::HttpError},
      {"not found", 404, "not found", "", UpgradeCheckOutcome::HttpError},
  };
  for (const Case& c : cases) {
    // Set in every round, also to the empty text, or the ignored version of an earlier case would
    // still be in force.
    settings_->setIgnoreVerNo(c.ignoreVerNo);
    reply(c.status, c.body);
    // The list grows over the whole loop, so each case is judged by the growth: one more entry for
    // Reported, none for the other outcomes.
    size_t before = reported().size();
    EXPECT_EQ(checker_.check(recorder()), c.outcome) << c.name;
    EXPECT_EQ(reported().size(), before + (c.outcome == UpgradeCheckOutcome::Reported ? 1 : 0)) << c.name;
  }
  // A member that is missing counts as empty.
  EXPECT_EQ(reported()[1].value("releaseDate"), "");
  // Entry 1 is the case "only verNo", since the older version before it took entry 0. A new
  // reported case ahead of it would shift the index.
  EXPECT_EQ(reported()[1].value("note"), "");
  // All four keys are present though the reply held only one, so a receiver need not test for
  // them.
  EXPECT_EQ(reported()[1].keys(), (QStringList{"downloadUrl", "note", "releaseDate", "verNo"}));
}

TEST_F(UpdateCheckTest, ClearedIgnoredVersionIsReportedAgain) {
  reply(200, replyJson("20270115"));
  settings_->setIgnoreVerNo("20270115");
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::IgnoredVersion);
  // The empty text stands for no ignored version. The same checker sees the change, so the setting
  // is read anew for each check.
  settings_->setIgnoreVerNo("");
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::Reported);
}

TEST_F(UpdateCheckTest, NoteAndDownloadAddressesThatFailOrAreNoWebAddressesGiveEmptyTexts) {
  using Response = TestHttpServer::Response;
  struct Case {
    const char* name;
    std::string noteUrl, downloadUrl;
    Response noteAnswer;
    std::string note, download;
    bool noteFetched;
  };
  std::string base = server_.base();
  // The answers saying "unused" are there to be noticed: if the note were fetched in spite of its
  // address, that text would turn up in the result.
  const std::vector<Case> cases = {
      {"the note request fails", base + "/notes/n.txt", base + "/d.exe", Response{404, "no such note", 0}, "",
       base + "/d.exe", true},
      {"the note server errs", base + "/notes/n.txt", base + "/d.exe", Response{500, "oops", 0}, "", base + "/d.exe",
       true},
      {"an empty note address", "", base + "/d.exe", Response{200, "unused", 0}, "", base + "/d.exe", false},
      {"a local file as the note", "file:///etc/hostname", base + "/d.exe", Response{200, "unused", 0}, "",
       base + "/d.exe", false},
      {"a local program to download", base + "/notes/n.txt", "file:///C:/Windows/System32/cmd.exe",
       Response{200, "note", 0}, "note", "", true},
      {"a bare path to download", base + "/notes/n.txt", "C:\\\\evil.exe", Response{200, "note", 0}, "note", "", true},
  };
  for (const Case& c : cases) {
    server_.route("/notes/n.txt", c.noteAnswer);
    reply(200, replyJson("20270115", c.noteUrl, c.downloadUrl));
    size_t before = server_.requests().size();
    // Fatal on failure because back() on an empty list, as it would be in the first round, is
    // undefined.
    ASSERT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::Reported) << c.name;
    VersionInfo info = reported().back();
    EXPECT_EQ(info.value("note").toStdString(), c.note) << c.name;
    EXPECT_EQ(info.value("downloadUrl").toStdString(), c.download) << c.name;
    // One request for the check itself and one more when the note is fetched, even if that one is
    // answered with 404 or 500.
    EXPECT_EQ(server_.requests().size(), before + (c.noteFetched ? 2 : 1)) << c.name;
  }
}

// The answers are read to 1 MiB at most: a longer one, however its end is told, ends the check at
// once (not at the deadline) as too large, and the rest of it is not read; a release note that
// long is left out.
TEST_F(UpdateCheckTest, AnAnswerLongerThanTheBoundIsGivenUpAtOnce) {
  using Framing = TestHttpServer::Framing;
  using Response = TestHttpServer::Response;
  checker_.setTimeoutMs(20000);
  std::string exact = replyJson("20270115");
  // The blanks go in behind the "{", where JSON allows them; in front of it they would make the
  // reply unusable. A text of 130 bytes gets 1048576 - 130 = 1048446 blanks and ends up exactly at
  // the bound.
  exact.insert(1, std::string(static_cast<size_t>(Httper::kMaxBodyBytes) - exact.size(), ' '));
  const std::string block(64 << 10, ' ');
  const unsigned long long large = 1024ull * block.size();  // 64 MiB
  // The 6 GiB case sends a single byte and then holds the connection open, so only the announced
  // length can give TooLarge; counting bytes would run into the timeout. Its length also needs
  // more than 32 bits. The error page shows that the size is judged ahead of the status: TooLarge,
  // not HttpError.
  struct Case {
    const char* name;
    Response answer;
    UpgradeCheckOutcome outcome;
  } cases[] = {
      {"exactly the bound", {200, exact}, UpgradeCheckOutcome::Reported},
      {"one byte more", {200, exact + " "}, UpgradeCheckOutcome::TooLarge},
      {"one byte more, chunked", {200, exact + " ", 0, 1, Framing::Chunked}, UpgradeCheckOutcome::TooLarge},
      {"64 MiB with its length", {200, block, 0, 1024, Framing::Length}, UpgradeCheckOutcome::TooLarge},
      {"64 MiB chunked", {200, block, 0, 1024, Framing::Chunked}, UpgradeCheckOutcome::TooLarge},
      {"64 MiB to the end of the connection", {200, block, 0, 1024, Framing::Close}, UpgradeCheckOutcome::TooLarge},
      {"6 GiB announced, then nothing",
       {200, "{", 0, 1, Framing::Length, 6ull << 30, true},
       UpgradeCheckOutcome::TooLarge},
      {"an error page of 64 MiB", {500, block, 0, 1024, Framing::Chunked}, UpgradeCheckOutcome::TooLarge},
  };
  for (const Case& c : cases) {
    const size_t before = server_.finished();
    server_.route(kCheckPath, c.answer);
    EXPECT_EQ(checker_.check(recorder()), c.outcome) << c.name;
    // The server counts an answer as finished after closing its connection. Before that lastSent()
    // may still grow, and the single server thread is not ready for the next case.
    ASSERT_TRUE(testsupport::eventually([&] { return server_.finished() == before + 1; })) << c.name;
    // lastSent() counts what the socket accepted, including bytes still in the system's buffers
    // that the client did not read. It can therefore pass 1 MiB, and the limit is a generous 32
    // MiB.
    if (c.answer.repeat > 1) EXPECT_LT(server_.lastSent(), large / 2) << c.name << ": read on to the end";
  }
  // Only the answer exactly at the bound was handed on.
  ASSERT_EQ(reported().size(), 1u);

  server_.route("/note", {200, block, 0, 1024, Framing::Chunked});
  reply(200, replyJson("20270116", server_.base() + "/note"));
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::Reported);
  ASSERT_EQ(reported().size(), 2u);
  EXPECT_EQ(reported()[1].value("note"), "");
  EXPECT_EQ(reported()[1].value("verNo"), "20270116");
}

TEST_F(UpdateCheckTest, WithTheReminderOffBothRequestsAreMadeAndNothingIsHandedOn) {
  // The setting holds back the callback only: the server still gets the report, and the note is
  // still fetched.
  settings_->setCheckUpgrade(false);
  reply(200, replyJson("20270115", server_.base() + "/note"));
  server_.route("/note", {200, "note", 0});
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::ReminderOff);
  EXPECT_TRUE(reported().empty());
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(UpdateCheckTest, RefusedConnectionSlowServerAndSlowNote) {
  // Far below the servers' delays of 5000 ms, yet long enough for an undelayed loopback answer,
  // which the last check needs for its first request.
  checker_.setTimeoutMs(300);
  setRegistry(updateServerValueName(), "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()));
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::NoConnection);

  setRegistry(updateServerValueName(), server_.base());
  reply(200, replyJson("20270115"), 5000);
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::TimedOut);
  EXPECT_TRUE(reported().empty());

  TestHttpServer notes;  // a server of its own, since the first is still busy with the slow answer
  notes.route("/note", {200, "late note", 5000});
  setRegistry(updateServerValueName(), notes.base());
  notes.route(kCheckPath, {200, replyJson("20270115", notes.base() + "/note"), 0});
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::Reported);
  ASSERT_EQ(reported().size(), 1u);
  EXPECT_EQ(reported()[0].value("note"), "") << "a note that comes too late is left out";
}

TEST_F(UpdateCheckTest, ShutdownStopsACheckWaitingForTheServer) {
  // The answer comes after 20 s and the timeout after 60 s, so within the test only shutdown() can
  // end the check.
  reply(200, replyJson("20270115"), 20000);
  checker_.setTimeoutMs(60000);
  checker_.startCheckThread(recorder());
  // Waits up to 500 x 10 ms = 5 s. The server records a target before its delay begins, so a
  // request seen here is still waiting for its answer.
  for (int i = 0; i < 500 && server_.requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_.requests().size(), 1u);
  checker_.shutdown();
  // Read as soon as shutdown() returns, so the outcome must have been passed to the hook by then.
  EXPECT_EQ(outcomes_, std::vector<UpgradeCheckOutcome>{UpgradeCheckOutcome::Stopped});
  EXPECT_TRUE(reported().empty());
}

TEST_F(UpdateCheckTest, RequestCarriesTheEncipheredReportAsItsOnlyParameter) {
  reply(200, replyJson("20190101"));
  struct Case {
    std::string createdOn, uid, report;
  };
  // Quotes in a value are escaped in the report, while text outside ASCII stays as plain UTF-8. An
  // empty creation date still leaves its "d" member in place.
  const std::vector<Case> cases = {
      {"2026-12-31 09:00:00", "MOD-A", kReport},
      {"", "FAILED", "{\"d\":\"\",\"uid\":\"FAILED\"}"},
      {"2026-01-02 03:04:05", "id \"quoted\" 模块",
       "{\"d\":\"2026-01-02 03:04:05\",\"uid\":\"id \\\"quoted\\\" 模块\"}"},
  };
  for (const Case& c : cases) {
    // Both lambdas refer to the current case, so they must not be asked once this test's body has
    // ended.
    checker_.setReportSources([&] { return c.createdOn; }, [&] { return c.uid; });
    EXPECT_EQ(checker_.buildReport(), c.report);
    EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::SameVersion);
    std::string target = server_.requests().back();
    EXPECT_EQ(reportOf(target, builtInSigningKeyPem()), c.report);
    // 256 bytes in Base64: 342 characters and the padding "==", which is kept.
    EXPECT_EQ(target.size(), std::string(kCheckPath).size() + 10 + 344);
    // The 10 in the size above is the length of "?deviceId=". 256 bytes make 85 groups of three
    // with one byte over, and that byte becomes two characters and the two padding signs.
    EXPECT_EQ(target.substr(target.size() - 2), "==");
  }
}

TEST_F(UpdateCheckTest, ReportKeyComesFromTheSettingAndAnUnreadableKeyStillSendsTheRequest) {
  testsupport::TempDir keys;
  RsaKeyPair pair = generateRsaKeyPair(65537, keys.dir());
  ASSERT_TRUE(pair.ok());
  // The setting holds the path of the key file, not the key itself.
  setRegistry(signingKeyValueName(), keys.path("prikey.pem"));
  reply(200, replyJson("20270115"));
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::Reported);
  EXPECT_EQ(reportOf(server_.requests().back(), pair.publicPem), kReport);
  // The same request does not open with the built-in key, so the key from the setting was used in
  // its place.
  EXPECT_EQ(reportOf(server_.requests().back(), builtInSigningKeyPem()), "<bad block>");

  setRegistry(signingKeyValueName(), keys.path("missing.pem"));
  EXPECT_EQ(checker_.check(recorder()), UpgradeCheckOutcome::Reported);
  // With no readable key there is no falling back to the built-in one: the parameter is sent
  // empty, and the version is still reported.
  EXPECT_EQ(server_.requests().back(), std::string(kCheckPath) + "?deviceId=");
}

TEST_F(UpdateCheckTest, ChecksAtMostOncePerDayOfTheYearOnAThreadOfItsOwn) {
  reply(200, replyJson("20270115"));
  QDate today(2027, 1, 1);
  // The hook reads the local variable by reference. It is changed only between rounds, after
  // waitIdle() has seen the last check end.
  checker_.setTodayHook([&] { return today; });
  checker_.setNewVersionCallback(recorder());
  struct Step {
    QDate date;
    bool checks;
  };
  // Only the day's number is compared, not the year. 5 March 2027 is 31 + 28 + 5 = 64 and 4 March
  // 2028 is 31 + 29 + 4 = 64, so the latter brings no check; 1 January 2029 is day 1, which
  // differs from 65.
  const std::vector<Step> steps = {
      {QDate(2027, 1, 1), false},  // a fresh installation's config/lc is 1
      {QDate(2027, 3, 5), true},  {QDate(2027, 3, 5), false},
      {QDate(2028, 3, 4), false},  // day 64 again in a leap year
      {QDate(2028, 3, 5), true},  {QDate(2029, 1, 1), true},
  };
  size_t requests = 0;
  for (const Step& s : steps) {
    today = s.date;
    EXPECT_EQ(checker_.checkDaily(), s.checks) << s.date.toString().toStdString();
    EXPECT_EQ(settings_->lastCheckDay(), s.date.dayOfYear());
    // The check runs on its own thread, so its request can be counted only when that thread is
    // done.
    ASSERT_TRUE(checker_.waitIdle(10000));
    if (s.checks) ++requests;
    EXPECT_EQ(server_.requests().size(), requests) << s.date.toString().toStdString();
  }
  // From here on got_ is read directly: reported() would lock the same mutex again and hang.
  std::lock_guard<std::mutex> guard(lock_);
  EXPECT_EQ(got_.size(), 3u);
  for (std::thread::id id : callbackThreads_) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(outcomes_.size(), 3u);
}

TEST_F(UpdateCheckTest, DayIsRecordedEvenWhenTheCheckFails) {
  setRegistry(updateServerValueName(), "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()));
  checker_.setTodayHook([] { return QDate(2027, 6, 1); });
  ASSERT_TRUE(checker_.checkDaily());
  ASSERT_TRUE(checker_.waitIdle(10000));
  EXPECT_EQ(outcomes_, std::vector<UpgradeCheckOutcome>{UpgradeCheckOutcome::NoConnection});
  // A second store on the same folder shows that the day was written to disk and not just kept in
  // memory.
  SettingsStore reread(QString::fromStdString(folder_.dir()));
  EXPECT_EQ(reread.lastCheckDay(), QDate(2027, 6, 1).dayOfYear());
  // A failed check uses up the day as well: there is no second try until the day's number changes.
  EXPECT_FALSE(checker_.checkDaily());
}

TEST_F(UpdateCheckTest, HttperGetReturnsAnyBodyAndEmptyTextWithoutAnAnswer) {
  server_.route("/ok", {200, "你好", 0});
  server_.route("/error", {503, "busy", 0});
  EXPECT_EQ(Httper::get(QString::fromStdString(server_.base() + "/ok")), QString::fromUtf8("你好"));
  EXPECT_EQ(Httper::get(QString::fromStdString(server_.base() + "/error")), "busy");
  // get() gives the body whatever the status, so only fetch() tells an error page from a good
  // answer. An answer with status 503 is not ok(), but it is no network error either.
  HttpResult error = Httper::fetch(QString::fromStdString(server_.base() + "/error"));
  EXPECT_EQ(error.status, 503);
  EXPECT_FALSE(error.ok());
  EXPECT_FALSE(error.networkError);
  std::string closed = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/x";
  EXPECT_EQ(Httper::get(QString::fromStdString(closed)), "");
  EXPECT_TRUE(Httper::fetch(QString::fromStdString(closed)).networkError);
}

// A name under the reserved domain "invalid" (the default update server) fails at once, with no
// lookup sent; the check then records the failed connection as for any other.
TEST_F(UpdateCheckTest, AReservedInvalidNameFailsWithoutALookup) {
  // The addresses vary the scheme, the letter case, the number of labels and the port, none of
  // which may matter.
  for (const char* url :
       {"https://update.kovatech.invalid/appcast/x.php", "http://INVALID/", "http://a.b.Invalid:81/"}) {
    // With 30 s allowed, a name that was waited for until the deadline would show up as timedOut.
    HttpResult r = Httper::fetch(QString::fromLatin1(url), 30000, nullptr);
    EXPECT_TRUE(r.networkError) << url;
    EXPECT_FALSE(r.timedOut) << url;
    EXPECT_TRUE(r.errorText.contains(QLatin1String("not found"))) << url << " " << r.errorText.toStdString();
  }
  // A name that only ends in the letters goes out as usual (here: refused by the closed port).
  std::string closed = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/notinvalid";
  EXPECT_FALSE(Httper::fetch(QString::fromStdString(closed)).errorText.contains(QLatin1String("not found")));
}

// The HTTP getter is a module the program loads from its own folder. A copy of this program in a
// folder without it (its other libraries found through LD_LIBRARY_PATH) gets a network error that
// names the module, at once, and no crash.
TEST(HttperModule, AProgramWithoutTheModuleGetsANetworkErrorThatNamesIt) {
  // The test plays two parts. In the copy started further down this variable is set, so it makes
  // one request, prints the result and returns before it could start yet another copy.
  if (std::getenv("TESSALY_HTTPER_PROBE")) {
    int argc = 1;
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const HttpResult r = Httper::fetch(QStringLiteral("http://127.0.0.1:9/"), 5000);
    std::printf("probe networkError=%d status=%d text=%s\n", r.networkError, r.status,
                r.errorText.toUtf8().constData());
    return;
  }
  char self[4096];
  // readlink() adds no closing zero, so the text is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string program(self, static_cast<size_t>(n));
  // The libraries are looked for next to the program's folder: /x/bin/test gives /x/bin/../lib.
  const std::string libs = program.substr(0, program.rfind('/')) + "/../lib";
  testsupport::TempDir dir;
  ASSERT_EQ(::mkdir(dir.path("bin").c_str(), 0700), 0);
  const std::string copy = dir.path("bin/probe");
  {
    // The enclosing block closes both streams before the copy is run: Linux refuses to execute a
    // file that is still open for writing.
    std::ifstream in(program, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  // A file made through a stream has no execute permission.
  ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);
  ::setenv("LD_LIBRARY_PATH", libs.c_str(), 1);
  ::setenv("TESSALY_HTTPER_PROBE", "1", 1);
  ::setenv("TESSALY_TEST_ALONE", "1", 1);
  std::string output;
  // The filter repeats this test's full name. If the test is renamed without it, the copy does not
  // run the probe and the search below finds nothing. The copy inherits the variables set above.
  const int rc = testsupport::runTool(
      copy, {"--gtest_filter=HttperModule.AProgramWithoutTheModuleGetsANetworkErrorThatNamesIt"}, &output, 30000);
  ::unsetenv("TESSALY_HTTPER_PROBE");
  EXPECT_EQ(rc, 0) << output;
  // This line must match the printf of the probe. Status 0 means that no answer came, and the
  // folder named is the copy's, not that of the original program.
  EXPECT_NE(output.find("probe networkError=1 status=0 text=the network module cannot be loaded: libtessaly_http.so "
                        "not found beside the program (" +
                        dir.path("bin") + ")"),
            std::string::npos)
      << output;
}

#ifdef TESSALY_UPDATE_WITH_MODULE
// The report of a real installation: the current user's database row and the simulated module's
// identifier, through the process-wide database and fingerprint service.
// A check thread that reaches its request when the program's application has gone (the end of a
// process that did not stop the check first): with no event loop the wait spun for ever at full
// speed, so the process never ended. Now the request fails at once. Alone in a process without any
// application (the program runs each test in a process of its own).
TEST(HttperWithoutApplication, ARequestFailsAtOnce) {
  // ensureApp() never destroys its application, so this holds only while no test that calls it has
  // run in the same process.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  std::mutex lock;
  std::condition_variable doneChanged;
  bool done = false;
  HttpResult result;
  std::thread worker([&] {
    HttpResult r = Httper::fetch(QStringLiteral("http://127.0.0.1:9/"), 30000, nullptr);
    std::lock_guard<std::mutex> guard(lock);
    result = r;
    done = true;
    doneChanged.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    // The predicate covers a request that ended before the wait began as well as a wake-up without
    // cause. 10 s is well below the request's own 30 s, so failing only at the deadline does not
    // pass.
    if (!doneChanged.wait_for(guard, std::chrono::seconds(10), [&] { return done; })) {
      ADD_FAILURE() << "the request still waits after 10 s";
      // _exit() does not flush the stdio buffers, so the failure message would be lost without
      // this.
      std::fflush(nullptr);
      ::_exit(1);  // the thread would never end
    }
  }
  // After the join the worker can no longer write, so result is read without the lock.
  worker.join();
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.networkError);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.errorText.isEmpty());
}

TEST(UpdateCheckInstalled, ReportHoldsTheUsersCreationDateAndTheModuleIdentifier) {
  ensureApp();
  testsupport::InstalledMachine m{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim = m.sim();
  ASSERT_TRUE(sim.start()) << sim.error();
  ASSERT_TRUE(sim.ok("uid MOD-INSTALLED-7"));
  TestHttpServer server;
  setRegistry(updateServerValueName(), server.base());
  server.route(kCheckPath, {200, replyJson("20190101"), 0});
  SettingsStore settings(QString::fromStdString(m.folder));
  UpgradeChecker checker;
  checker.setSettings(&settings);
  // No report sources are set here, so the checker uses its own. The missing callback does not
  // matter because the same version is not handed on.
  EXPECT_EQ(checker.check(nullptr), UpgradeCheckOutcome::SameVersion);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(reportOf(server.requests()[0], builtInSigningKeyPem()),
            "{\"d\":\"2026-12-31 09:00:00\",\"uid\":\"MOD-INSTALLED-7\"}");
  // The service is shared by the whole process, so it is stopped here while the simulated module
  // still exists; m is destroyed only at the end of the test.
  FingerPrintService::instance()->shutdown();
}
#endif

}  // namespace
