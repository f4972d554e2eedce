// Small helpers the tests share: a file's bytes, how often a text holds another, and bounded waits
// for a condition (polled on a plain thread, or while the calling thread's Qt events are processed).
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// The whole file; "" when it cannot be read.
std::string readFile(const std::string& path);

// How many times needle stands in text, without overlaps.
int countOf(const std::string& text, const std::string& needle);

// Polls the condition every 20 ms until it holds; false after timeoutMs.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 20000);

}  // namespace testsupport
