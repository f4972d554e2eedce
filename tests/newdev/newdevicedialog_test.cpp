// The new-device dialog driven by the real fingerprint service against the simulated module:
// its pages for each wait-device code, the choices on them, and the take-over of a new module,
// with the program's windows hidden and brought back through the dialog state manager.
#include "app/dialogs/newdevicedialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/fingerprintservice.h"
#include "app/shell/dialogstatemgr.h"
#include "tests/service/service_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/qt_log.h"
#include "tests/support/qt_wait.h"

namespace {

using Pages = std::vector<std::string>;

std::atomic<int> g_trayShown{0};
void appCallback(int, int) {}

using testsupport::waitUntil;

void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// The page in view ("" when the window is hidden, "none" when no page is in view).
std::string pageOf(const NewDeviceDialog& dialog) {
  if (!dialog.isVisible()) return std::string();
  for (QFrame* frame : dialog.findChildren<QFrame*>()) {
    const QString name = frame->objectName();
    if (name.startsWith(QLatin1String("frame")) && frame->parentWidget() == &dialog &&
        dialog.rect().contains(frame->geometry().center()))
      return name.toStdString();
  }
  return "none";
}

// The pages the dialog showed while the capture lived, in order (from its "frame shown" lines).
Pages framesShown() {
  Pages pages;
  const QString prefix = QStringLiteral("frame shown: NewDeviceDialog ");
  for (const QString& line : testsupport::LogCapture::lines())
    if (line.startsWith(prefix)) pages.push_back(line.mid(prefix.size()).toStdString());
  return pages;
}

// Records every change of what the dialog shows, polled on the GUI thread (also inside the
// dialog's own waits, which process events).
class PageWatch {
 public:
  explicit PageWatch(const NewDeviceDialog& dialog) : dialog_(dialog) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { sample(); });
    timer_.start(5);
  }
  void sample() {
    std::string now = pageOf(dialog_);
    if (seen_.empty() || seen_.back() != now) seen_.push_back(now);
  }
  const Pages& seen() {
    sample();
    return seen_;
  }
  void clear() { seen_.clear(); }

 private:
  const NewDeviceDialog& dialog_;
  QTimer timer_;
  Pages seen_;
};

class NewDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.startModule());
    service_ = std::make_unique<FingerPrintService>(m_.db.get());
    dialog_ = std::make_unique<NewDeviceDialog>(nullptr, service_.get());
    dialog_->attachToService();
    g_trayShown = 0;
    NewDeviceDialog::setTrayHook([] { ++g_trayShown; });
    // A long-lived window of the program, open when the module goes away.
    window_ = std::make_unique<BaseDialog>();
    DialogStateMgr::instance()->addDialog(window_.get());
    window_->show();
    watch_ = std::make_unique<PageWatch>(*dialog_);
  }
  void TearDown() override {
    if (service_) service_->shutdown();
    watch_.reset();
  }

  // Enrols a finger through the SDK and stores its template for the user.
  void enrol(const std::string& finger, const std::string& sid, int slot, int hand, int fingerNo) {
    int page = FingerPrintService::templateIdOf(slot, hand, fingerNo);
    ASSERT_TRUE(sim_.ok("place " + finger));
    ASSERT_EQ(KOVA_Enroll(page, nullptr), 0) << finger;
    ASSERT_TRUE(sim_.ok("lift"));
    std::vector<unsigned char> buffer(900, 0);
    unsigned char* storage = buffer.data();
    int length = 900;
    ASSERT_EQ(KOVA_ReadTemplate(page, &storage, &length), 0);
    ASSERT_TRUE(m_.db->insertFingerprint(sid, reinterpret_cast<const char*>(buffer.data()), length, hand, fingerNo));
  }
  int moduleCount() {
    int count = -1;
    return KOVA_GetEnrollCount(&count) == 0 ? count : -1;
  }
  bool showing(const std::string& page, int timeoutMs = 10000) {
    return waitUntil([&] { return pageOf(*dialog_) == page; }, timeoutMs);
  }
  QPushButton* button(const char* name) { return dialog_->findChild<QPushButton*>(QString::fromLatin1(name)); }
  // "是": the take-over runs on the dialog's worker; waits until it has ended, outcome pages included.
  void useNewModule() {
    button("btnUseNewDev")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog_->takingOver(); }, 30000));
  }
  QString progressText() { return dialog_->findChild<QLabel*>(QStringLiteral("labelProgress_frameInitDev"))->text(); }
  // Two stored templates, a new module MOD-B offered, the module free for the take-over.
  void offerModuleWithTwoTemplates() {
    enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
    enrol("bob-little", m_.bobSid, m_.bobSlot, 1, 5);
    ASSERT_TRUE(sim_.ok("uid MOD-B"));
    service_->startStartAppIdentify(appCallback);
    ASSERT_TRUE(showing("frameNewDev"));
    ASSERT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));
  }

  testsupport::InstalledMachine m_{testsupport::Install().users().simulator(testsupport::ModsimLinks().usb())};
  testsupport::Modsim& sim_ = m_.sim();
  std::unique_ptr<FingerPrintService> service_;
  std::unique_ptr<NewDeviceDialog> dialog_;
  std::unique_ptr<BaseDialog> window_;
  std::unique_ptr<PageWatch> watch_;
};

