// The language tests run with Taiwan's system locale: set before main, so before the
// QApplication of the Qt test main reads it.
#include <stdlib.h>

namespace {

const bool taiwanLocale = [] {
  ::setenv("LC_ALL", "zh_TW.UTF-8", 1);
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  return true;
}();

}  // namespace
