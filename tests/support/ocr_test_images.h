#pragma once

// Images made at run time for the text recognition tests: a photo stored turned, with the EXIF
// orientation that shows it upright, and images too large to be recognised.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QString>
#include <QTransform>

namespace velmorin::tests {

// An APP1 segment holding an EXIF block whose IFD0 has the one entry Orientation (tag 0x0112,
// SHORT) = orientation, big-endian.
inline QByteArray exifOrientationSegment(int orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8); // byte order, magic, IFD0 at offset 8
    tiff += QByteArray("\x00\x01", 2);                 // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');                  // the value's padding to four bytes
    tiff += QByteArray(4, '\0');                  // no next IFD
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    return segment + body;
}

// The turn that stores an upright picture for an EXIF orientation of 1, 3, 6 or 8 (the rotations):
// showing the stored pixels as the orientation says gives the upright picture back.
inline QTransform storedTurn(int orientation)
{
    switch (orientation) {
    case 3:
        return QTransform().rotate(180);
    case 6: // shown turned 90° clockwise, so stored turned 90° counter-clockwise
        return QTransform().rotate(-90);
    case 8:
        return QTransform().rotate(90);
    default:
        return {};
    }
}

// Writes the picture at source to target as a grey JPEG whose pixels are turned and whose EXIF
// orientation turns them upright again. False when a step failed.
inline bool writeTurnedJpeg(const QString &source, int orientation, const QString &target)
{
    const QImage upright(source);
    if (upright.isNull())
        return false;
    const QImage stored = upright.convertToFormat(QImage::Format_Grayscale8).transformed(storedTurn(orientation));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!stored.save(&buffer, "JPEG", 95) || !jpeg.startsWith("\xff\xd8"))
        return false;
    // After SOI and the JFIF APP0 segment when there is one.
    qsizetype at = 2;
    if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xff && uchar(jpeg[3]) == 0xe0)
        at = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    jpeg.insert(at, exifOrientationSegment(orientation));
    QFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size() && file.flush();
}

// Writes a white 1-bit PNG of the given size: an eighth of a byte a pixel while it is made, and a few
// hundred kilobytes on disk however large it is.
inline bool writeBlankPng(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_Mono);
    if (image.isNull())
        return false;
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    QImageWriter writer(path, "png");
    return writer.write(image);
}

} // namespace velmorin::tests
