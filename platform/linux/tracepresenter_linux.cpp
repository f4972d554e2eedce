#include "platform/tracepresenter.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
TracePresenter g_presenter;

void defaultPresenter(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace

TracePresenter setTracePresenter(TracePresenter presenter) {
  std::lock_guard<std::mutex> lock(g_mutex);
  TracePresenter previous = std::move(g_presenter);
  g_presenter = std::move(presenter);
  return previous;
}

void presentTrace(const std::string& caption, const std::string& text) {
  TracePresenter presenter;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    presenter = g_presenter;
  }
  if (presenter) presenter(caption, text);
  else defaultPresenter(caption, text);
}

}  // namespace platform
