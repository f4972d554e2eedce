// The installed password helper (set-user-ID) asked by another local account (nobody): its guesses
// are counted by the system before they are answered, the account locks after the machine's
// threshold whatever the number of helpers run at once, ending the helper early gains nothing,
// every failure and lockout is in the system's log, and an ordinary caller checks only the account
// its session belongs to. And the administrator's tools refuse passwords the helper cannot read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/lockout.h"
#include "tests/security/helper_process.h"
#include "tests/support/installed_machine.h"
#include "tests/support/other_account.h"
#include "tests/support/wait.h"

namespace {

using testsupport::machineTool;
using testsupport::readFile;

constexpr int kCannotCheck = 3;

using securitytest::HelperProcess;

int askAsNobody(const std::string& name, const std::string& password) {
  return HelperProcess(name, password, HelperProcess::kAsNobody).wait();
}

// Answers of helpers started all at once, one per password.
std::vector<int> askAtOnce(const std::string& name, const std::vector<std::string>& passwords) {
  std::vector<std::unique_ptr<HelperProcess>> runs;
  for (const std::string& p : passwords)
    runs.push_back(std::make_unique<HelperProcess>(name, p, HelperProcess::kAsNobody));
  std::vector<int> answers;
  for (auto& r : runs) answers.push_back(r->wait());
  return answers;
}

std::vector<std::string> wrongPasswords(int n, const std::string& stem = "guess-") {
  std::vector<std::string> list;
  for (int i = 0; i < n; ++i) list.push_back(stem + std::to_string(i));
  return list;
}

int count(const std::vector<int>& answers, int answer) {
  int n = 0;
  for (int a : answers) n += a == answer;
  return n;
}

class PasswordHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::canRunAsNobody()) GTEST_SKIP() << "needs root to run the helper as nobody";
    testsupport::letEveryoneReach(m_.machine.dir());
    m_.addUser("alice", alicePw_, {"Users"});
    m_.addUser("bob", bobPw_, {"Users"});
    // nobody runs alice's sessions.
    ASSERT_EQ(machineTool({"session-user", "alice", "--linux-user", std::to_string(testsupport::nobodyUid())}), 0);
  }
  std::string log() const { return readFile(platform::passwordCheckLogPath()); }

  testsupport::InstalledMachine m_;
  const std::string alicePw_ = "alice-Pässwort-✓";
  const std::string bobPw_ = "bob-pw";
};

// Many helpers at once as in the brute force: the Windows default policy lets exactly ten wrong
// passwords through, locks the account (the right password is refused too), and logs each.
TEST_F(PasswordHelperTest, ManyHelpersAtOnceGetExactlyThePolicysThresholdOfGuesses) {
  const platform::LockoutPolicy policy = platform::lockoutPolicy();
  ASSERT_EQ(policy.threshold, 10);
  ASSERT_EQ(policy.minutes, 10);
  std::vector<int> answers = askAtOnce("alice", wrongPasswords(30));
  EXPECT_EQ(count(answers, platform::kCheckMismatch), 10);
  EXPECT_EQ(count(answers, platform::kCheckLockedOut), 20);
  EXPECT_EQ(askAsNobody("alice", alicePw_), platform::kCheckLockedOut) << "locked: the right password too";
  EXPECT_EQ(platform::passwordFailures("alice"), 10);

  const std::string text = log();
  const std::string nobody = "caller=" + std::to_string(testsupport::nobodyUid());
  EXPECT_EQ(testsupport::countOf(text, " failure account=alice " + nobody), 10) << text;
  EXPECT_EQ(testsupport::countOf(text, " lockout account=alice " + nobody), 1) << text;
  EXPECT_EQ(testsupport::countOf(text, " refused account=alice " + nobody + " locked-out"), 21) << text;
  EXPECT_EQ(text.find("guess-"), std::string::npos) << "a password in the log";
  EXPECT_EQ(text.find(alicePw_), std::string::npos) << "a password in the log";
  for (const std::string& file : {platform::passwordCheckLogPath(), m_.machine.path("secrets/lockout.ini")}) {
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_uid, 0u) << file;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file << ": only the system writes and reads it";
  }

  // Another account is not touched; the administrator's new password unlocks alice.
  EXPECT_EQ(platform::logonUser("bob", bobPw_), platform::kAccountOk);
  ASSERT_EQ(machineTool({"passwd", "alice"}, nullptr, "alice-new\n"), 0);
  EXPECT_EQ(askAsNobody("alice", "alice-new"), platform::kCheckMatch);
}

