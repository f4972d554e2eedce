// What every picture-drawing program of the build does around its drawing: a QGuiApplication,
// the output folders from the command line (made when missing), a usage line, the exit code, and
// pictures saved by name.
#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <initializer_list>

#include "app/kit/art/pngwriter.h"

namespace art {

// A transparent picture of w x h pixels to draw on.
inline QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

struct Picture {
  const char* name;
  QImage image;
};

// Saves a picture as PNG in the encoding that decodes fast (pngwriter.h); with TESSALY_ART_PNG=qt
// in the environment through Qt's own writer instead, which the tests compare the pictures with.
inline bool savePicture(const QImage& image, const QString& path) {
  if (qgetenv("TESSALY_ART_PNG") == "qt") return image.save(path, "PNG");
  return saveDrawnPng(image, path);
}

// Saves each picture as <dir>/<name> in PNG; false, with a line on stderr, at the first that fails.
inline bool savePictures(const QString& dir, std::initializer_list<Picture> pictures) {
  for (const Picture& picture : pictures) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(picture.name);
    if (!savePicture(picture.image, path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return false;
    }
  }
  return true;
}

// The main of a drawing program: its first `folders` arguments are the output folders (`usage`
// names them; exit 2 when they are missing), made when missing; draw(folders) draws into them and
// tells whether every picture was written (exit 0, else 1). Further arguments stay in
// QCoreApplication::arguments().
inline int run(int argc, char** argv, const char* program, const char* usage, int folders,
               const std::function<bool(const QStringList&)>& draw) {
  QGuiApplication app(argc, argv);
  if (argc < folders + 1) {
    std::fprintf(stderr, "usage: %s %s\n", program, usage);
    return 2;
  }
  QStringList dirs;
  for (int i = 1; i <= folders; ++i) {
    dirs << QString::fromLocal8Bit(argv[i]);
    if (!QDir().mkpath(dirs.last())) {
      std::fprintf(stderr, "%s: cannot make %s\n", program, argv[i]);
      return 1;
    }
  }
  if (!draw(dirs)) {
    std::fprintf(stderr, "%s: could not write the pictures into %s\n", program, argv[1]);
    return 1;
  }
  return 0;
}

}  // namespace art
