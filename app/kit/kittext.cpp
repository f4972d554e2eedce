#include "app/kit/kittext.h"

#include <QRegularExpression>
#include <QStringList>

static bool wholeMatch(const QString& pattern, const QString& text) {
  const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
  return re.match(text).hasMatch();
}

bool looksLikeIPv4(const QString& text) {
  return wholeMatch(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"), text);
}

bool looksLikeMac(const QString& text) { return wholeMatch(QStringLiteral("^[A-F0-9]{2}(-[A-F0-9]{2}){5}$"), text); }

bool looksLikeMobile(const QString& text) {
  if (text.size() != 11) return false;
  for (const char* prefix : {"13", "14", "15", "18"})
    if (text.startsWith(QLatin1String(prefix))) return true;
  return false;
}

bool looksLikeEmail(const QString& text) {
  return text.contains(QLatin1Char('@')) && text.contains(QLatin1String(".com"));
}

// ---- numbers and bytes ----

int hexTextToInt(const QString& text) { return text.toInt(nullptr, 16); }

int decimalTextToInt(const QString& text) { return text.toInt(nullptr, 10); }

int binaryTextToInt(const QString& text) { return text.toInt(nullptr, 2); }

QString hexTextToBin8(const QString& text) { return intToBin8(hexTextToInt(text) & 0xFF); }

QString intToBin8(int value) { return QString::number(value, 2).rightJustified(8, QLatin1Char('0')); }

QString intToBin16(int value) { return QString::number(value, 2).rightJustified(16, QLatin1Char('0')); }

QString intToHex2(int value) { return QString::number(value, 16).rightJustified(2, QLatin1Char('0')); }

QByteArray intToBytes4(int value) {
  const auto v = static_cast<quint32>(value);
  QByteArray out(4, 0);
  out[0] = static_cast<char>((v >> 24) & 0xFF);
  out[1] = static_cast<char>((v >> 16) & 0xFF);
  out[2] = static_cast<char>((v >> 8) & 0xFF);
  out[3] = static_cast<char>(v & 0xFF);
  return out;
}

int bytes4ToInt(const QByteArray& bytes) {
  if (bytes.size() < 4) return 0;
  quint32 v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uchar>(bytes.at(i));
  return static_cast<int>(v);
}

QByteArray ushortToBytes2(int value) {
  QByteArray out(2, 0);
  out[0] = static_cast<char>((value >> 8) & 0xFF);
  out[1] = static_cast<char>(value & 0xFF);
  return out;
}

int bytes2ToUShort(const QByteArray& bytes) {
  if (bytes.size() < 2) return 0;
  return (static_cast<uchar>(bytes.at(0)) << 8) | static_cast<uchar>(bytes.at(1));
}

QString xorText(const QString& text, int key) {
  QByteArray bytes = text.toLatin1();
  const char k = static_cast<char>(key & 0xFF);
  for (char& c : bytes) c = static_cast<char>(c ^ k);
  return QString::fromLatin1(bytes);
}

uchar xorCheck(const QByteArray& data) {
  uchar x = 0;
  for (char c : data) x ^= static_cast<uchar>(c);
  return x;
}

uchar sumCheck(const QByteArray& data) {
  unsigned sum = 0;
  for (char c : data) sum += static_cast<uchar>(c);
  return static_cast<uchar>(sum & 0xFF);
}

static const char* const kControlNames[32] = {"\\NUL", "\\SOH", "\\STX", "\\ETX", "\\EOT", "\\ENQ", "\\ACK", "\\BEL",
                                              "\\BS",  "\\HT",  "\\LF",  "\\VT",  "\\FF",  "\\CR",  "\\SO",  "\\SI",
                                              "\\DLE", "\\DC1", "\\DC2", "\\DC3", "\\DC4", "\\NAK", "\\SYN", "\\ETB",
                                              "\\CAN", "\\EM",  "\\SUB", "\\ESC", "\\FS",  "\\GS",  "\\RS",  "\\US"};

QString bytesToAsciiText(const QByteArray& data) {
  QString out;
  for (char ch : data) {
    const int b = static_cast<uchar>(ch);
    if (b < 32)
      out += QLatin1String(kControlNames[b]);
    else if (b == 127)
      out += QLatin1String("\\x7F");
    else if (b == 92)
      out += QLatin1String("\\x5C");
    else if (b > 32 && b < 127)
      out += QLatin1Char(static_cast<char>(b));
    else
      out += QStringLiteral("\\x%1").arg(intToHex2(b));
  }
  return out.trimmed();
}

QByteArray asciiTextToBytes(const QString& text) {
  QByteArray out;
  const QByteArray in = text.toLatin1();
  int i = 0;
  while (i < in.size()) {
    if (in.at(i) == '\\') {
      // "\x" and two hex digits.
      if (i + 3 < in.size() && (in.at(i + 1) == 'x' || in.at(i + 1) == 'X') && hexDigitValue(in.at(i + 2)) < 16 &&
          hexDigitValue(in.at(i + 3)) < 16) {
        out += static_cast<char>(hexDigitValue(in.at(i + 2)) * 16 + hexDigitValue(in.at(i + 3)));
        i += 4;
        continue;
      }
      // The longest control name that stands here ("\SOH" before "\SO").
      int best = -1, bestLen = 0;
      for (int b = 0; b < 32; ++b) {
        const int len = static_cast<int>(qstrlen(kControlNames[b]));
        if (len > bestLen && in.mid(i, len) == kControlNames[b]) {
          best = b;
          bestLen = len;
        }
      }
      if (best >= 0) {
        out += static_cast<char>(best);
        i += bestLen;
        continue;
      }
    }
    out += in.at(i);
    ++i;
  }
  return out;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 16;
}

QByteArray hexTextToBytes(const QString& text) {
  QByteArray out;
  const QByteArray in = text.toLatin1();
  int i = 0;
  while (i < in.size()) {
    if (in.at(i) == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= in.size()) break;
    const int hi = hexDigitValue(in.at(i));
    const int lo = hexDigitValue(in.at(i + 1));
    if (hi == 16 || lo == 16) break;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

QString bytesToHexText(const QByteArray& data) {
  QStringList parts;
  for (char c : data) parts << QStringLiteral("%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0')).toUpper();
  return parts.join(QLatin1Char(' '));
}

QString extractNetAddress(const QString& page) {
  QString text = page;
  text.remove(QLatin1Char(' ')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
  const QStringList parts = text.split(QStringLiteral("<br/>"));
  if (parts.size() < 4) return QString();
  const QStringList kv = parts.at(3).split(QLatin1Char('='));
  if (kv.size() < 2) return QString();
  return kv.at(1);
}

QString emptyText() { return QString(); }
