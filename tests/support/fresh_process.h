// A test that needs a process of its own: the library under test keeps process-wide state made
// once (the provider's tiles and worker, its database connection, the banner window, the sensor
// owner block), so the test runs alone in a child process of the same test program, also when the
// program runs whole.
//
//   TEST_F(CredTileTest, OneWorkerPerProcess) {
//     if (!testsupport::inFreshProcess()) return;
//     ...  // runs in the child only
//   }
#pragma once

namespace testsupport {

// In the test program as started: runs the current test again, alone, in a child process (this
// program with a filter naming only it), expects it to pass there and returns false. In that
// child: returns true.
bool inFreshProcess();

}  // namespace testsupport