TEST_F(NewDeviceTest, TheWindowAndItsPages) {
  EXPECT_EQ(NewDeviceDialog::instance(), dialog_.get());
  EXPECT_EQ(dialog_->size(), QSize(320, 200));
  const Qt::WindowFlags flags = dialog_->windowFlags();
  for (Qt::WindowType f : {Qt::FramelessWindowHint, Qt::Tool, Qt::WindowStaysOnTopHint, Qt::CustomizeWindowHint})
    EXPECT_TRUE(flags.testFlag(f)) << f;
  EXPECT_EQ(dialog_->windowTitle(), "Dialog");
  EXPECT_EQ(dialog_->objectName(), "KitWidget");
  EXPECT_FALSE(dialog_->isVisible());

  for (const char* page : {"frameInitDev", "frameInitFinished", "frameInsertOtherDev", "frameNewDev", "frameNoDev",
                           "frameUnknowDev", "frameInitFailed", "frameDevExcept", "frameDevConnected"}) {
    dialog_->showSelf(QPoint(5, 5), QString::fromLatin1(page));
    EXPECT_EQ(pageOf(*dialog_), page);
  }
  // A page of the form that is not in the frame list: the window with no page in view.
  dialog_->showSelf(QPoint(), QStringLiteral("frameFoundDev"));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(pageOf(*dialog_), "none");
  // An empty name only hides, wherever the window was.
  dialog_->showSelf(QPoint(), QString());
  EXPECT_FALSE(dialog_->isVisible());
  dialog_->showSelf(QPoint(), QString());
  EXPECT_FALSE(dialog_->isVisible());

  auto* label = dialog_->findChild<QLabel*>(QStringLiteral("label_frameNewDev"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("这是新指纹设备，是否使用该设备？"));
  EXPECT_EQ(button("btnUseNewDev")->text(), QStringLiteral("是"));
  EXPECT_EQ(button("btnUseNewDev")->cursor().shape(), Qt::PointingHandCursor);
  label->setText(QString());
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(dialog_.get(), &change);
  EXPECT_EQ(label->text(), QStringLiteral("这是新指纹设备，是否使用该设备？"));
  EXPECT_EQ(dialog_->windowTitle(), "Dialog");
}

// The form as drawn: its ten pages in order on the window, each with the product image, its text
// and its buttons (in that order), placed and styled as the window's pictures expect.
TEST(NewDeviceForm, EveryPageAsDrawn) {
  struct Button {
    const char* name;
    int x, width;
    const char* text;
  };
  struct Page {
    const char* name;
    int labelY;
    const char* text;
    std::vector<Button> buttons;
  };
  const std::vector<Page> pages = {
      {"frameNoDev", 60, "没有检测到指纹仪设备，请插入设备", {{"btnExit", 90, 141, "朕知道，退下"}}},
      {"frameNewDev",
       60,
       "这是新指纹设备，是否使用该设备？",
       {{"btnUseNewDev", 60, 76, "是"}, {"btnNoThisDev", 180, 76, "否"}}},
      {"frameUnknowDev", 60, "无法识别该设备，请插入其他设备再试试", {{"btnExit2", 90, 141, "朕知道，退下"}}},
      {"frameInsertOtherDev", 60, "请插入其他设备再试试", {{"btnExit3", 90, 141, "朕知道，退下"}}},
      {"frameInitDev", 80, "初始化进行中……", {}},
      {"frameInitFinished", 60, "完成，可开始使用Tessaly！", {{"pushButton_9", 95, 131, "开始体验"}}},
      {"frameFoundDev", 70, "检测到设备，正在恢复……", {}},
      {"frameInitFailed", 80, "初始化指纹设备失败，请重新插入再试", {}},
      {"frameDevExcept", 70, "检测到设备指纹异常，正在恢复...", {}},
      {"frameDevConnected", 70, "设备对接完成，可开始使用Velorin！", {}},
  };
  testsupport::InstalledMachine m{testsupport::Install().users()};
  FingerPrintService service(m.db.get());
  NewDeviceDialog dialog(nullptr, &service);

  std::vector<std::string> order;
  for (QObject* child : dialog.children())
    if (child->objectName().startsWith(QLatin1String("frame"))) order.push_back(child->objectName().toStdString());
  std::vector<std::string> expected;
  for (const Page& p : pages) expected.push_back(p.name);
  EXPECT_EQ(order, expected);

  for (const Page& p : pages) {
    SCOPED_TRACE(p.name);
    auto* frame = dialog.findChild<QFrame*>(QString::fromLatin1(p.name), Qt::FindDirectChildrenOnly);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSize(320, 200));
    EXPECT_EQ(frame->styleSheet(), "background-color: rgb(255, 212, 45);");
    EXPECT_EQ(frame->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(frame->frameShadow(), QFrame::Raised);

    std::vector<std::string> children;
    for (QWidget* w : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      children.push_back(w->objectName().toStdString());
    std::vector<std::string> wanted = {"labelImage_" + std::string(p.name), "label_" + std::string(p.name)};
    for (const Button& b : p.buttons) wanted.push_back(b.name);
    if (std::string(p.name) == "frameInitDev") {  // the take-over's progress
      wanted.push_back("progressBar_frameInitDev");
      wanted.push_back("labelProgress_frameInitDev");
    }
    EXPECT_EQ(children, wanted);

    auto* image = frame->findChild<QLabel*>(QStringLiteral("labelImage_") + QLatin1String(p.name));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->geometry(), QRect(140, 10, 48, 48));
    EXPECT_EQ(image->styleSheet(), "border-image: url(:/kovaImages/Velorin.png);");
    EXPECT_TRUE(image->text().isEmpty());

    auto* label = frame->findChild<QLabel*>(QStringLiteral("label_") + QLatin1String(p.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(1, p.labelY, 318, 51));
    EXPECT_EQ(label->text(), QString::fromUtf8(p.text));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->font().family(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(label->font().pointSize(), 8);
    EXPECT_TRUE(label->styleSheet().isEmpty());

    for (const Button& b : p.buttons) {
      SCOPED_TRACE(b.name);
      auto* button = frame->findChild<QPushButton*>(QString::fromLatin1(b.name));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->geometry(), QRect(b.x, 140, b.width, 28));
      EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
      EXPECT_EQ(button->styleSheet(),
                "background-color: rgb(255, 255, 255);\nselection-background-color: rgb(238, 238, 238);");
      EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
      EXPECT_FALSE(button->font().resolve()) << "the window's font";
    }
  }
}

// 3 on the first miss, 4 (nothing) on the later ones, 1 when the module is back: the worker comes
// back and so does the window the module check hid.
TEST_F(NewDeviceTest, UnpluggedThenPluggedBackRestoresTheWindowsAndTheWorker) {
  ASSERT_TRUE(sim_.ok("unplug"));
  service_->startStartAppIdentify(appCallback);
  ASSERT_TRUE(showing("frameNoDev")) << "code 3";
  EXPECT_FALSE(window_->isVisible()) << "the module check hides the program's windows";
  EXPECT_TRUE(service_->waitingForModule());
  // Later misses (every 2 s) leave the page as it is.
  pump(2600);
  EXPECT_EQ(watch_->seen(), (Pages{"", "frameNoDev"}));

  ASSERT_TRUE(sim_.ok("plug"));
  ASSERT_TRUE(waitUntil([&] { return window_->isVisible(); })) << "code 1 brings the window back";
  ASSERT_TRUE(showing(""));
  EXPECT_EQ(watch_->seen(), (Pages{"", "frameNoDev", ""})) << "with windows to bring back, only the dialog hides";
  ASSERT_TRUE(waitUntil([&] { return service_->serviceMode() == kModeAppIdentify; })) << "the paused worker is resumed";
}

TEST_F(NewDeviceTest, TheKnownModuleBackWithNothingHiddenShowsConnectedForAMoment) {
  window_->hide();
  service_->startWaitDevice(&NewDeviceDialog::waitDeviceCallback);
  ASSERT_TRUE(showing("frameDevConnected"));
  QElapsedTimer shown;
  shown.start();
  ASSERT_TRUE(showing(""));
  EXPECT_GE(shown.elapsed(), 800) << "shown for a moment (1.5 s), not hidden at once";
  EXPECT_EQ(watch_->seen(), (Pages{"", "frameDevConnected", ""}));
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(NewDeviceTest, ExitOnNoModuleWaitsForTheModuleAgain) {
  window_->hide();
  ASSERT_TRUE(sim_.ok("unplug"));
  service_->startWaitDevice(&NewDeviceDialog::waitDeviceCallback);
  ASSERT_TRUE(showing("frameNoDev"));
  button("btnExit")->click();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(g_trayShown.load(), 1);
  EXPECT_EQ(service_->serviceMode(), kModeWaitDevice);
  ASSERT_TRUE(showing("frameNoDev")) << "a new wait starts with its first miss";
  ASSERT_TRUE(sim_.ok("plug"));
  ASSERT_TRUE(showing("frameDevConnected")) << "the restarted wait reports the module";
}

// Another module found by a worker's module check; "否" leads to the page asking for another
// module, whose button waits for one (the same other module is reported again); "是" takes it.
TEST_F(NewDeviceTest, AnotherModuleIsRefusedThenTakenIntoUse) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  enrol("bob-little", m_.bobSid, m_.bobSlot, 1, 5);
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  ASSERT_EQ(KOVA_DeleteTemplate(FingerPrintService::templateIdOf(m_.bobSlot, 1, 5)), 0);
  service_->startStartAppIdentify(appCallback);
  ASSERT_TRUE(showing("frameNewDev")) << "the module check's signal";
  EXPECT_FALSE(window_->isVisible());

  button("btnNoThisDev")->click();
  EXPECT_EQ(pageOf(*dialog_), "frameInsertOtherDev");
  button("btnExit3")->click();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(g_trayShown.load(), 1);
  ASSERT_TRUE(showing("frameNewDev")) << "code 2 from the restarted wait";
  EXPECT_FALSE(window_->isVisible());
  ASSERT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));

  watch_->clear();
  watch_->sample();
  useNewModule();
  EXPECT_EQ(watch_->seen(), (Pages{"frameNewDev", "frameInitDev", "frameInitFinished", ""}));
  EXPECT_EQ(m_.db->deviceUid(), "MOD-B");
  EXPECT_EQ(moduleCount(), 2) << "every stored template is written into the new module";
  EXPECT_TRUE(window_->isVisible()) << "the hidden window comes back";
  ASSERT_TRUE(waitUntil([&] { return service_->serviceMode() == kModeAppIdentify; })) << "the paused worker is resumed";
}

