// Template page numbers of enrolled fingers, shared by the desktop program and the credential
// provider: left hand slot*10 + 6 - finger, right hand slot*10 + 5 + finger. Page 1000 lies beyond
// the module's pages 0..999, so it is kept on page 0, which nothing else uses. Qt-free.
#pragma once

#include "touchlink/touchlink.h"

// Hands and fingers as the database, the pages and the identify callbacks number them.
constexpr int kLeftHand = 0;
constexpr int kRightHand = 1;
constexpr int kThumb = 1;  // 1 thumb, 2 index, 3 middle, 4 ring, 5 little finger
constexpr int kLittleFinger = 5;

struct TemplateLocation {
  int userIndex = -1;
  int hand = -1;
  int finger = -1;
};

// -1 for a hand other than 0 and 1.
inline int encodeTemplatePage(int userIndex, int hand, int finger) {
  int page;
  if (hand == kLeftHand)
    page = userIndex * 10 + 6 - finger;
  else if (hand == kRightHand)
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
    loc.hand = kLeftHand;
    loc.finger = 6 - r;
  } else {
    loc.hand = kRightHand;
    loc.finger = r - 5;
  }
  return loc;
}
