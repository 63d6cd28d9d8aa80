/*
 * Turns image bytes into PdfBitmap data in one of two ways. A JPEG whose markers readJpegInfo
 * accepts, and that decodesWhole fully decodes, is kept byte for byte. PNGs and other formats are
 * decoded with QImageReader, and samplesOf converts them into grey or RGB samples with an optional
 * soft mask. The marker walk and the EXIF parse read through Reader's bounds checks. libjpeg
 * errors, and the listed warnings, become a longjmp back to decodesWhole.
 */
#include "platform/pdf/pdf_bitmap.h"

#include "platform/engine/image_decoding.h"
#include "platform/pdf/pdf_error.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

using namespace Qt::StringLiterals;

namespace velmorin::pdf {

namespace {

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

// A JPEG starts with the SOI marker FF D8, followed by the 0xFF of the next marker; fewer than
// three bytes are never a JPEG.
bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF
           && static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// Bounds-checked reads of big- or little-endian numbers.
struct Reader
{
    const unsigned char *data;
    qsizetype size;
    bool bigEndian = true;

    // The check is written as count <= size - offset, so offset + count is never computed and
    // cannot overflow. The u8, u16 and u32 reads do no checking, so each must be covered by a
    // has() first.
    bool has(qsizetype offset, qsizetype count) const
    {
        return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
    }
    unsigned u8(qsizetype o) const { return data[o]; }
    unsigned u16(qsizetype o) const
    {
        return bigEndian ? (unsigned(data[o]) << 8) | data[o + 1] : (unsigned(data[o + 1]) << 8) | data[o];
    }
    quint32 u32(qsizetype o) const
    {
        return bigEndian ? (quint32(u16(o)) << 16) | u16(o + 2) : (quint32(u16(o + 2)) << 16) | u16(o);
    }
};

// The orientation tag of IFD0 in an EXIF block (the TIFF structure after "Exif\0\0").
int exifOrientation(const unsigned char *tiff, qsizetype size)
{
    // Every failure returns 1, meaning no rotation, so a damaged EXIF block never keeps the image
    // from being used.
    Reader r {tiff, size};
    if (!r.has(0, 8))
        return 1;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        r.bigEndian = false;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    if (r.u16(2) != 42)
        return 1;
    const qsizetype ifd = r.u32(4);
    if (!r.has(ifd, 2))
        return 1;
    const unsigned count = r.u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // Each IFD entry is 12 bytes (tag, type, count and a 4-byte value field) and follows the
        // 2-byte entry count.
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        if (!r.has(entry, 12))
            return 1;
        if (r.u16(entry) != 0x0112)
            continue;
        const unsigned type = r.u16(entry + 2);
        unsigned value = 0;
        // A SHORT sits in the first two bytes of the value field, so it is read at offset 8 just
        // like a LONG.
        if (type == 3) // SHORT
            value = r.u16(entry + 8);
        else if (type == 4) // LONG
            value = r.u32(entry + 8);
        else
            return 1;
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

QImage decode(const QByteArray &bytes, const QByteArray &format, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(autoTransform);
    // The size is read from the header before decoding, so an image over maxPixels is refused
    // without allocating its pixels; a format that states no size is read anyway.
    const QSize size = reader.size();
    if (size.isValid() && qint64{size.width()} * size.height() > PdfBitmap::maxPixels)
        return {};
    return reader.read();
}

// An 8-bit image of the largest size decodes within the process's one allocation limit.
static_assert(engine::fitsImageAllocationLimit(PdfBitmap::maxPixels, 4));

// Losslessly turns decoded pixels into PDF samples: grey or RGB, 8 or 16 bits, and a soft mask
// only when some pixel is not opaque. Nothing when the pixels cannot be converted (for lack of
// memory, a conversion gives a null image).
std::optional<PdfBitmap::Data> samplesOf(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    PdfBitmap::Data d;
    d.width = image.width();
    d.height = image.height();
    const bool sixteen = image.depth() == 64 || image.format() == QImage::Format_Grayscale16;
    const bool alphaChannel = image.hasAlphaChannel();
    d.bitsPerComponent = sixteen ? 16 : 8;
    const qsizetype pixels = qsizetype(d.width) * d.height;

    if (sixteen) {
        // One 64-bit layout lets a single loop read every 16-bit source. RGBX keeps alpha at
        // 0xFFFF, so an image without an alpha channel never gets a mask.
        const QImage img = image.convertToFormat(alphaChannel ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        if (img.isNull())
            return std::nullopt;
        bool grey = true;
        bool translucent = false;
        // This first pass only decides the layout. It stops once the image is known to be both
        // colour and translucent, since neither flag can change back.
        for (int y = 0; y < d.height && (grey || !translucent); ++y) {
            const auto *line = reinterpret_cast<const QRgba64 *>(img.constScanLine(y));
            for (int x = 0; x < d.width; ++x) {
                const QRgba64 p = line[x];
                grey = grey && p.red() == p.green() && p.green() == p.blue();
                translucent = translucent || p.alpha() != 0xFFFF;
            }
        }
        d.components = grey ? 1 : 3;
        // Each component takes two bytes. A 100 × 50 opaque colour image needs 100 × 50 × 3 × 2 =
        // 30000 bytes and no alpha; a translucent grey one needs 10000 bytes of samples and 10000
        // of alpha.
        d.samples.resize(pixels * d.components * 2);
        if (translucent)
            d.alpha.resize(pixels * 2);
        auto *out = reinterpret_cast<unsigned char *>(d.samples.data());
        auto *alpha = reinterpret_cast<unsigned char *>(d.alpha.data());
        auto put = [](unsigned char *&o, quint16 v) {
            *o++ = static_cast<unsigned char>(v >> 8);
            *o++ = static_cast<unsigned char>(v & 0xFF);
        };
        for (int y = 0; y < d.height; ++y) {
            const auto *line = reinterpret_cast<const QRgba64 *>(img.constScanLine(y));
            for (int x = 0; x < d.width; ++x) {
                const QRgba64 p = line[x];
                put(out, p.red());
                if (!grey) {
                    put(out, p.green());
                    put(out, p.blue());
                }
                if (translucent)
                    put(alpha, p.alpha());
            }
        }
        return d;
    }

    // ARGB32 is not premultiplied, so the mask's alpha and the colour samples stay independent;
    // RGB32 reports alpha 0xFF everywhere.
    const QImage img = image.convertToFormat(alphaChannel ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.isNull())
        return std::nullopt;
    bool grey = true;
    bool translucent = false;
    for (int y = 0; y < d.height && (grey || !translucent); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < d.width; ++x) {
            const QRgb p = line[x];
            grey = grey && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
            translucent = translucent || qAlpha(p) != 0xFF;
        }
    }
    d.components = grey ? 1 : 3;
    d.samples.resize(pixels * d.components);
    if (translucent)
        d.alpha.resize(pixels);
    auto *out = reinterpret_cast<unsigned char *>(d.samples.data());
    auto *alpha = reinterpret_cast<unsigned char *>(d.alpha.data());
    for (int y = 0; y < d.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < d.width; ++x) {
            const QRgb p = line[x];
            *out++ = static_cast<unsigned char>(qRed(p));
            if (!grey) {
                *out++ = static_cast<unsigned char>(qGreen(p));
                *out++ = static_cast<unsigned char>(qBlue(p));
            }
            if (translucent)
                *alpha++ = static_cast<unsigned char>(qAlpha(p));
        }
    }
    return d;
}

// manager must stay the first member, so that the jpeg_error_mgr pointer libjpeg holds can be cast
// back to the whole struct to reach jump.
struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void stopDecoding(j_common_ptr cinfo)
{
    // Returns to the setjmp in decodesWhole with value 1, in place of libjpeg's default error
    // exit, which ends the process.
    std::longjmp(reinterpret_cast<JpegFailure *>(cinfo->err)->jump, 1);
}

// Warnings about missing or corrupt entropy data end the decoding: the library would fill in what
// is missing, PDF readers do not.
void decodingMessage(j_common_ptr cinfo, int level)
{
    // libjpeg passes negative levels for warnings and non-negative ones for trace messages; traces
    // are dropped here.
    if (level >= 0)
        return;
    switch (cinfo->err->msg_code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        stopDecoding(cinfo);
    default:
        break;
    }
}

// Whether the whole JPEG decodes without error: every scan's entropy data is read, at an eighth of
// the size and without colour conversion of the chroma, which costs a fraction of a full decoding.
// No C++ object with a destructor lives in this function, since the library's errors jump out of it.
bool decodesWhole(const QByteArray &bytes)
{
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = stopDecoding;
    failure.manager.emit_message = decodingMessage;
    // setjmp returns 0 on the first call and 1 after stopDecoding jumps back. The decompressor is
    // then destroyed, which frees its pools, and the JPEG counts as not decodable.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The budget of the other formats' decoding; a progressive JPEG keeps all its coefficients.
    cinfo.mem->max_memory_to_use = long{engine::imageAllocationLimitMegabytes} * 1024 * 1024;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    // With TRUE, a stream that holds only tables is an error, so a JPEG without an image fails.
    jpeg_read_header(&cinfo, TRUE);
    // At 1/8 scale the inverse DCT yields one pixel per block, but every coefficient must still be
    // entropy-decoded, and that is the part being checked.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    // Grey output from YCbCr keeps only the luma component, so the chroma is never upsampled or
    // converted.
    if (cinfo.jpeg_color_space == JCS_YCbCr)
        cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    // Allocated in the image pool, which the library frees on destroy, so the jump path needs no
    // cleanup. One read may return up to rec_outbuf_height rows.
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                  cinfo.output_width * JDIMENSION(cinfo.output_components),
                                                  JDIMENSION(cinfo.rec_outbuf_height));
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(cinfo.rec_outbuf_height));
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

PdfBitmap::Data jpegData(const QByteArray &bytes, const JpegInfo &info)
{
    PdfBitmap::Data d;
    // samples holds the whole JPEG file so the PDF can embed it unchanged; the size and component
    // count come from the frame header, not from decoding.
    d.jpeg = true;
    d.width = info.width;
    d.height = info.height;
    d.components = info.components;
    d.bitsPerComponent = 8;
    // With an Adobe marker a four-component JPEG is taken as inverted CMYK; with 1 or 3 components
    // the flag stays false.
    d.invertedCmyk = info.components == 4 && info.adobe;
    d.orientation = info.orientation;
    d.samples = bytes;
    return d;
}

} // namespace

