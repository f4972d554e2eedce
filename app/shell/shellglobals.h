// The desktop shell's process-wide state, set by the start-up code and read by the tray and the
// session event filter.
#pragma once

#include <atomic>

class BaseDialog;

// Set once the user has been verified in this run (the program then works in the background);
// never reset. Written by the start-up code on the GUI thread and by the login window's identify
// callback on the worker thread, read on the GUI thread: atomic.
extern std::atomic<bool> g_isVerified;
// The login window (its slot showSelf(QPoint, QString)) and the control centre (its slot
// flashShow()); null until the start-up code has made them.
extern BaseDialog* g_shellMainDialog;
extern BaseDialog* g_shellControlCenter;
