// The frameless top-level dialog under every window of the desktop program: a title bar of its
// own (title icon, title text, menu, minimise, maximise and close buttons drawn with icon font
// glyphs), dragging with the left button, maximise on double-click, and one embedded main widget.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

class KitWidget : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString title READ title WRITE setTitle)
  Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)

 public:
  // A title-bar element. Both enums have int beneath them, so that any number a caller hands in
  // is a value of the type, which setIcon, setPixmap, setVisible and styleByNumber then ignore when
  // it is none of the listed ones.
  enum Widget : int {
    Widget_Icon = 0,    // labIco
    Widget_Menu = 1,    // btnMenu
    Widget_Min = 2,     // btnMenu_Min
    Widget_Max = 3,     // btnMenu_Max; in setIcon: the glyph while maximised
    Widget_Normal = 4,  // only in setIcon: the glyph of btnMenu_Max while not maximised
    Widget_Close = 5    // btnMenu_Close
  };
  enum Style : int {
    Style_Silvery = 0,
    Style_Blue = 1,
    Style_LightBlue = 2,
    Style_DarkBlue = 3,
    Style_Gray = 4,
    Style_LightGray = 5,
    Style_DarkGray = 6,
    Style_Black = 7,
    Style_LightBlack = 8,
    Style_DarkBlack = 9,
    Style_PSBlack = 10,
    Style_FlatBlack = 11,
    Style_FlatWhite = 12
  };
  Q_ENUM(Style)

  explicit KitWidget(QWidget* parent = nullptr);
  ~KitWidget() override;

  QSize sizeHint() const override { return QSize(600, 450); }
  QSize minimumSizeHint() const override { return QSize(200, 150); }

  QLabel* iconLabel() const { return labIco; }
  QLabel* titleLabel() const { return labTitle; }
  QToolButton* menuButton() const { return btnMenu; }
  QPushButton* minButton() const { return btnMenu_Min; }
  QPushButton* maxButton() const { return btnMenu_Max; }
  QPushButton* closeButton() const { return btnMenu_Close; }

  QString title() const { return titleText_; }
  Qt::Alignment alignment() const { return titleAlignment_; }
  bool isMaximised() const { return maximised; }
  // True once hideTitleBar() ran: the window shows only what a subclass placed on it.
  bool titleBarHidden() const;
  QRect normalWindowGeometry() const { return normalGeometry; }
  QWidget* embeddedWidget() const { return mainWidget; }

  // QWidget's own setVisible(bool) stays reachable beside the title-bar variant below.
  using QDialog::setVisible;

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void changeStyle(const QString& qssFile);
  void closing();

 private slots:
  void initControl();
  void initForm();
  void changeStyle();
  void on_btnMenu_Min_clicked();
  void on_btnMenu_Max_clicked();
  void on_btnMenu_Close_clicked();

 public slots:
  void setIcon(KitWidget::Widget widget, QChar str, uint size = 9);
  void setIconMain(QChar str, uint size = 9);
  void setPixmap(KitWidget::Widget widget, const QString& file, const QSize& size = QSize(16, 16));
  void setVisible(KitWidget::Widget widget, bool visible = true);
  void setOnlyCloseBtn();
  void setTitleHeight(int height);
  void hideTitleBar();
  void setBtnWidth(int width);
  void setTitle(const QString& title);
  void setAlignment(Qt::Alignment alignment);
  void setMinHide(bool minHide);
  void setMainWidget(QWidget* mainWidget);

 private:
  // One connection from each title button to its slot, also after a form set up on a subclass
  // has connected the same slots by name.
  void linkTitleButtons();

  QWidget* widgetMain = nullptr;
  QWidget* widgetTitle = nullptr;
  QLabel* labIco = nullptr;
  QLabel* labTitle = nullptr;
  QWidget* widgetMenu_ = nullptr;
  QToolButton* btnMenu = nullptr;
  QPushButton* btnMenu_Min = nullptr;
  QPushButton* btnMenu_Max = nullptr;
  QPushButton* btnMenu_Close = nullptr;
  QWidget* widget = nullptr;

  bool maximised = false;
  QRect normalGeometry;
  QString titleText_;
  Qt::Alignment titleAlignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  bool minHide = false;
  QWidget* mainWidget = nullptr;

  // The drag in progress, one for all windows.
  static bool dragPressed;
  static QPoint dragOffset;
};
