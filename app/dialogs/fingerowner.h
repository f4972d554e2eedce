// The owner of an enrolled template page, named in the box that refuses a finger enrolled a
// second time (enrolment dialog and first-use guide).
#pragma once

#include <QString>

struct FingerOwner {
  QString account;     // the user row's account, stored in the machine's ANSI code page
  QString fingerName;  // the hand's name followed by the finger's, e.g. "左手" "拇指"
};

FingerOwner fingerOwnerOf(int page);