// The take-over writes on the dialog's worker: an event posted to the window while it runs is
// handled before the identifier is recorded, and the page counts the templates as they are written.
TEST_F(NewDeviceTest, TheWindowAnswersWhileTheTakeOverWritesAndShowsItsProgress) {
  offerModuleWithTwoTemplates();
  const QEvent::Type ping = static_cast<QEvent::Type>(QEvent::registerEventType());
  struct Seen {
    bool handled = false;
    bool takingOver = false;
    std::string uid;
  } seen;
  std::vector<QString> counts;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (pageOf(*dialog_) != "frameInitDev" && counts.empty()) return;
    if (counts.empty() || counts.back() != progressText()) counts.push_back(progressText());
  });
  sampler.start(5);
  struct Filter : QObject {
    std::function<void()> onPing;
    QEvent::Type type;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == type) onPing();
      return false;
    }
  } filter;
  filter.type = ping;
  filter.onPing = [&] {
    seen.handled = true;
    seen.takingOver = dialog_->takingOver();
    seen.uid = m_.db->deviceUid();
  };
  dialog_->installEventFilter(&filter);

  button("btnUseNewDev")->click();
  ASSERT_TRUE(showing("frameInitDev"));
  QCoreApplication::postEvent(dialog_.get(), new QEvent(ping));
  ASSERT_TRUE(waitUntil([&] { return seen.handled; }));
  EXPECT_TRUE(seen.takingOver);
  EXPECT_EQ(seen.uid, "MOD-A") << "the event waited for the end of the take-over";

  ASSERT_TRUE(waitUntil([&] { return !dialog_->takingOver(); }, 30000));
  EXPECT_EQ(m_.db->deviceUid(), "MOD-B");
  EXPECT_EQ(counts, (std::vector<QString>{"0 / 2", "1 / 2", "2 / 2"}));
  auto* bar = dialog_->findChild<QProgressBar*>(QStringLiteral("progressBar_frameInitDev"));
  EXPECT_EQ(bar->maximum(), 2);
  EXPECT_EQ(bar->value(), 2);
  EXPECT_TRUE(window_->isVisible());
}

