// The kit's helpers for the program and the machine: the desktop's available area, translation
// and locale set-up, waits that keep the windows responsive, the system clock, the machine-wide
// autorun value and the network stubs.
#pragma once

#include <QString>
#include <QTime>

class QWidget;

int availableWidth();
int availableHeight();
void centreOnDesktop(QWidget* widget);

// Application set-up.
bool installTranslation(const QString& qmFile);
void useUtf8Locale();
// Waits ms milliseconds by the time of day, in slices of at most 100 ms: on the GUI thread each
// slice is an event loop ended by a timer (events are processed, no core is spun), on any other
// thread a sleep. A wait whose end would fall after midnight ends at once.
void waitMs(int ms);
// The same with another clock (tests).
void waitMsWithClock(int ms, QTime (*now)());
// Sets the computer's date and time from decimal texts; false for a text that is no valid
// number or date, or when the system refuses.
bool setSystemClock(const QString& year, const QString& month, const QString& day, const QString& hour,
                    const QString& minute, const QString& second);
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run: on writes name = path, off name = "".
bool setHklmAutoRun(const QString& name, const QString& path, bool on);

// Network stubs: nothing is probed.
bool hostAnswers(const QString& host, int port, int timeout);
bool internetReachable();
