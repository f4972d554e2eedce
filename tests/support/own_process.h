// Test programs whose code keeps process-wide state (services made once that stick to the first
// machine folder they open, modal dialogs, the credential provider's tiles, worker and banner)
// run each test in a process of its own, also when the program runs whole.
//
// The shared mains (testmain.cpp, qt_testmain.cpp) call runsEachTestAlone() after gtest's
// initialisation: when more than one test is selected (no filter, or a filter matching several
// tests), the program starts itself again once per test, with --gtest_filter naming only that
// test, one after another with a time limit each; the children write to this program's output,
// and a summary line "N tests, each in its own process: M failed" ends the run. When one test is
// selected (as ctest runs them), or on --gtest_list_tests (ctest's discovery), nothing is started
// and the caller runs the tests itself.
#pragma once

namespace testsupport {

// Call after ::testing::InitGoogleTest with the program's arguments as main received them
// (before gtest removed its own). Returns true when the tests were run in child processes; the
// program then exits with *status (0: every test passed).
bool runsEachTestAlone(int argc, char** argv, int* status);

}  // namespace testsupport
