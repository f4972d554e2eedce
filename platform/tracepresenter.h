// Presenter of the module packet trace in place of its modal dialog. present() returns when the
// reader has seen the text (the dialog's OK). By default the text goes to standard error.
#pragma once

#include <functional>
#include <string>

namespace platform {

// caption and text in UTF-8; text lines end with "\r\n" as the dialog's edit control wants them.
using TracePresenter = std::function<void(const std::string& caption, const std::string& text)>;

// Replaces the presenter; an empty one restores the default. Returns the previous one.
TracePresenter setTracePresenter(TracePresenter presenter);

// Shows one trace window's text through the presenter.
void presentTrace(const std::string& caption, const std::string& text);

}  // namespace platform
