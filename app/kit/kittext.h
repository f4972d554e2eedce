// The kit's text and byte helpers: checks of what a text looks like, numbers in other bases,
// big-endian byte fields, check sums and the readable form of bytes with control names.
#pragma once

#include <QByteArray>
#include <QString>

// Text checks.
bool looksLikeIPv4(const QString& text);
bool looksLikeMac(const QString& text);
bool looksLikeMobile(const QString& text);
bool looksLikeEmail(const QString& text);

// Numbers and bytes.
int hexTextToInt(const QString& text);
int decimalTextToInt(const QString& text);
int binaryTextToInt(const QString& text);
QString hexTextToBin8(const QString& text);
QString intToBin8(int value);
QString intToBin16(int value);
QString intToHex2(int value);
QByteArray intToBytes4(int value);
int bytes4ToInt(const QByteArray& bytes);  // 0 for fewer than 4 bytes
QByteArray ushortToBytes2(int value);
int bytes2ToUShort(const QByteArray& bytes);  // 0 for fewer than 2 bytes
QString xorText(const QString& text, int key);
uchar xorCheck(const QByteArray& data);
uchar sumCheck(const QByteArray& data);
QString bytesToAsciiText(const QByteArray& data);
QByteArray asciiTextToBytes(const QString& text);
QByteArray hexTextToBytes(const QString& text);
int hexDigitValue(char c);  // 0..15, or 16 for any other character
QString bytesToHexText(const QByteArray& data);

// The part after "=" of the fourth "<br/>" piece of the page (blanks and line breaks removed);
// empty when the page has fewer pieces or that piece has no "=".
QString extractNetAddress(const QString& page);
QString emptyText();
