// Template page numbers of enrolled fingers, shared by the desktop program and the credential
// provider: left hand slot*10 + 6 - finger, right hand slot*10 + 5 + finger. Page 1000 lies beyond
// the module's pages 0..999, so it is kept on page 0, which nothing else uses. Qt-free.
#pragma once

#include "touchlink/touchlink.h"

struct TemplateLocation {
  int userIndex = -1;
  int hand = -1;
  int finger = -1;
};

// -1 for a hand other than 0 and 1.
inline int encodeTemplatePage(int userIndex, int hand, int finger) {
  int page;
  if (hand == 0)
    page = userIndex * 10 + 6 - finger;
  else if (hand == 1)
    page = userIndex * 10 + 5 + finger;
  else
    return -1;
  return page == KOVA_PAGE_COUNT ? 0 : page;
}

inline TemplateLocation decodeTemplatePage(int page) {
  if (page == 0) page = KOVA_PAGE_COUNT;
  TemplateLocation loc;
  int r = ((page - 1) % 10 + 10) % 10 + 1;
  loc.userIndex = (page - r) / 10;
  if (r <= 5) {
    loc.hand = 0;
    loc.finger = 6 - r;
  } else {
    loc.hand = 1;
    loc.finger = r - 5;
  }
  return loc;
}
