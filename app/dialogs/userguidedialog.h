// Stand-in for the first-use guide while the real window is being written: only the interface
// that the start-up code uses. It is replaced by the real class at merge.
#pragma once

#include <QPoint>
#include <QString>

#include "app/kit/basedialog.h"

class UserGuideDialog : public BaseDialog {
  Q_OBJECT

 public:
  explicit UserGuideDialog(QWidget* parent = nullptr);
  ~UserGuideDialog() override;

 signals:
  void s_showMainDlg(QPoint pos, QString frameName);
};