// Closing the window during the take-over is ignored: the take-over ends as it would have.
TEST_F(NewDeviceTest, ClosingTheWindowDuringTheTakeOverIsIgnored) {
  offerModuleWithTwoTemplates();
  button("btnUseNewDev")->click();
  ASSERT_TRUE(waitUntil([&] { return progressText() == "1 / 2"; }, 10000));
  EXPECT_FALSE(dialog_->close());
  EXPECT_EQ(pageOf(*dialog_), "frameInitDev");
  ASSERT_TRUE(waitUntil([&] { return !dialog_->takingOver(); }, 30000));
  EXPECT_EQ(m_.db->deviceUid(), "MOD-B");
  EXPECT_EQ(moduleCount(), 2);
}

// The program ending during the take-over (the dialog goes): the take-over stops at its next pause
// and records nothing, so the module is offered again; the stored templates are untouched.
TEST_F(NewDeviceTest, TheDialogGoingDuringTheTakeOverStopsItAndRecordsNothing) {
  offerModuleWithTwoTemplates();
  button("btnUseNewDev")->click();
  ASSERT_TRUE(waitUntil([&] { return progressText() == "1 / 2"; }, 10000));
  watch_.reset();
  dialog_.reset();
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A");
  EXPECT_EQ(m_.db->moduleFingerprintCount(), 2);
  EXPECT_EQ(m_.db->allFingerprints().size(), 2u);
  EXPECT_FALSE(service_->deviceMutex().heldInProcess()) << "the worker gave the module back";
  EXPECT_LE(moduleCount(), 1) << "the take-over went on after the dialog had gone";
}

