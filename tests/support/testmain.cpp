// The main of test programs without widgets whose code keeps process-wide state: run whole, each
// test runs in a process of its own (own_process.h); one test asked for, it runs here.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/own_process.h"

int main(int argc, char** argv) {
  std::vector<char*> given(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  int status = 0;
  if (testsupport::runsEachTestAlone(static_cast<int>(given.size()), given.data(), &status)) return status;
  return RUN_ALL_TESTS();
}
