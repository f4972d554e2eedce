/*
 * Hands a trace to the installed presenter, or prints it to standard error when none is set.
 */
#include "platform/tracepresenter.h"

#include <cstdio>

#include "platform/linux/hookslot_linux.h"

namespace platform {

namespace {

HookSlot<TracePresenter> g_presenter;

void defaultPresenter(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "[%s]\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace

TracePresenter setTracePresenter(TracePresenter presenter) { return g_presenter.exchange(std::move(presenter)); }

void presentTrace(const std::string& caption, const std::string& text) {
  // The test and the call use this one local copy, so a concurrent exchange cannot empty it in
  // between.
  TracePresenter presenter = g_presenter.get();
  if (presenter)
    presenter(caption, text);
  else
    defaultPresenter(caption, text);
}

}  // namespace platform