TEST_F(NewDeviceTest, ATakeOverWhoseWriteFailsStaysOnTheFailurePage) {
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  service_->startStartAppIdentify(appCallback);
  ASSERT_TRUE(showing("frameNewDev"));
  ASSERT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));
  // The new module's identifier cannot be read, now and at the take-over's check.
  ASSERT_TRUE(sim_.ok("fail 25 1 2"));
  EXPECT_FALSE(service_->readModuleInfo());
  {
    testsupport::LogCapture log;
    useNewModule();
    const Pages shown = framesShown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(Pages(shown.begin(), shown.begin() + 2), (Pages{"frameInitDev", "frameInitFailed"}));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "frameInitFinished"), 0);
  }
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A") << "a module of unknown identity was taken over";
  EXPECT_FALSE(window_->isVisible()) << "the windows stay hidden";
  EXPECT_EQ(service_->serviceMode(), kModeIdle) << "the service stays paused";
  // The failed check reported the module as new again: the next try takes it over.
  ASSERT_TRUE(showing("frameNewDev"));
  ASSERT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));
  useNewModule();
  EXPECT_EQ(m_.db->deviceUid(), "MOD-B");
  EXPECT_TRUE(window_->isVisible());
}

// A module with a blank identifier is offered like any other new one, and "是" gives it an
// identifier of ours: it is taken into use instead of failing every time.
TEST_F(NewDeviceTest, AModuleWithoutIdentifierIsTakenIntoUse) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  ASSERT_EQ(KOVA_WriteModuleUID("", 0), 0);
  service_->startStartAppIdentify(appCallback);
  ASSERT_TRUE(showing("frameNewDev"));
  ASSERT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));
  watch_->clear();
  watch_->sample();
  useNewModule();
  EXPECT_EQ(watch_->seen(), (Pages{"frameNewDev", "frameInitDev", "frameInitFinished", ""}));
  const std::string uid = m_.db->deviceUid();
  EXPECT_EQ(uid.rfind("TSLY", 0), 0u) << uid;
  EXPECT_EQ(sim_.control("uid"), "ok " + uid);
  EXPECT_EQ(moduleCount(), 1);
  EXPECT_TRUE(window_->isVisible());
  ASSERT_TRUE(waitUntil([&] { return service_->serviceMode() == kModeAppIdentify; }));
}

