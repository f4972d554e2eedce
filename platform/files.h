// Folder and file helpers of the platform layer's own files (machine folder, hives, INI files).
#pragma once

#include <string>

namespace platform {

// Makes the folder path and its missing parents (mode 0755). False at the first one that cannot
// be made, with *error (when given) "cannot create <folder>: <reason>".
bool makeFolders(const std::string& path, std::string* error = nullptr);

// Writes content to a temporary file beside path and renames it over path, so that a reader sees
// the old or the new content, never a part. False, leaving path as it was, when either step fails.
bool replaceFile(const std::string& path, const std::string& content);

}  // namespace platform
