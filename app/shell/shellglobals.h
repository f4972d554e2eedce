// The desktop shell's process-wide state, set by the start-up code and read by the tray and the
// session event filter (GUI thread only).
#pragma once

class BaseDialog;

// Set once the user has been verified (the program then works in the background).
extern bool g_isVerified;
// The login window (its slot showSelf(QPoint, QString)) and the control centre (its slot
// flashShow()); null until the start-up code has made them.
extern BaseDialog* g_shellMainDialog;
extern BaseDialog* g_shellControlCenter;