std::optional<JpegInfo> readJpegInfo(const QByteArray &bytes)
{
    if (!isJpeg(bytes))
        return std::nullopt;
    Reader r {reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size()};
    JpegInfo info;
    bool frame = false;
    qsizetype pos = 2;
    while (r.has(pos, 2)) {
        if (r.u8(pos) != 0xFF)
            return std::nullopt;
        const unsigned marker = r.u8(pos + 1);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (marker == 0xD9 || marker == 0xDA)
            break; // end of image, start of scan: every header marker has been seen
        if (!r.has(pos, 2))
            return std::nullopt;
        // The length counts its own two bytes but not the marker, so the body is length − 2 bytes
        // and the next marker starts at pos + length.
        const qsizetype length = r.u16(pos);
        if (length < 2 || !r.has(pos, length))
            return std::nullopt;
        const qsizetype body = pos + 2;
        const qsizetype bodyLength = length - 2;
        // This is SOF0..SOF15 minus DHT (C4), JPG (C8) and DAC (CC), which share the range but are
        // not frame headers.
        const bool sof = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Only the first frame header is used. Its body holds precision, height, width and
        // component count, so bytes 08 01 E0 02 80 03 give 8 bits, 480 high, 640 wide and 3
        // components.
        if (sof && !frame) {
            if (bodyLength < 6)
                return std::nullopt;
            info.precision = int(r.u8(body));
            info.height = int(r.u16(body + 1));
            info.width = int(r.u16(body + 3));
            info.components = int(r.u8(body + 5));
            frame = true;
        } else if (marker == 0xE1 && bodyLength >= 6 && std::memcmp(r.data + body, "Exif\0\0", 6) == 0) {
            info.orientation = exifOrientation(r.data + body + 6, bodyLength - 6);
        } else if (marker == 0xEE && bodyLength >= 5 && std::memcmp(r.data + body, "Adobe", 5) == 0) {
            info.adobe = true;
        }
        pos += length;
    }
    // A frame header must have been seen, even when the walk ran out of bytes before any scan;
    // only 8-bit JPEGs with 1, 3 or 4 components pass.
    if (!frame || info.width <= 0 || info.height <= 0 || info.precision != 8
        || (info.components != 1 && info.components != 3 && info.components != 4))
        return std::nullopt;
    return info;
}

