// A machine of the test's own with the product installed by `tessaly-machine install`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/machine_fixture.h"

namespace datatest {

// input: the tool's standard input (the password of useradd and passwd).
inline int machineTool(const std::vector<std::string>& args, std::string* out = nullptr,
                       const std::string& input = std::string()) {
  std::string o;
  int rc = testsupport::runToolWithInput(testsupport::toolPath("tessaly-machine"), args, input, &o);
  if (out) *out = o;
  return rc;
}

struct InstalledMachine {
  testsupport::TempMachine machine;
  std::string folder;  // the program folder, a Linux path
  std::string db;      // its data/Velorin.db
  std::string output;  // what install printed
  int status = -1;

  explicit InstalledMachine(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"install"};
    args.insert(args.end(), extra.begin(), extra.end());
    status = machineTool(args, &output);
    folder = platform::linuxPath("C:\\Program Files\\KOVATech\\Tessaly");
    db = folder + "/data/Velorin.db";
  }
};

}  // namespace datatest
