// Stand-in for the first-use guide (see the header).
#include "app/dialogs/userguidedialog.h"

UserGuideDialog::UserGuideDialog(QWidget* parent) : BaseDialog(parent) {
  resize(720, 520);
  setWindowTitle(markerTitle());
}

UserGuideDialog::~UserGuideDialog() = default;
