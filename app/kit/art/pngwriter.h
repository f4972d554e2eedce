// A PNG writer for pictures that must decode fast: rows left unfiltered, the zlib level chosen by
// the caller (0 stores them), and 8-bit palette colour where the picture has at most 256 colours
// (a quarter of the bytes to inflate). Qt's writer filters every row and compresses at level 6:
// fewer bytes, more work at every load. The pixels are the same either way: a loaded picture
// compares equal, converted to ARGB32 premultiplied, with what Qt's writer made of it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>

#include <cstdint>

namespace art {

namespace pngdetail {

inline uint32_t crc32(const QByteArray& bytes) {
  static const QVector<uint32_t> table = [] {
    QVector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[static_cast<int>(n)] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[static_cast<int>((c ^ static_cast<uint8_t>(b)) & 0xFF)] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline void putU32(QByteArray& out, uint32_t v) {
  out.append(static_cast<char>(v >> 24)).append(static_cast<char>(v >> 16));
  out.append(static_cast<char>(v >> 8)).append(static_cast<char>(v));
}

inline void putChunk(QByteArray& out, const char* type, const QByteArray& data) {
  putU32(out, static_cast<uint32_t>(data.size()));
  const QByteArray typed = QByteArray(type, 4) + data;
  out.append(typed);
  putU32(out, crc32(typed));
}

}  // namespace pngdetail

enum class PngColour { Auto, Rgba };

// The picture as PNG bytes: palette colour when it has at most 256 colours and `colour` is Auto,
// else 8-bit RGBA; every row unfiltered; the image data compressed at zlib `level` (0-9).
inline QByteArray fastPng(const QImage& picture, int level, PngColour colour = PngColour::Auto) {
  using namespace pngdetail;
  const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width(), h = img.height();
  QHash<QRgb, int> index;
  QVector<QRgb> palette;
  bool indexed = colour == PngColour::Auto;
  // Colours with alpha first: the transparency chunk then ends at the last of them.
  for (int pass = 0; pass < 2 && indexed; ++pass) {
    for (int y = 0; y < h && indexed; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const QRgb c = row[x];
        if ((qAlpha(c) == 255) != (pass == 1) || index.contains(c)) continue;
        if (palette.size() == 256) {
          indexed = false;
          break;
        }
        index.insert(c, palette.size());
        palette.append(c);
      }
    }
  }
  QByteArray raw;
  raw.reserve(h * (1 + w * (indexed ? 1 : 4)));
  for (int y = 0; y < h; ++y) {
    raw.append('\0');
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (indexed) {
        raw.append(static_cast<char>(index.value(row[x])));
      } else {
        const char px[4] = {static_cast<char>(qRed(row[x])), static_cast<char>(qGreen(row[x])),
                            static_cast<char>(qBlue(row[x])), static_cast<char>(qAlpha(row[x]))};
        raw.append(px, 4);
      }
    }
  }
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  putU32(header, static_cast<uint32_t>(w));
  putU32(header, static_cast<uint32_t>(h));
  header.append('\x08').append(indexed ? '\x03' : '\x06').append('\0').append('\0').append('\0');
  putChunk(out, "IHDR", header);
  if (indexed) {
    QByteArray plte, trns;
    for (QRgb c : palette) {
      plte.append(static_cast<char>(qRed(c))).append(static_cast<char>(qGreen(c))).append(static_cast<char>(qBlue(c)));
      if (qAlpha(c) != 255) trns.append(static_cast<char>(qAlpha(c)));
    }
    putChunk(out, "PLTE", plte);
    if (!trns.isEmpty()) putChunk(out, "tRNS", trns);
  }
  // qCompress puts the length in four bytes before the zlib stream.
  putChunk(out, "IDAT", qCompress(raw, level).mid(4));
  putChunk(out, "IEND", QByteArray());
  return out;
}

// The encoding of the drawn pictures: palette colour at zlib level 1 (within a tenth of a
// millisecond of stored over the first windows' pictures, at a fiftieth of the bytes), or RGBA at
// level 1 (stored RGBA is four times the bytes for little less work).
inline QByteArray drawnPng(const QImage& picture) {
  const QByteArray palette = fastPng(picture, 1);
  return palette.at(25) == '\x03' ? palette : fastPng(picture, 1, PngColour::Rgba);
}

// Writes drawnPng(picture) to path; false for a null picture (as Qt's writer) and when the file
// cannot be written whole.
inline bool saveDrawnPng(const QImage& picture, const QString& path) {
  if (picture.isNull()) return false;
  const QByteArray bytes = drawnPng(picture);
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace art
