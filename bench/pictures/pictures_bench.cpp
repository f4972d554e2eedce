// The pictures the first-use guide and the login window load before their first frame: for each,
// the time from its resource name to a QPixmap (QPixmap(":/…") as the style sheet's polish does
// it, the pixmap cache emptied before every load), in every encoding beside the others in one run:
//   qt       Qt's PNG writer at its defaults: what the drawing programs wrote before (each run
//            again with TESSALY_ART_PNG=qt); for a checked-in picture, Qt's writer on it
//   rgba-z0  8-bit RGBA, rows unfiltered, zlib stored      rgba-z1  the same at zlib level 1
//   pal-z0   8-bit palette (at most 256 colours), stored   pal-z1   the same at zlib level 1
//   built    the file as the build drew it, or as it is checked in
// Each set is packed by rcc twice, with its default compression and with none (`--no-compress`),
// into resource files registered under ":/z/<encoding>/…" and ":/n/<encoding>/…". The animations
// (QMovie, first frame) are timed from the built files.
//   build/bin/pictures_bench [--rounds N]
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMovie>
#include <QPixmap>
#include <QPixmapCache>
#include <QProcess>
#include <QResource>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/kit/art/pngwriter.h"
#include "bench/support/median.h"

namespace {

enum Root { KitArt, DialogsArt, Source };

struct Picture {
  const char* name;  // resource name, under ":/"
  Root root;         // where the build draws it, or the source tree where it is checked in
  const char* file;
};

// In the order the windows load them (the guide's, then what the login window adds).
const Picture kPictures[] = {
    {"image/btn_ok.png", KitArt, "btn_ok.png"},
    {"image/btn_close.png", KitArt, "btn_close.png"},
    {"image/msg_info.png", KitArt, "msg_info.png"},
    {"kovaImages/title.fw.png", KitArt, "title.fw.png"},
    {"kovaImages/Velorin.png", Source, "app/dialogs/images/Velorin.png"},
    {"kovaImages/quit.png", Source, "app/shell/images/quit.png"},
    {"kovaImages/cfgFp.fw.png", DialogsArt, "controlcenterart/cfgFp.fw.png"},
    {"kovaImages/user.fw.png", DialogsArt, "guideart/user.fw.png"},
    {"kovaImages/psw.fw.png", DialogsArt, "guideart/psw.fw.png"},
    {"kovaImages/leftHand.fw.png", DialogsArt, "controlcenterart/leftHand.fw.png"},
    {"kovaImages/rightHand.fw.png", DialogsArt, "controlcenterart/rightHand.fw.png"},
    {"kovaImages/enrollBg.fw.png", DialogsArt, "enrollart/enrollBg.fw.png"},
    {"kovaImages/cfgFp26.fw.png", DialogsArt, "enrollart/cfgFp26.fw.png"},
    {"kovaImages/logo2.png", Source, "app/dialogs/images/logo2.png"},
    {"kovaImages/underLogonBtn.fw.png", DialogsArt, "loginart/underLogonBtn.fw.png"},
};

QString rootPath(Root root) {
  switch (root) {
    case KitArt:
      return QStringLiteral(TESSALY_KIT_ART);
    case DialogsArt:
      return QStringLiteral(TESSALY_DIALOGS_ART);
    default:
      return QStringLiteral(TESSALY_SOURCE);
  }
}

// The drawing programs run again with Qt's own writer (TESSALY_ART_PNG=qt), into <dir>/<root>/…
// as the build lays them out: the pictures as they were written before.
bool drawWithQtsWriter(const QString& dir) {
  const QString kit = dir + "/" + QString::number(KitArt), dialogs = dir + "/" + QString::number(DialogsArt);
  QStringList kitArgs{kit};
  if (!QStringLiteral(TESSALY_KIT_ICON_FONT).isEmpty()) kitArgs << QStringLiteral(TESSALY_KIT_ICON_FONT);
  const std::vector<std::pair<QString, QStringList>> programs = {
      {QStringLiteral(TESSALY_KIT_ART_PROGRAM), kitArgs},
      {QStringLiteral(TESSALY_ENROLL_ART_PROGRAM), {dialogs + "/enrollart"}},
      {QStringLiteral(TESSALY_CONTROLCENTER_ART_PROGRAM), {dialogs + "/controlcenterart"}},
      {QStringLiteral(TESSALY_GUIDE_ART_PROGRAM), {dialogs + "/guideart"}},
      {QStringLiteral(TESSALY_LOGIN_ART_PROGRAM), {dialogs + "/loginart", dialogs + "/theme"}},
  };
  for (const auto& program : programs) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSALY_ART_PNG"), QStringLiteral("qt"));
    process.setProcessEnvironment(env);
    process.start(program.first, program.second);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      std::fprintf(stderr, "%s failed\n", qPrintable(program.first));
      return false;
    }
  }
  return true;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const Picture kMovies[] = {
    {"kovaImages/reg-ready.gif", DialogsArt, "loginart/reg-ready.gif"},
    {"kovaImages/enroll-first.gif", DialogsArt, "enrollart/enroll-first.gif"},
};

