#pragma once

#include <QByteArray>
#include <QSize>

#include <memory>
#include <optional>

namespace velmorin::pdf {

// Facts of a JPEG read from its markers, without decoding it.
struct JpegInfo
{
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 colour, 4 CMYK
    int precision = 0;   // bits per sample
    bool adobe = false;  // an Adobe APP14 marker: CMYK samples are stored inverted
    int orientation = 1; // EXIF orientation 1..8; 1 when absent or invalid
};

// The JPEG's facts, or nothing when the bytes are not a JPEG that a PDF can carry as it is.
std::optional<JpegInfo> readJpegInfo(const QByteArray &bytes);

// An image ready to be placed into a PDF: either a JPEG carried unchanged (DCTDecode) or decoded
// samples that are stored losslessly with Flate, with the alpha channel as a soft mask.
// Immutable and cheap to copy; safe to pass between threads.
class PdfBitmap
{
public:
    // The most pixels a PNG or other decoded image may have (16384 × 16384); a larger one is
    // refused from its header, before it is decoded. JPEGs are carried as they are and not bound.
    static constexpr qint64 maxPixels = qint64{16384} * 16384;

    struct Data
    {
        bool jpeg = false;
        int width = 0;
        int height = 0;
        int components = 0;       // 1, 3 or 4
        int bitsPerComponent = 8; // 8 or 16
        bool invertedCmyk = false;
        int orientation = 1;      // EXIF orientation of a JPEG
        QByteArray samples;       // the JPEG itself, or the colour samples (big-endian when 16 bits)
        QByteArray alpha;         // soft-mask samples, empty when every pixel is opaque
    };

    // A bitmap from PNG or JPEG bytes. Anything else, a PNG that does not decode or a JPEG that
    // does not decode whole fails with PdfError "Invalid/Unsupported image stream", as does an
    // image too large to convert in the memory there is. Decoding is CPU work: call off the UI thread.
    static PdfBitmap fromBytes(const QByteArray &bytes);

    // A bitmap from any image format the platform reads: a JPEG is carried unchanged once it has
    // been checked to decode whole, every other format is decoded (its own orientation applied)
    // and stored losslessly. Fails with PdfError::unreadableImage.
    static PdfBitmap fromAnyImage(const QByteArray &bytes);

    // The stored pixel size of an image of any readable format, read from its header only; an
    // invalid size when the bytes cannot be read as an image.
    static QSize probeSize(const QByteArray &bytes, int *orientation = nullptr);

    int width() const { return m_data->width; }
    int height() const { return m_data->height; }
    int orientation() const { return m_data->orientation; }
    const Data &data() const { return *m_data; }

private:
    explicit PdfBitmap(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> m_data;
};

} // namespace velmorin::pdf