TEST_F(NewDeviceTest, AModuleGoneBeforeTheTakeOverHandsOverToTheModuleCheck) {
  ASSERT_TRUE(sim_.ok("uid MOD-B"));
  service_->startWaitDevice(&NewDeviceDialog::waitDeviceCallback);
  ASSERT_TRUE(showing("frameNewDev"));
  ASSERT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));
  ASSERT_TRUE(sim_.ok("unplug"));
  button("btnUseNewDev")->click();
  ASSERT_TRUE(showing("frameNoDev")) << "the module check waits for a module";
  EXPECT_EQ(m_.db->deviceUid(), "MOD-A");
  ASSERT_TRUE(sim_.ok("plug"));
  ASSERT_TRUE(showing("frameNewDev")) << "the other module once more";
}

// The known module with a template lost: the dialog rewrites the module, then gives everything back.
TEST_F(NewDeviceTest, ATemplateCountThatDiffersIsRepairedAndEverythingComesBack) {
  enrol("alice-thumb", m_.aliceSid, m_.aliceSlot, 0, 1);
  enrol("bob-little", m_.bobSid, m_.bobSlot, 1, 5);
  ASSERT_EQ(KOVA_DeleteTemplate(FingerPrintService::templateIdOf(m_.bobSlot, 1, 5)), 0);
  ASSERT_EQ(moduleCount(), 1);
  service_->startStartAppIdentify(appCallback);
  ASSERT_TRUE(showing("frameDevExcept")) << "code 5";
  EXPECT_FALSE(window_->isVisible());
  ASSERT_TRUE(waitUntil([&] { return window_->isVisible(); }, 15000));
  EXPECT_EQ(watch_->seen(), (Pages{"", "frameDevExcept", "frameInitFinished", ""}));
  ASSERT_TRUE(waitUntil([&] { return service_->serviceMode() == kModeAppIdentify; }));
  service_->stop();
  ASSERT_TRUE(waitUntil([&] { return !service_->deviceMutex().heldInProcess(); }));
  EXPECT_EQ(moduleCount(), 2);
  EXPECT_EQ(service_->enrollCount(), 2);
}

TEST_F(NewDeviceTest, StartUsingHidesWithoutWaitingForAModule) {
  dialog_->showSelf(QPoint(), QStringLiteral("frameInitFinished"));
  button("pushButton_9")->click();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(g_trayShown.load(), 1);
  pump(200);
  EXPECT_EQ(service_->serviceMode(), kModeIdle);
  EXPECT_FALSE(service_->waitingForModule());
}

}  // namespace