// Ending the helper during its pause gives no answer, and the guess was counted all the same: the
// failure is in the count and the log before the answer could come.
TEST_F(PasswordHelperTest, EndingTheHelperBeforeItsAnswerStillCountsTheGuess) {
  ASSERT_EQ(machineTool({"policy", "--lockout-threshold", "3"}), 0);
  for (int i = 1; i <= 3; ++i) {
    HelperProcess run("alice", "guess-" + std::to_string(i), HelperProcess::kAsNobody);
    const std::string line = "failure account=alice caller=" + std::to_string(testsupport::nobodyUid()) +
                             " failures=" + std::to_string(i) + "\n";
    ASSERT_TRUE(testsupport::eventually([&] { return log().find(line) != std::string::npos || !run.running(); }));
    EXPECT_TRUE(run.running()) << "answered without its pause, or before the failure was logged";
    run.kill();
    EXPECT_EQ(run.wait(), HelperProcess::kKilled) << "an answer came before the pause ended";
    EXPECT_EQ(platform::passwordFailures("alice"), i) << "guess " << i << " not counted";
  }
  EXPECT_EQ(askAsNobody("alice", alicePw_), platform::kCheckLockedOut);
}

// The machine's own threshold; a right password resets the count (the real user after typing
// mistakes); the empty check the desktop program makes at every start is not a guess.
TEST_F(PasswordHelperTest, ARightPasswordResetsTheCountAndTheEmptyCheckIsNoGuess) {
  std::string out;
  ASSERT_EQ(machineTool({"policy", "--lockout-threshold", "3", "--lockout-minutes", "30"}, &out), 0) << out;
  EXPECT_NE(out.find("lockoutThreshold 3\nlockoutDuration 30\n"), std::string::npos) << out;
  for (int round = 0; round < 2; ++round) {
    std::vector<int> answers = askAtOnce("alice", wrongPasswords(2));
    EXPECT_EQ(count(answers, platform::kCheckMismatch), 2);
    EXPECT_EQ(askAsNobody("alice", alicePw_), platform::kCheckMatch) << "round " << round;
    EXPECT_EQ(platform::passwordFailures("alice"), 0);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(askAsNobody("alice", ""), platform::kCheckMismatch);
  EXPECT_EQ(platform::passwordFailures("alice"), 0) << "the empty check counted";
  std::vector<int> answers = askAtOnce("alice", wrongPasswords(4));
  EXPECT_EQ(count(answers, platform::kCheckMismatch), 3);
  EXPECT_EQ(count(answers, platform::kCheckLockedOut), 1);
  EXPECT_EQ(askAsNobody("alice", alicePw_), platform::kCheckLockedOut);
  // The system's own check (the logon screen, as root) reads the hashes itself.
  EXPECT_EQ(platform::logonUser("alice", alicePw_), platform::kAccountOk);
}

// An ordinary caller checks only the account the administrator recorded for it; any other ask is
// refused without an answer, logged, and counts against no one.
TEST_F(PasswordHelperTest, AnOrdinaryCallerChecksOnlyItsOwnAccount) {
  struct Case {
    const char* name;
    std::string password;
    int answer;
  } cases[] = {
      {"alice", alicePw_, platform::kCheckMatch},
      {"ALICE", alicePw_, platform::kCheckMatch},
      {"alice", "wrong", platform::kCheckMismatch},
      {"bob", bobPw_, kCannotCheck},
      {"bob", "wrong", kCannotCheck},
      {"nosuch", "x", kCannotCheck},
  };
  for (const Case& c : cases) EXPECT_EQ(askAsNobody(c.name, c.password), c.answer) << c.name << " / " << c.password;
  EXPECT_EQ(platform::passwordFailures("bob"), 0);
  EXPECT_EQ(testsupport::countOf(log(), " refused account=bob caller="), 2) << log();
  // Once no account is recorded for nobody, it checks none.
  ASSERT_EQ(machineTool({"session-user", "--none"}), 0);
  ASSERT_TRUE(platform::setAccountLinuxUid("alice", 0, true));
  EXPECT_EQ(askAsNobody("alice", alicePw_), kCannotCheck);
  // Its own disabled account: told so.
  m_.addUser("off", "off-pw", {"Users"}, true);
  ASSERT_TRUE(platform::setAccountLinuxUid("off", testsupport::nobodyUid()));
  EXPECT_EQ(askAsNobody("off", "off-pw"), platform::kCheckDisabled);
  EXPECT_EQ(askAsNobody("off", "wrong"), platform::kCheckMismatch);
}

// A password longer than the helper reads is refused by useradd and passwd with a message, and
// nothing is written; the longest one taken is checked by the helper.
TEST_F(PasswordHelperTest, ToolsRefuseAPasswordLongerThanTheHelperReads) {
  const std::string longest(platform::kMaxPasswordBytes, 'p');
  struct Case {
    std::vector<std::string> args;
    std::string password;
  } cases[] = {
      {{"useradd", "carol"}, longest + "q"},
      {{"useradd", "carol"}, std::string(4u << 20, 'x')},
      {{"passwd", "alice"}, longest + "q"},
      {{"passwd", "alice"}, std::string(4u << 20, 'x')},
  };
  const std::string accounts = readFile(m_.machine.path("accounts.ini"));
  const std::string hashes = readFile(m_.machine.path("secrets/accounts.hashes"));
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(machineTool(c.args, &out, c.password + "\n"), 1) << c.args[0];
    EXPECT_NE(out.find("longer than 1024 bytes"), std::string::npos) << out;
  }
  EXPECT_EQ(readFile(m_.machine.path("accounts.ini")), accounts);
  EXPECT_EQ(readFile(m_.machine.path("secrets/accounts.hashes")), hashes);
  EXPECT_EQ(platform::logonUser("alice", alicePw_), platform::kAccountOk);

  ASSERT_EQ(machineTool({"passwd", "alice"}, nullptr, longest + "\n"), 0);
  EXPECT_EQ(askAsNobody("alice", longest), platform::kCheckMatch);
  EXPECT_EQ(platform::changePassword("alice", longest, longest + "q"), platform::kErrorPasswordTooShort);
}

