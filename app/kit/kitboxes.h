// The kit's message and input box functions: an information or error message on the one
// process-wide message box, a question on a fresh box, a value asked for on a fresh input box
// (the boxes themselves: kitmessagebox.h, kitinputbox.h).
#pragma once

#include <QString>

void showInfoBox(const QString& info, int closeSec = 0);   // information, non-modal
void execInfoBox(const QString& info, int closeSec = 0);   // information, modal
void showErrorBox(const QString& info, int closeSec = 0);  // error, non-modal
int execQuestionBox(const QString& info);                  // 16384 yes, 65536 no
// A fresh input box; *ok (when given) tells whether it was confirmed with "确定".
QString execInputBox(const QString& title, bool* ok = nullptr, int type = 0, int closeSec = 0,
                     const QString& defaultValue = QString(), bool pwd = false);