const char* const kEncodings[] = {"qt", "rgba-z0", "rgba-z1", "pal-z0", "pal-z1", "built"};
constexpr int kEncodingCount = sizeof kEncodings / sizeof kEncodings[0];

// The bytes of one picture in one encoding; empty where the encoding does not apply. `qt` is what
// Qt's writer made of the drawing (for a checked-in picture, of the picture as it loads).
QByteArray encode(const QImage& img, const QByteArray& built, const QByteArray& qt, int encoding) {
  switch (encoding) {
    case 0:
      return qt;
    case 1:
      return art::fastPng(img, 0, art::PngColour::Rgba);
    case 2:
      return art::fastPng(img, 1, art::PngColour::Rgba);
    case 3:
    case 4: {
      const QByteArray png = art::fastPng(img, encoding == 3 ? 0 : 1);
      return png.mid(25, 1) == "\x03" ? png : QByteArray();  // colour type in the header
    }
    default:
      return built;
  }
}

int colourCount(const QImage& img) {
  const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> seen;
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) seen.insert(row[x]);
  }
  return seen.size();
}

double loadMs(const QString& path) {
  QPixmapCache::clear();
  QElapsedTimer timer;
  timer.start();
  const QPixmap pixmap(path);
  const double ms = timer.nsecsElapsed() / 1e6;
  if (pixmap.isNull()) {
    std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
    std::exit(1);
  }
  return ms;
}

double movieMs(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  QMovie movie(path);
  movie.jumpToFrame(0);
  const bool ok = !movie.currentPixmap().isNull();
  const double ms = timer.nsecsElapsed() / 1e6;
  if (!ok) {
    std::fprintf(stderr, "cannot play %s\n", qPrintable(path));
    std::exit(1);
  }
  return ms;
}

bool runRcc(const QString& qrc, const QString& out, bool compress) {
  QStringList args{QStringLiteral("--binary"), QStringLiteral("-o"), out};
  if (!compress) args << QStringLiteral("--no-compress");
  args << qrc;
  const int rc = QProcess::execute(QStringLiteral(TESSALY_RCC), args);
  return rc == 0;
}