TEST(LockoutPolicy, BadSettingsAreRefusedAndChangeNothing) {
  testsupport::InstalledMachine m;
  const std::vector<std::string> bad[] = {
      {"policy", "--lockout-threshold", "-1"},
      {"policy", "--lockout-threshold", "1000"},
      {"policy", "--lockout-threshold", "ten"},
      {"policy", "--lockout-threshold", ""},
      {"policy", "--lockout-minutes", "0"},
      {"policy", "--lockout-minutes", "100000"},
      {"policy", "--lockout-minutes", "5x"},
      {"policy", "--lockout-threshold", "99999999999"},
      {"policy", "--lockout-threshold", "5", "extra"},
  };
  const std::string accounts = readFile(m.machine.path("accounts.ini"));
  for (const auto& args : bad) {
    std::string out;
    EXPECT_EQ(machineTool(args, &out), 2) << args[2];
    EXPECT_NE(out.find("tessaly-machine: policy: "), std::string::npos) << out;
  }
  EXPECT_EQ(readFile(m.machine.path("accounts.ini")), accounts);
  std::string out;
  ASSERT_EQ(machineTool({"policy", "--lockout-threshold", "0"}, &out), 0);
  EXPECT_NE(out.find("lockoutThreshold 0\nlockoutDuration 10\n"), std::string::npos) << out;
  EXPECT_EQ(platform::lockoutPolicy().threshold, 0);
}

}  // namespace

namespace {

// A helper that never answers (here one that only sleeps) keeps no caller waiting: after its bound
// the caller ends it and takes the logon as failed.
TEST_F(PasswordHelperTest, AHelperThatNeverAnswersIsEndedAndTheLogonFails) {
  const std::string helper = platform::passwordCheckHelperPath();
  ASSERT_EQ(::unlink(helper.c_str()), 0);
  ASSERT_TRUE(platform::replaceFile(helper, "#!/bin/sh\nexec sleep 600\n", 0755));
  const int answer = testsupport::runAsNobody(
      [&] { return platform::logonUser("alice", alicePw_) == platform::kErrorLogonFailure ? 0 : 1; }, 150000);
  EXPECT_EQ(answer, 0) << "the caller waited past its bound, or took the silence for an answer";
}

}  // namespace
