// Shortcut files written byte by byte as Windows writes them, with the target in the one place a
// test chooses: the location block's local or network path, the environment-variable block, the
// target ID list (the computer folder, a drive, folder and file items with their long names) or
// the relative path. Independent of the product's reader and writer (platform/shelllink.h).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct LinkParts {
  std::string localBase, localSuffix;       // location block, local path (Unicode and ANSI)
  std::string networkShare, networkDevice;  // location block, network path
  std::string networkSuffix;                // its common path suffix
  std::string environment;                  // the environment block's target
  bool environmentAnsiOnly = false;         // its Unicode text left empty
  std::vector<std::string> idList;          // "C:", then folder names, the last one a file
  std::string relativePath;                 // string data
  std::string arguments, iconLocation;      // string data
  std::string iconEnvironment;              // the icon environment block's location
  int iconIndex = 0;
  bool forceNoLinkInfo = false;  // the location block written but flagged to be ignored
};

// The .lnk file's bytes (texts are UTF-8; ANSI fields take the ASCII texts of the tests).
std::string shellLinkBytes(const LinkParts& parts);
// The 8.3 form an ID list item stores beside its long name ("Program Files" -> "PROGRA~1").
std::string itemShortName(const std::string& name);

}  // namespace testsupport