std::string loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return "?";
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() >= 3 ? (parts[0] + ' ' + parts[1] + ' ' + parts[2]).toStdString() : "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (!::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  int rounds = 51;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
      return 2;
    }
  }
  QTemporaryDir dir;
  const QString qtDrawn = dir.filePath(QStringLiteral("qt-drawn"));
  if (!drawWithQtsWriter(qtDrawn)) return 1;
  const int count = sizeof kPictures / sizeof kPictures[0];
  std::vector<QImage> images(count);
  std::vector<std::vector<int>> bytes(count, std::vector<int>(kEncodingCount, 0));
  QString entries;
  for (int p = 0; p < count; ++p) {
    const QString file = QString::fromUtf8(kPictures[p].file);
    const QByteArray built = readFile(rootPath(kPictures[p].root) + "/" + file);
    images[p] = QImage::fromData(built);
    QByteArray qt;
    if (kPictures[p].root == Source) {
      QBuffer buffer(&qt);
      buffer.open(QIODevice::WriteOnly);
      images[p].convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    } else {
      qt = readFile(qtDrawn + "/" + QString::number(kPictures[p].root) + "/" + file);
    }
    if (built.isEmpty() || qt.isEmpty() || images[p].isNull()) {
      std::fprintf(stderr, "cannot read %s\n", kPictures[p].file);
      return 1;
    }
    for (int e = 0; e < kEncodingCount; ++e) {
      const QByteArray data = encode(images[p], built, qt, e);
      if (data.isEmpty()) continue;
      const QString rel = QString::fromUtf8(kEncodings[e]) + QLatin1Char('/') + QString::fromUtf8(kPictures[p].name);
      QDir(dir.path()).mkpath(QFileInfo(dir.filePath(rel)).path());
      QFile out(dir.filePath(rel));
      if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) return 1;
      bytes[p][e] = data.size();
      entries += QStringLiteral("<file>%1</file>\n").arg(rel);
    }
  }
  const QString qrc = dir.filePath(QStringLiteral("variants.qrc"));
  {
    QFile f(qrc);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(("<RCC><qresource prefix=\"/\">\n" + entries + "</qresource></RCC>\n").toUtf8());
  }
  const QString zRcc = dir.filePath(QStringLiteral("z.rcc")), nRcc = dir.filePath(QStringLiteral("n.rcc"));
  if (!runRcc(qrc, zRcc, true) || !runRcc(qrc, nRcc, false) ||
      !QResource::registerResource(zRcc, QStringLiteral("/z")) ||
      !QResource::registerResource(nRcc, QStringLiteral("/n"))) {
    std::fprintf(stderr, "cannot pack the pictures with %s\n", TESSALY_RCC);
    return 1;
  }

  const std::string loadBefore = loadAverage();
  // times[p][e][packing]
  std::vector<std::vector<std::vector<std::vector<double>>>> times(
      count, std::vector<std::vector<std::vector<double>>>(kEncodingCount, std::vector<std::vector<double>>(2)));
  std::vector<std::vector<double>> movieTimes(2);
  for (int r = 0; r < rounds; ++r) {
    for (int p = 0; p < count; ++p) {
      for (int k = 0; k < kEncodingCount * 2; ++k) {
        const int turn = (k + r) % (kEncodingCount * 2);  // the order turns every round
        const int e = turn / 2, packing = turn % 2;
        if (bytes[p][e] == 0) continue;
        const QString path = QStringLiteral(":/%1/%2/%3")
                                 .arg(packing == 0 ? QStringLiteral("z") : QStringLiteral("n"),
                                      QString::fromUtf8(kEncodings[e]), QString::fromUtf8(kPictures[p].name));
        times[p][e][packing].push_back(loadMs(path));
      }
    }
    for (int m = 0; m < 2; ++m) movieTimes[m].push_back(movieMs(rootPath(kMovies[m].root) + "/" + kMovies[m].file));
  }
  const std::string loadAfter = loadAverage();

  std::printf(
      "pictures to a QPixmap from the resource, median of %d rounds in ms (rcc default packing / none), "
      "load %s before, %s after\n",
      rounds, loadBefore.c_str(), loadAfter.c_str());
  std::printf("%-34s %9s %7s", "picture", "size", "colours");
  for (const char* e : kEncodings) std::printf(" | %-22s", e);
  std::printf("\n");
  std::vector<std::vector<double>> total(kEncodingCount, std::vector<double>(2, 0.0));
  for (int p = 0; p < count; ++p) {
    const QString size = QStringLiteral("%1x%2").arg(images[p].width()).arg(images[p].height());
    std::printf("%-34s %9s %7d", kPictures[p].name, qPrintable(size), colourCount(images[p]));
    for (int e = 0; e < kEncodingCount; ++e) {
      if (bytes[p][e] == 0) {
        std::printf(" | %-22s", "-");
        continue;
      }
      const double z = benchsupport::median(times[p][e][0]), n = benchsupport::median(times[p][e][1]);
      // Where an encoding does not apply the picture's best RGBA one counts in the total.
      total[e][0] += z;
      total[e][1] += n;
      char cell[64];
      std::snprintf(cell, sizeof cell, "%6dB %.3f/%.3f", bytes[p][e], z, n);
      std::printf(" | %-22s", cell);
    }
    for (int e : {3, 4}) {
      if (bytes[p][e] != 0) continue;
      for (int packing = 0; packing < 2; ++packing)
        total[e][packing] += benchsupport::median(times[p][e == 3 ? 1 : 2][packing]);
    }
    std::printf("\n");
  }
  std::printf("%-34s %9s %7s", "all (palette: RGBA where >256)", "", "");
  for (int e = 0; e < kEncodingCount; ++e) {
    char cell[64];
    std::snprintf(cell, sizeof cell, "%.3f/%.3f", total[e][0], total[e][1]);
    std::printf(" | %-22s", cell);
  }
  std::printf("\n\nanimations, first frame (QMovie) as built, median ms:\n");
  for (int m = 0; m < 2; ++m)
    std::printf("  %-32s %9lld bytes  %.3f\n", kMovies[m].name,
                static_cast<long long>(QFileInfo(rootPath(kMovies[m].root) + "/" + kMovies[m].file).size()),
                benchsupport::median(movieTimes[m]));
  return 0;
}
