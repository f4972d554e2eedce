#include "app/shell/shellglobals.h"

std::atomic<bool> g_isVerified{false};
BaseDialog* g_shellMainDialog = nullptr;
BaseDialog* g_shellControlCenter = nullptr;