PdfBitmap::PdfBitmap(std::shared_ptr<const Data> data)
    : m_data(std::move(data))
{
}

PdfBitmap PdfBitmap::fromBytes(const QByteArray &bytes)
{
    if (isJpeg(bytes)) {
        const auto info = readJpegInfo(bytes);
        if (!info)
            throw PdfError::unsupportedImage(u"JPEG sem cabeçalho utilizável"_s);
        if (!decodesWhole(bytes))
            throw PdfError::unsupportedImage(u"JPEG incompleto ou corrompido"_s);
        auto data = jpegData(bytes, *info);
        data.orientation = 1; // a stamp keeps the pixel proportions of the stored image
        return PdfBitmap(std::make_shared<const Data>(std::move(data)));
    }
    if (!isPng(bytes))
        throw PdfError::unsupportedImage();
    auto samples = samplesOf(decode(bytes, "png", false));
    if (!samples)
        throw PdfError::unsupportedImage(u"PNG ilegível"_s);
    return PdfBitmap(std::make_shared<const Data>(std::move(*samples)));
}

PdfBitmap PdfBitmap::fromAnyImage(const QByteArray &bytes)
{
    if (isJpeg(bytes)) {
        // A JPEG with unusable markers is not refused here; it falls through to Qt decoding below
        // and ends up as decoded samples.
        if (const auto info = readJpegInfo(bytes)) {
            if (!decodesWhole(bytes))
                throw PdfError::unreadableImage(u"JPEG incompleto ou corrompido"_s);
            return PdfBitmap(std::make_shared<const Data>(jpegData(bytes, *info)));
        }
    }
    // An empty format lets QImageReader detect the format from the content. Auto-transform makes
    // the samples upright, so their orientation stays 1.
    auto samples = samplesOf(decode(bytes, QByteArray(), true));
    if (!samples)
        throw PdfError::unreadableImage();
    return PdfBitmap(std::make_shared<const Data>(std::move(*samples)));
}

QSize PdfBitmap::probeSize(const QByteArray &bytes, int *orientation)
{
    if (orientation)
        *orientation = 1;
    if (isJpeg(bytes)) {
        if (const auto info = readJpegInfo(bytes)) {
            if (orientation)
                *orientation = info->orientation;
            // For a JPEG this is the frame header's stored size; the EXIF orientation is reported
            // separately, not applied.
            return {info->width, info->height};
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    QSize size = reader.size();
    if (!size.isValid())
        return reader.read().size(); // a format that states no size up front
    // For other formats, a 90° transformation reported by the reader swaps width and height, so
    // the size returned is the upright one.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace velmorin::pdf
