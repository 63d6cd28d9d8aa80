#include "platform/pdf/pdf_document.h"

#include "platform/pdf/pdf_error.h"
#include "platform/pdf/pdf_real.h"
#include "platform/pdf/stream_encoding.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QTransform>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <locale.h>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace velmorin::pdf {

namespace detail {

struct PageData
{
    QPDFObjectHandle object;
};

// What the document knows of a page beyond the PDF: the margins it was added with and what has
// been drawn on it and not yet written into its content.
struct PageState
{
    bool added = false;
    bool drawnOn = false;
    bool wrapped = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    std::string pending;
    std::string fontName;
};

struct DocumentData
{
    std::shared_ptr<QPDF> qpdf;
    bool created = false;
    QSizeF pageSize {595, 842};
    double left = 0, top = 0, right = 0, bottom = 0;
    bool best = false;
    bool xrefStream = false;
    std::map<QPDFObjGen, PageState> states;
    QPDFObjectHandle helvetica;
    std::shared_ptr<QPDFAcroFormDocumentHelper> acroForm;
    // Pages appended as copies, to tell a page copied again.
    std::set<QPDFObjGen> copiedPages;
    // The /Names /Dests tree read into a map, once copied links named many of its destinations (no
    // edit of this layer changes a name tree).
    std::shared_ptr<const std::map<std::string, QPDFObjectHandle>> namedDestinations;
    // Documents whose template content this one draws lazily at save time.
    std::vector<std::shared_ptr<QPDF>> keepAlive;

    QPDF &pdf()
    {
        if (!qpdf)
            throw std::logic_error("the document has been disposed");
        return *qpdf;
    }

    // The document's form helper, made on first use.
    QPDFAcroFormDocumentHelper &forms()
    {
        if (!acroForm)
            acroForm = std::make_shared<QPDFAcroFormDocumentHelper>(pdf());
        return *acroForm;
    }

    bool hasFormFields() { return forms().hasAcroForm() && !forms().getFormFields().empty(); }
};

struct TemplateData
{
    std::shared_ptr<QPDF> source;
    std::shared_ptr<DocumentData> sourceDocument; // for the form-field helper of the source only
    QPDFObjectHandle page;
};

} // namespace detail

using detail::DocumentData;
using detail::PageData;
using detail::PageState;
using detail::TemplateData;

namespace {

void initLibrary()
{
    // qpdf's Flate level is process-wide; it is set once, before the first document exists.
    static std::once_flag once;
    std::call_once(once, [] { Pl_Flate::setCompressionLevel(9); });
}

// An input source over a QByteArray that it keeps alive, so that streams copied from a document
// stay readable after the document itself is gone.
struct ByteArrayHolder
{
    explicit ByteArrayHolder(QByteArray bytes)
        : m_bytes(std::move(bytes))
        , m_buffer(reinterpret_cast<unsigned char *>(const_cast<char *>(m_bytes.constData())), size_t(m_bytes.size()))
    {
    }
    QByteArray m_bytes;
    Buffer m_buffer;
};

class ByteArrayInputSource : private ByteArrayHolder, public BufferInputSource
{
public:
    explicit ByteArrayInputSource(QByteArray bytes)
        : ByteArrayHolder(std::move(bytes))
        , BufferInputSource("PDF", &m_buffer, false)
    {
    }
};

// A file read with positioned reads through a window of its bytes kept here: the library's many
// small reads at scattered offsets (an object here, its stream there) cost a copy from the window,
// or one read of the file where they fall outside it, and no seek of the file's own offset. The
// file's size is taken once; the file must stay unchanged while it is read.
class FileWindowInputSource : public InputSource
{
public:
    explicit FileWindowInputSource(int fd)
        : m_fd(fd)
        , m_name("PDF")
    {
        struct stat status {};
        m_size = ::fstat(fd, &status) == 0 ? qpdf_offset_t(status.st_size) : 0;
    }
    ~FileWindowInputSource() override { ::close(m_fd); }
    FileWindowInputSource(const FileWindowInputSource &) = delete;
    FileWindowInputSource &operator=(const FileWindowInputSource &) = delete;

    qpdf_offset_t findAndSkipNextEOL() override
    {
        for (;;) {
            const qpdf_offset_t start = m_position;
            char chunk[4096];
            const size_t n = read(chunk, sizeof chunk);
            if (n == 0)
                return m_position;
            const void *cr = std::memchr(chunk, '\r', n);
            const void *lf = std::memchr(chunk, '\n', n);
            const char *eol = static_cast<const char *>(cr && lf ? std::min(cr, lf) : cr ? cr : lf);
            if (!eol)
                continue;
            const qpdf_offset_t found = start + (eol - chunk);
            // Past every \r and \n that follow.
            m_position = found + 1;
            char c = 0;
            while (read(&c, 1) == 1) {
                if (c != '\r' && c != '\n') {
                    unreadCh(c);
                    break;
                }
            }
            return found;
        }
    }

    std::string const &getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_position; }

    void seek(qpdf_offset_t offset, int whence) override
    {
        qpdf_offset_t base = 0;
        if (whence == SEEK_CUR)
            base = m_position;
        else if (whence == SEEK_END)
            base = m_size;
        else if (whence != SEEK_SET)
            throw std::logic_error("invalid argument to seek");
        if (offset < 0 ? base < -offset : base > std::numeric_limits<qpdf_offset_t>::max() - offset)
            throw std::runtime_error(m_name + ": seek before the start of the file");
        m_position = base + offset;
    }

    void rewind() override { m_position = 0; }

    size_t read(char *buffer, size_t length) override
    {
        last_offset = m_position;
        if (length == 0 || m_position >= m_size)
            return 0;
        length = size_t(std::min<qpdf_offset_t>(qpdf_offset_t(length), m_size - m_position));
        if (length >= windowSize) {
            const size_t n = readAt(m_position, buffer, length);
            m_position += qpdf_offset_t(n);
            return n;
        }
        if (m_position < m_windowStart || m_position + qpdf_offset_t(length) > m_windowStart + qpdf_offset_t(m_window.size())) {
            m_window.resize(windowSize);
            m_window.resize(readAt(m_position, m_window.data(), windowSize));
            m_windowStart = m_position;
        }
        const size_t offset = size_t(m_position - m_windowStart);
        const size_t n = std::min(length, m_window.size() - std::min(offset, m_window.size()));
        std::memcpy(buffer, m_window.data() + offset, n);
        m_position += qpdf_offset_t(n);
        return n;
    }

    void unreadCh(char) override
    {
        if (m_position > 0)
            --m_position;
    }

private:
    static constexpr size_t windowSize = size_t(1) << 16;

    size_t readAt(qpdf_offset_t offset, char *buffer, size_t length)
    {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(m_fd, buffer + done, length - done, off_t(offset + qpdf_offset_t(done)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(m_name + ": " + std::strerror(errno));
            if (n == 0)
                break;
            done += size_t(n);
        }
        return done;
    }

    int m_fd;
    std::string m_name;
    qpdf_offset_t m_size = 0;
    qpdf_offset_t m_position = 0;
    qpdf_offset_t m_windowStart = 0;
    std::vector<char> m_window;
};

class ByteArrayPipeline : public Pipeline
{
public:
    explicit ByteArrayPipeline(QByteArray &out)
        : Pipeline("output", nullptr)
        , m_out(out)
    {
    }
    void write(unsigned char const *data, size_t len) override
    {
        m_out.append(reinterpret_cast<const char *>(data), qsizetype(len));
    }
    void finish() override {}

private:
    QByteArray &m_out;
};

// Writes what the writer gives it to a file descriptor through a buffer of its own, so that the
// output never has to be held whole. A failing write throws PdfError::writeFailed.
class FilePipeline : public Pipeline
{
public:
    explicit FilePipeline(int fd)
        : Pipeline("output", nullptr)
        , m_fd(fd)
    {
        m_buffer.reserve(bufferSize);
    }
    void write(unsigned char const *data, size_t len) override
    {
        if (m_buffer.size() + len > bufferSize)
            flush();
        if (len >= bufferSize)
            writeAll(data, len);
        else
            m_buffer.insert(m_buffer.end(), data, data + len);
    }
    void finish() override { flush(); }
    void flush()
    {
        if (!m_buffer.empty())
            writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
    qint64 written() const { return m_written; }

private:
    static constexpr size_t bufferSize = size_t(1) << 17;
    void writeAll(unsigned char const *data, size_t len)
    {
        while (len > 0) {
            const ssize_t n = ::write(m_fd, data, len);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw PdfError::writeFailed(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
            data += n;
            len -= size_t(n);
            m_written += n;
        }
    }
    int m_fd;
    std::vector<unsigned char> m_buffer;
    qint64 m_written = 0;
};

// The first `size` bytes of the file from its start, or as many as it has.
QByteArray readBack(int fd, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

[[noreturn]] void rethrowTranslated()
{
    try {
        throw;
    } catch (const PdfError &) {
        throw;
    } catch (const QPDFExc &e) {
        const QString detail = QString::fromStdString(e.what());
        // An encryption dictionary the library cannot use still means the file is enciphered.
        if (e.getErrorCode() == qpdf_e_password || e.getObject() == "encryption dictionary")
            throw PdfError::passwordProtected(detail);
        throw PdfError::damaged(detail);
    } catch (const std::bad_alloc &) {
        throw PdfError::outOfMemory();
    } catch (const std::exception &e) {
        throw PdfError::damaged(QString::fromStdString(e.what()));
    }
}

// qpdf reads reals with the C library's conversions, which follow the locale: under one with a
// decimal comma a copied form field's /Rect of 165.7 is read as 165. While it lives, the calling
// thread (and only it) uses the C conventions, whatever the process's locale is.
class CNumbers
{
public:
    CNumbers()
        : m_previous(::uselocale(cLocale()))
    {
    }
    ~CNumbers() { ::uselocale(m_previous); }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return c;
    }
    locale_t m_previous;
};

template<typename F>
auto guarded(F &&f) -> decltype(f())
{
    const CNumbers numbers;
    try {
        return f();
    } catch (...) {
        rethrowTranslated();
    }
}

struct Geometry
{
    double llx = 0, lly = 0, urx = 612, ury = 792;
    int rotation = 0;

    double boxWidth() const { return urx - llx; }
    double boxHeight() const { return ury - lly; }
    QSizeF size() const
    {
        return rotation % 180 == 0 ? QSizeF(boxWidth(), boxHeight()) : QSizeF(boxHeight(), boxWidth());
    }
    // From the displayed page (origin at its visible top-left corner, y down) to user space.
    QTransform displayToUser() const
    {
        switch (rotation) {
        case 90:
            return QTransform(0, 1, 1, 0, llx, lly);
        case 180:
            return QTransform(-1, 0, 0, 1, urx, lly);
        case 270:
            return QTransform(0, -1, -1, 0, urx, ury);
        default:
            return QTransform(1, 0, 0, -1, llx, ury);
        }
    }
};

// A number object's value; qpdf's own reading of a real follows the process locale.
double numberOf(QPDFObjectHandle number)
{
    if (number.isInteger())
        return double(number.getIntValue());
    return pdfRealValue(number.getRealValue());
}

bool rectangleOf(QPDFObjectHandle box, double &llx, double &lly, double &urx, double &ury)
{
    if (!box.isRectangle())
        return false;
    const double x0 = numberOf(box.getArrayItem(0)), y0 = numberOf(box.getArrayItem(1));
    const double x1 = numberOf(box.getArrayItem(2)), y1 = numberOf(box.getArrayItem(3));
    llx = std::min(x0, x1);
    urx = std::max(x0, x1);
    lly = std::min(y0, y1);
    ury = std::max(y0, y1);
    return std::isfinite(llx) && std::isfinite(lly) && std::isfinite(urx) && std::isfinite(ury) && urx > llx
           && ury > lly;
}

Geometry geometryOf(QPDFObjectHandle page)
{
    QPDFPageObjectHelper helper(page);
    Geometry g;
    rectangleOf(helper.getAttribute("/MediaBox", false), g.llx, g.lly, g.urx, g.ury);
    double cllx, clly, curx, cury;
    if (rectangleOf(helper.getAttribute("/CropBox", false), cllx, clly, curx, cury)) {
        cllx = std::max(cllx, g.llx);
        clly = std::max(clly, g.lly);
        curx = std::min(curx, g.urx);
        cury = std::min(cury, g.ury);
        if (curx > cllx && cury > clly) {
            g.llx = cllx;
            g.lly = clly;
            g.urx = curx;
            g.ury = cury;
        }
    }
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    if (rotate.isInteger()) {
        long long r = rotate.getIntValue() % 360;
        if (r < 0)
            r += 360;
        g.rotation = r % 90 == 0 ? int(r) : 0;
    }
    return g;
}

// A numbers array whose every real is written by pdfReal, as the content streams' numbers are.
QPDFObjectHandle realArray(std::initializer_list<double> values)
{
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double v : values)
        array.appendItem(QPDFObjectHandle::newReal(pdfReal(v)));
    return array;
}

std::string matrixOperands(const QTransform &t)
{
    return pdfReal(t.m11()) + ' ' + pdfReal(t.m12()) + ' ' + pdfReal(t.m21()) + ' ' + pdfReal(t.m22()) + ' '
           + pdfReal(t.dx()) + ' ' + pdfReal(t.dy());
}

QPDFObjectHandle matrixObject(const QTransform &t)
{
    return realArray({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()});
}

// The stored image (PDF image space: unit square, y up) turned by an EXIF orientation into the
// unit square of the displayed rectangle (y down).
QTransform orientationTransform(int orientation)
{
    const QTransform imageToStored(1, 0, 0, -1, 0, 1);
    QTransform orient;
    switch (orientation) {
    case 2: orient = QTransform(-1, 0, 0, 1, 1, 0); break;
    case 3: orient = QTransform(-1, 0, 0, -1, 1, 1); break;
    case 4: orient = QTransform(1, 0, 0, -1, 0, 1); break;
    case 5: orient = QTransform(0, 1, 1, 0, 0, 0); break;
    case 6: orient = QTransform(0, 1, -1, 0, 1, 0); break;
    case 7: orient = QTransform(0, -1, -1, 0, 1, 1); break;
    case 8: orient = QTransform(0, -1, 1, 0, 0, 1); break;
    default: break;
    }
    return imageToStored * orient;
}

QPDFObjectHandle streamOf(QPDF &pdf, const QByteArray &bytes, QPDFObjectHandle filter)
{
    QPDFObjectHandle stream = pdf.newStream();
    stream.replaceStreamData(
        [bytes](Pipeline *p) {
            p->write(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
            p->finish();
        },
        filter, QPDFObjectHandle::newNull());
    return stream;
}

QByteArray deflated(const QByteArray &bytes)
{
    QByteArray out;
    ByteArrayPipeline sink(out);
    Pl_Flate flate("image samples", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    flate.finish();
    return out;
}

// Decoded samples are compressed here, as the image is drawn, so that the document keeps only the
// compressed bytes and not every drawn image's samples until it is saved.
QPDFObjectHandle imageObject(DocumentData &d, const PdfBitmap &bitmap)
{
    const PdfBitmap::Data &data = bitmap.data();
    QPDF &pdf = d.pdf();
    auto colourSpace = [](int components) {
        return QPDFObjectHandle::newName(components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB");
    };
    QPDFObjectHandle image = data.jpeg ? streamOf(pdf, data.samples, QPDFObjectHandle::newName("/DCTDecode"))
                                       : streamOf(pdf, deflated(data.samples), QPDFObjectHandle::newName("/FlateDecode"));
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(data.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(data.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(data.bitsPerComponent));
    dict.replaceKey("/ColorSpace", colourSpace(data.components));
    if (data.invertedCmyk)
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    if (!data.alpha.isEmpty()) {
        QPDFObjectHandle mask = streamOf(pdf, deflated(data.alpha), QPDFObjectHandle::newName("/FlateDecode"));
        QPDFObjectHandle maskDict = mask.getDict();
        maskDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        maskDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        maskDict.replaceKey("/Width", QPDFObjectHandle::newInteger(data.width));
        maskDict.replaceKey("/Height", QPDFObjectHandle::newInteger(data.height));
        maskDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(data.bitsPerComponent));
        maskDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        dict.replaceKey("/SMask", mask);
    }
    return image;
}

// Adds `object` to the page's own resources under a fresh name; resources shared with other pages
// (inherited or indirect) are copied to the page first so that no other page changes.
std::string addResource(QPDFObjectHandle page, const char *category, QPDFObjectHandle object, const char *prefix)
{
    QPDFPageObjectHelper helper(page);
    QPDFObjectHandle resources = helper.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Resources", resources);
    } else if (resources.isIndirect()) {
        resources = resources.shallowCopy();
        page.replaceKey("/Resources", resources);
    }
    QPDFObjectHandle sub = resources.getKey(category);
    if (!sub.isDictionary()) {
        sub = QPDFObjectHandle::newDictionary();
        resources.replaceKey(category, sub);
    } else if (sub.isIndirect()) {
        sub = sub.shallowCopy();
        resources.replaceKey(category, sub);
    }
    int suffix = 1;
    const std::string name = resources.getUniqueResourceName(prefix, suffix);
    sub.replaceKey(name, object);
    return name;
}

// Writes what has been drawn on pages into their content: the old content wrapped in q/Q, the
// drawing after it.
void flush(DocumentData &d)
{
    for (auto &[og, state] : d.states) {
        if (state.pending.empty())
            continue;
        QPDFObjectHandle page = d.pdf().getObject(og);
        QPDFPageObjectHelper helper(page);
        std::string content;
        QPDFObjectHandle contents = page.getKey("/Contents");
        if (!state.wrapped && !contents.isNull()) {
            helper.addPageContents(d.pdf().newStream("q\n"), true);
            content = "\nQ\n";
        }
        state.wrapped = true;
        content += state.pending;
        helper.addPageContents(d.pdf().newStream(content), false);
        state.pending.clear();
    }
}

// Parses every object reachable from `pending`, depth first, each indirect object once; the page
// tree's parents are not followed.
void resolveReachable(std::vector<QPDFObjectHandle> pending)
{
    std::set<QPDFObjGen> seen;
    while (!pending.empty()) {
        QPDFObjectHandle object = std::move(pending.back());
        pending.pop_back();
        if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
            continue;
        if (object.isStream())
            object = object.getDict();
        if (object.isDictionary()) {
            for (auto item : object.ditems()) {
                if (item.first != "/Parent" && (item.second.isIndirect() || item.second.isDictionary()
                                                 || item.second.isArray()))
                    pending.push_back(item.second);
            }
        } else if (object.isArray()) {
            for (auto item : object.aitems()) {
                if (item.isIndirect() || item.isDictionary() || item.isArray())
                    pending.push_back(item);
            }
        }
    }
}

class DiscardContents : public QPDFObjectHandle::ParserCallbacks
{
public:
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

// Whether every page's content of the written bytes can be decoded and parsed again (what
// `qpdf --check` verifies); throws PdfError when not.
void verifyWritten(const QByteArray &bytes)
{
    QPDF check;
    check.setSuppressWarnings(true);
    check.processInputSource(std::make_shared<ByteArrayInputSource>(bytes));
    DiscardContents discard;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(check).getAllPages())
        page.parseContents(&discard);
}

// A new page object over the content and resources of `page`, with annotations of its own that
// point at it and at each other as those of `page` do.
QPDFObjectHandle pageAgain(QPDF &pdf, QPDFObjectHandle page)
{
    // A shallow copy copies the direct parts all the way down, so changing it changes nothing else.
    QPDFObjectHandle again = pdf.makeIndirectObject(page.shallowCopy());
    QPDFObjectHandle annots = again.getKey("/Annots");
    if (!annots.isArray())
        return again;
    std::map<QPDFObjGen, QPDFObjectHandle> copies;
    std::vector<QPDFObjectHandle> items;
    for (QPDFObjectHandle annot : annots.aitems()) {
        if (annot.isIndirect() && annot.isDictionary()) {
            QPDFObjectHandle copy = pdf.makeIndirectObject(annot.shallowCopy());
            copies.emplace(annot.getObjGen(), copy);
            annot = copy;
        }
        items.push_back(annot);
    }
    for (auto &[og, copy] : copies) {
        if (copy.hasKey("/P"))
            copy.replaceKey("/P", again);
        for (const char *key : {"/Popup", "/Parent", "/IRT"}) {
            QPDFObjectHandle target = copy.getKey(key);
            if (target.isIndirect()) {
                auto found = copies.find(target.getObjGen());
                if (found != copies.end())
                    copy.replaceKey(key, found->second);
            }
        }
    }
    again.replaceKey("/Annots", QPDFObjectHandle::newArray(items));
    return again;
}

// The form fields of a copied page's widget annotations become fields of the target document.
void carryFormFields(DocumentData &target, DocumentData &source, QPDFObjectHandle copy, QPDFObjectHandle original)
{
    if (!source.forms().hasAcroForm())
        return;
    target.forms().fixCopiedAnnotations(copy, original, source.forms());
}

bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

// The explicit destination (an array that starts with the target page) that a link's destination
// stands for in `source`: itself, or what a named destination names through the catalog's
// /Dests dictionary (a name) or its /Names /Dests tree (a string). Null when there is none.
class DestinationResolver
{
public:
    using NameMap = std::map<std::string, QPDFObjectHandle>;

    // `nameMap` keeps the document's map of named destinations from one copy of its pages to the next.
    DestinationResolver(QPDF &source, std::shared_ptr<const NameMap> &nameMap)
        : m_source(source)
        , m_nameMap(nameMap)
    {
    }

    QPDFObjectHandle resolve(QPDFObjectHandle destination)
    {
        QPDFObjectHandle root = m_source.getRoot();
        if (destination.isName()) {
            QPDFObjectHandle dests = root.getKey("/Dests");
            destination = dests.isDictionary() ? dests.getKey(destination.getName()) : QPDFObjectHandle::newNull();
        } else if (destination.isString()) {
            destination = named(destination.getUTF8Value());
        }
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        return destination.isArray() && destination.getArrayNItems() > 0 ? destination : QPDFObjectHandle::newNull();
    }

private:
    // What the /Names /Dests tree maps `name` to. A document's links often name most of its
    // destinations: after a few lookups in the tree, the whole tree is read once into a map.
    QPDFObjectHandle named(const std::string &name)
    {
        if (m_nameMap) {
            const auto found = m_nameMap->find(name);
            return found != m_nameMap->end() ? found->second : QPDFObjectHandle::newNull();
        }
        if (!m_names) {
            QPDFObjectHandle root = m_source.getRoot();
            QPDFObjectHandle tree = root.getKey("/Names").isDictionary() ? root.getKey("/Names").getKey("/Dests")
                                                                         : QPDFObjectHandle::newNull();
            m_names.emplace(tree.isDictionary() ? tree : QPDFObjectHandle::newDictionary(), m_source, false);
        }
        if (!m_mapTried && ++m_treeLookups > treeLookupsBeforeMap) {
            m_mapTried = true;
            try {
                auto map = std::make_shared<NameMap>();
                for (auto &[key, value] : *m_names)
                    map->emplace(key, value);
                m_nameMap = std::move(map);
                return named(name);
            } catch (const std::exception &) {
                // A damaged tree is looked up as before, one name at a time.
            }
        }
        QPDFObjectHandle found;
        return m_names->findObject(name, found) ? found : QPDFObjectHandle::newNull();
    }

    static constexpr int treeLookupsBeforeMap = 8;
    QPDF &m_source;
    std::shared_ptr<const NameMap> &m_nameMap;
    std::optional<QPDFNameTreeObjectHelper> m_names;
    int m_treeLookups = 0;
    bool m_mapTried = false;
};

// A new direct object equal to `value`, made directly for the usual scalars.
QPDFObjectHandle freshScalar(QPDFObjectHandle value)
{
    if (value.isNull())
        return QPDFObjectHandle::newNull();
    if (value.isInteger())
        return QPDFObjectHandle::newInteger(value.getIntValue());
    if (value.isReal())
        return QPDFObjectHandle::newReal(value.getRealValue());
    if (value.isName())
        return QPDFObjectHandle::newName(value.getName());
    if (value.isBool())
        return QPDFObjectHandle::newBool(value.getBoolValue());
    return QPDFObjectHandle::parse(value.unparseResolved());
}

enum class Retarget { Keep, Replace, Drop };

// The destination of a copied link, from its source link's destination: `replacement` is the
// explicit destination at the copy of the target page.
Retarget retarget(DestinationResolver &resolver, const std::map<QPDFObjGen, QPDFObjectHandle> &copies,
                  QPDFObjectHandle destination, QPDFObjectHandle &replacement)
{
    QPDFObjectHandle resolved = resolver.resolve(destination);
    if (resolved.isNull())
        return Retarget::Keep;
    QPDFObjectHandle page = resolved.getArrayItem(0);
    if (!page.isIndirect())
        return Retarget::Keep; // not a page of this file
    const auto copy = copies.find(page.getObjGen());
    if (copy == copies.end())
        return Retarget::Drop;
    replacement = QPDFObjectHandle::newArray();
    replacement.appendItem(copy->second);
    // The view parameters are numbers and names; fresh direct objects keep the source out of it.
    for (int i = 1; i < resolved.getArrayNItems(); ++i)
        replacement.appendItem(freshScalar(resolved.getArrayItem(i)));
    return Retarget::Replace;
}

// Copying a page keeps the links' rectangles but not their targets, since pages referred to from
// another page are not copied with it: each copied link gets the copy of its target page, found
// through the source's own link (the copy's /Annots lists the copies in the source's order).
void relinkPages(DocumentData &source, const std::map<QPDFObjGen, QPDFObjectHandle> &copies)
{
    DestinationResolver resolver(source.pdf(), source.namedDestinations);
    for (auto [sourcePage, copy] : copies) {
        QPDFObjectHandle fromAnnots = source.pdf().getObject(sourcePage).getKey("/Annots");
        QPDFObjectHandle toAnnots = copy.getKey("/Annots");
        if (!fromAnnots.isArray() || !toAnnots.isArray() || fromAnnots.getArrayNItems() != toAnnots.getArrayNItems())
            continue;
        for (int i = 0; i < fromAnnots.getArrayNItems(); ++i) {
            QPDFObjectHandle from = fromAnnots.getArrayItem(i);
            QPDFObjectHandle to = toAnnots.getArrayItem(i);
            if (!from.isDictionary() || !to.isDictionary() || !from.getKey("/Subtype").isNameAndEquals("/Link")
                || !to.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            QPDFObjectHandle replacement;
            if (from.hasKey("/Dest")) {
                const Retarget what = retarget(resolver, copies, from.getKey("/Dest"), replacement);
                if (what == Retarget::Replace)
                    to.replaceKey("/Dest", replacement);
                else if (what == Retarget::Drop)
                    to.removeKey("/Dest");
                continue;
            }
            QPDFObjectHandle action = from.getKey("/A");
            if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo"))
                continue;
            const Retarget what = retarget(resolver, copies, action.getKey("/D"), replacement);
            if (what == Retarget::Replace) {
                // The copied action may be shared with other links; this link gets one of its own.
                QPDFObjectHandle own = to.getKey("/A").isDictionary() ? to.getKey("/A").shallowCopy()
                                                                      : QPDFObjectHandle::newDictionary();
                own.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
                own.replaceKey("/D", replacement);
                to.replaceKey("/A", own);
            } else if (what == Retarget::Drop) {
                to.removeKey("/A");
            }
        }
    }
}

// The copy in `target` of the page object `original` of `from`, not yet in the page list. A page
// copied before comes back as its earlier copy: the new page is a page object of its own over the
// same content and resources, its annotations copied (`again` says so).
QPDFObjectHandle copyPageObject(DocumentData &target, DocumentData &from, QPDFObjectHandle original, bool &again)
{
    QPDF &pdf = target.pdf();
    QPDF &fromPdf = from.pdf();
    // The copy leaves the source's page tree behind, so what a page inherits goes onto the page.
    QPDFPageDocumentHelper(fromPdf).pushInheritedAttributesToPage();
    QPDFObjectHandle copy = &fromPdf == &pdf ? original : pdf.copyForeignObject(original);
    again = !target.copiedPages.insert(copy.getObjGen()).second;
    if (again)
        copy = pageAgain(pdf, copy);
    return copy;
}

// `page` made the last page; the page object as the page list holds it. Added at the end, which
// takes qpdf no time in proportion to the list's length (inserting or removing a page elsewhere does).
QPDFObjectHandle appendToPageList(QPDF &pdf, QPDFObjectHandle page)
{
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    return pdf.getAllPages().back();
}

} // namespace

// --- PdfDocument -----------------------------------------------------------------------------

PdfDocument::PdfDocument()
    : m_data(std::make_shared<DocumentData>())
{
    initLibrary();
    guarded([this] {
        m_data->qpdf = std::make_shared<QPDF>();
        m_data->qpdf->setSuppressWarnings(true);
        m_data->qpdf->emptyPDF();
    });
    m_data->created = true;
}

PdfDocument::PdfDocument(std::shared_ptr<DocumentData> data)
    : m_data(std::move(data))
{
}

PdfDocument::~PdfDocument() = default;
PdfDocument::PdfDocument(PdfDocument &&) noexcept = default;
PdfDocument &PdfDocument::operator=(PdfDocument &&) noexcept = default;

PdfDocument PdfDocument::load(const QByteArray &bytes)
{
    return loadFrom(std::make_shared<ByteArrayInputSource>(bytes), bytes.left(1024));
}

PdfDocument PdfDocument::loadFile(int fd)
{
    const QByteArray head = readBack(fd, 1024);
    return loadFrom(std::make_shared<FileWindowInputSource>(fd), head);
}

PdfDocument PdfDocument::loadFrom(std::shared_ptr<InputSource> input, const QByteArray &head)
{
    initLibrary();
    auto data = std::make_shared<DocumentData>();
    const CNumbers numbers;
    try {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        qpdf->processInputSource(std::move(input));
        // A trailer that names an encryption dictionary the library did not take up (a dangling
        // or unparsable one) would leave every string and stream read as it is, still enciphered.
        QPDFObjectHandle encryption = qpdf->getTrailer().getKey("/Encrypt");
        if ((encryption.isIndirect() || !encryption.isNull()) && !qpdf->isEncrypted())
            throw PdfError::passwordProtected(u"unusable encryption dictionary"_s);
        // The page tree is read here, so that a tree beyond repair fails the load.
        (void)qpdf->getAllPages();
        data->qpdf = std::move(qpdf);
    } catch (...) {
        try {
            rethrowTranslated();
        } catch (const PdfError &error) {
            const bool header = head.contains("%PDF-");
            if (!header && error.message() != PdfError::passwordProtected().message())
                throw PdfError::notPdf(error.detail());
            throw;
        }
    }
    return PdfDocument(std::move(data));
}

qint64 PdfDocument::pageCount() const
{
    return guarded([this] { return qint64(m_data->pdf().getAllPages().size()); });
}

PdfPage PdfDocument::page(qint64 index) const
{
    return guarded([this, index] {
        const auto &pages = m_data->pdf().getAllPages();
        if (index < 0 || index >= qint64(pages.size()))
            throw std::out_of_range("page index");
        return PdfPage(m_data, std::make_shared<PageData>(PageData {pages[size_t(index)]}));
    });
}

void PdfDocument::setPageSize(const QSizeF &size)
{
    m_data->pageSize = size;
}

void PdfDocument::setMargins(double left, double top, double right, double bottom)
{
    m_data->left = left;
    m_data->top = top;
    m_data->right = right;
    m_data->bottom = bottom;
}

PdfPage PdfDocument::addPage()
{
    return guarded([this] {
        QPDF &pdf = m_data->pdf();
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", realArray({0, 0, m_data->pageSize.width(), m_data->pageSize.height()}));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
        PageState &state = m_data->states[page.getObjGen()];
        state.added = true;
        state.left = m_data->left;
        state.top = m_data->top;
        state.right = m_data->right;
        state.bottom = m_data->bottom;
        return PdfPage(m_data, std::make_shared<PageData>(PageData {page}));
    });
}

PdfPage PdfDocument::appendCopyOf(const PdfPage &source)
{
    return guarded([&] {
        QPDF &pdf = m_data->pdf();
        const bool foreign = source.m_document->qpdf != m_data->qpdf;
        bool again = false;
        QPDFObjectHandle copy = copyPageObject(*m_data, *source.m_document, source.m_page->object, again);
        copy = appendToPageList(pdf, copy);
        if (foreign && !again)
            carryFormFields(*m_data, *source.m_document, copy, source.m_page->object);
        return PdfPage(m_data, std::make_shared<PageData>(PageData {copy}));
    });
}

PdfPage PdfDocument::copyOf(const PdfPage &source)
{
    return guarded([&] {
        DocumentData &from = *source.m_document;
        if (from.hasFormFields())
            throw std::logic_error("a page of a document with form fields is copied with appendCopyOf");
        bool again = false;
        const QPDFObjectHandle copy = copyPageObject(*m_data, from, source.m_page->object, again);
        return PdfPage(m_data, std::make_shared<PageData>(PageData {copy}));
    });
}

PdfPage PdfDocument::appendCopy(const PdfPage &copy)
{
    return guarded([&] {
        const QPDFObjectHandle page = appendToPageList(m_data->pdf(), copy.m_page->object);
        return PdfPage(m_data, std::make_shared<PageData>(PageData {page}));
    });
}

bool PdfDocument::hasFormFields() const
{
    return guarded([this] { return m_data->hasFormFields(); });
}

void PdfDocument::resolvePages()
{
    guarded([this] {
        QPDF &pdf = m_data->pdf();
        pdf.pushInheritedAttributesToPage();
        const std::vector<QPDFObjectHandle> &pages = pdf.getAllPages();
        std::vector<QPDFObjectHandle> pending(pages.rbegin(), pages.rend());
        resolveReachable(std::move(pending));
        if (m_data->forms().hasAcroForm())
            (void)m_data->forms().getFormFields();
    });
}

void PdfDocument::setBestCompression(bool best)
{
    m_data->best = best;
}

void PdfDocument::setCrossReferenceStream(bool xrefStream)
{
    m_data->xrefStream = xrefStream;
}

void PdfDocument::setIncrementalUpdate(bool)
{
}

QByteArray PdfDocument::save()
{
    QByteArray out;
    ByteArrayPipeline pipeline(out);
    write(pipeline, [&] { return out; });
    return out;
}

qint64 PdfDocument::saveTo(int fd)
{
    FilePipeline pipeline(fd);
    write(pipeline, [&] {
        pipeline.flush();
        return readBack(fd, pipeline.written());
    });
    pipeline.flush();
    return pipeline.written();
}

void PdfDocument::write(Pipeline &pipeline, const std::function<QByteArray()> &written)
{
    guarded([&] {
        QPDF &pdf = m_data->pdf();
        flush(*m_data);
        if (m_data->created && pdf.getAllPages().empty()) {
            QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
                "<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> >>"));
            QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
        }
        // A direct /Root is written wrongly into a cross-reference stream; make it indirect.
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle root = trailer.getKey("/Root");
        if (root.isDictionary() && !root.isIndirect())
            trailer.replaceKey("/Root", pdf.makeIndirectObject(root));
        // Keys a repaired trailer picked up from garbage would go into the cross-reference stream's
        // own dictionary and break it; the trailer keeps only what a trailer holds.
        for (const std::string &key : trailer.getKeys()) {
            if (key != "/Root" && key != "/Info" && key != "/ID" && key != "/Encrypt" && key != "/Size")
                trailer.removeKey(key);
        }
        // The writer fills in /Size only where the trailer has one.
        if (!trailer.hasKey("/Size"))
            trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
        detail::encodeStreams(pdf, m_data->best);
        (void)pdf.getWarnings(); // what loading repaired is not this save's concern
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        if (m_data->best) {
            writer.setCompressStreams(true);
            writer.setDecodeLevel(qpdf_dl_generalized);
            writer.setRecompressFlate(true);
        }
        if (m_data->best || m_data->xrefStream)
            writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
        // The writer keeps streams it cannot decode as they are; the result must still be readable.
        if (!pdf.getWarnings().empty())
            verifyWritten(written());
    });
}

void PdfDocument::relinkCopiedPages(const PdfDocument &source, const QList<std::pair<PdfPage, PdfPage>> &copies)
{
    guarded([&] {
        (void)m_data->pdf();
        std::map<QPDFObjGen, QPDFObjectHandle> byObject;
        for (const auto &[sourcePage, copy] : copies)
            byObject[sourcePage.m_page->object.getObjGen()] = copy.m_page->object;
        relinkPages(*source.m_data, byObject);
    });
}

void PdfDocument::dispose()
{
    if (!m_data)
        return;
    m_data->states.clear();
    m_data->helvetica = QPDFObjectHandle();
    m_data->acroForm.reset();
    m_data->namedDestinations.reset();
    m_data->keepAlive.clear();
    m_data->qpdf.reset();
}

// --- PdfPage ---------------------------------------------------------------------------------

PdfPage::PdfPage(std::shared_ptr<DocumentData> document, std::shared_ptr<PageData> page)
    : m_document(std::move(document))
    , m_page(std::move(page))
{
}

QSizeF PdfPage::size() const
{
    return guarded([this] {
        (void)m_document->pdf();
        return geometryOf(m_page->object).size();
    });
}

QSizeF PdfPage::clientSize() const
{
    return guarded([this] {
        QSizeF size = geometryOf(m_page->object).size();
        auto found = m_document->states.find(m_page->object.getObjGen());
        if (found != m_document->states.end() && found->second.added) {
            const PageState &s = found->second;
            size = QSizeF(size.width() - s.left - s.right, size.height() - s.top - s.bottom);
        }
        return size;
    });
}

int PdfPage::rotation() const
{
    return guarded([this] { return geometryOf(m_page->object).rotation; });
}

PdfTemplate PdfPage::createTemplate() const
{
    return guarded([this] {
        auto data = std::make_shared<TemplateData>();
        data->source = m_document->qpdf;
        if (!data->source)
            throw std::logic_error("the document has been disposed");
        data->sourceDocument = m_document;
        data->page = m_page->object;
        return PdfTemplate(std::move(data));
    });
}

PdfGraphics PdfPage::graphics() const
{
    return PdfGraphics(*this);
}

// --- PdfTemplate -----------------------------------------------------------------------------

PdfTemplate::PdfTemplate(std::shared_ptr<TemplateData> data)
    : m_data(std::move(data))
{
}

QSizeF PdfTemplate::size() const
{
    return guarded([this] { return geometryOf(m_data->page).size(); });
}

// --- PdfGraphics -----------------------------------------------------------------------------

PdfGraphics::PdfGraphics(PdfPage page)
    : m_page(std::move(page))
{
}

namespace {

// The page's drawing coordinates (inside its margins) to its user space.
QTransform drawingToUser(DocumentData &d, QPDFObjectHandle page, PageState &state)
{
    (void)d;
    const Geometry g = geometryOf(page);
    return QTransform::fromTranslate(state.left, state.top) * g.displayToUser();
}

} // namespace

void PdfGraphics::drawTemplate(const PdfTemplate &pageTemplate, const QPointF &location, const QSizeF &size)
{
    guarded([&] {
        DocumentData &d = *m_page.m_document;
        QPDF &pdf = d.pdf();
        TemplateData &t = *pageTemplate.m_data;
        QPDFObjectHandle target = m_page.m_page->object;
        PageState &state = d.states[target.getObjGen()];
        const Geometry source = geometryOf(t.page);
        const QSizeF templateSize = source.size();
        const QSizeF pageSize = geometryOf(target).size();

        const bool edgeToEdge = state.added && !state.drawnOn && state.pending.empty() && state.left == 0
                                && state.top == 0 && state.right == 0 && state.bottom == 0
                                && location == QPointF(0, 0) && near(size.width(), templateSize.width())
                                && near(size.height(), templateSize.height())
                                && near(pageSize.width(), templateSize.width())
                                && near(pageSize.height(), templateSize.height());
        if (edgeToEdge) {
            // The lossless form of this drawing: the source page itself takes the empty page's place.
            QPDFPageDocumentHelper(*t.source).pushInheritedAttributesToPage();
            QPDFPageDocumentHelper pages(pdf);
            const int position = pdf.findPage(target);
            pages.addPageAt(QPDFPageObjectHelper(t.page), false, QPDFPageObjectHelper(target));
            QPDFObjectHandle copy = pdf.getAllPages().at(size_t(position) + 1);
            pages.removePage(QPDFPageObjectHelper(target));
            d.states.erase(target.getObjGen());
            PageState &copied = d.states[copy.getObjGen()];
            copied.drawnOn = true;
            m_page.m_page->object = copy;

            DocumentData *sourceDocument = t.sourceDocument.get();
            if (sourceDocument && sourceDocument->qpdf == t.source)
                carryFormFields(d, *sourceDocument, copy, t.page);
            return;
        }

        QPDFObjectHandle form = QPDFPageObjectHelper(t.page).getFormXObjectForPage(false);
        QPDFObjectHandle formDict = form.getDict();
        formDict.replaceKey("/BBox", realArray({source.llx, source.lly, source.urx, source.ury}));
        // Form space: the displayed source page, origin at its bottom-left corner, y up.
        const QTransform userToForm = source.displayToUser().inverted()
                                      * QTransform(1, 0, 0, -1, 0, templateSize.height());
        formDict.replaceKey("/Matrix", matrixObject(userToForm));
        QPDFObjectHandle copy = pdf.copyForeignObject(form);
        d.keepAlive.push_back(t.source);
        const std::string name = addResource(target, "/XObject", copy, "/VelTpl");
        const double sx = templateSize.width() > 0 ? size.width() / templateSize.width() : 0;
        const double sy = templateSize.height() > 0 ? size.height() / templateSize.height() : 0;
        const QTransform formToDrawing(sx, 0, 0, -sy, location.x(), location.y() + size.height());
        const QTransform cm = formToDrawing * drawingToUser(d, target, state);
        state.drawnOn = true;
        state.pending += "q " + matrixOperands(cm) + " cm " + name + " Do Q\n";
    });
}

void PdfGraphics::drawImage(const PdfBitmap &bitmap, const QRectF &rect, int orientation)
{
    guarded([&] {
        DocumentData &d = *m_page.m_document;
        QPDFObjectHandle target = m_page.m_page->object;
        PageState &state = d.states[target.getObjGen()];
        QPDFObjectHandle image = imageObject(d, bitmap);
        const std::string name = addResource(target, "/XObject", image, "/VelIm");
        const QTransform toRect(rect.width(), 0, 0, rect.height(), rect.left(), rect.top());
        const QTransform cm = orientationTransform(orientation) * toRect * drawingToUser(d, target, state);
        state.drawnOn = true;
        state.pending += "q " + matrixOperands(cm) + " cm " + name + " Do Q\n";
    });
}

void PdfGraphics::drawString(const QString &text, const PdfStandardFont &font, const QColor &colour,
                             const QRectF &layout)
{
    guarded([&] {
        DocumentData &d = *m_page.m_document;
        QPDF &pdf = d.pdf();
        QPDFObjectHandle target = m_page.m_page->object;
        PageState &state = d.states[target.getObjGen()];

        QList<QByteArray> lines = font.wrap(PdfStandardFont::encode(text), layout.width());
        if (layout.height() > 0) {
            const qsizetype fitting = qsizetype(std::floor(layout.height() / font.lineHeight()));
            if (lines.size() > fitting)
                lines.resize(std::max<qsizetype>(0, fitting));
        }
        bool any = false;
        for (const QByteArray &line : lines)
            any = any || !line.isEmpty();
        if (!any)
            return;

        if (!d.helvetica.isInitialized())
            d.helvetica = pdf.makeIndirectObject(QPDFObjectHandle::parse(
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        if (state.fontName.empty())
            state.fontName = addResource(target, "/Font", d.helvetica, "/VelF");

        // Text space: x right, y up, origin at the drawing origin, so glyphs stand upright.
        const QTransform cm = QTransform(1, 0, 0, -1, 0, 0) * drawingToUser(d, target, state);
        std::string ops = "q " + matrixOperands(cm) + " cm " + pdfReal(colour.redF()) + ' ' + pdfReal(colour.greenF())
                          + ' ' + pdfReal(colour.blueF()) + " rg BT " + state.fontName + ' ' + pdfReal(font.size())
                          + " Tf\n";
        static const char hex[] = "0123456789ABCDEF";
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            if (line.isEmpty())
                continue;
            const double baseline = layout.top() + font.ascent() + double(i) * font.lineHeight();
            ops += "1 0 0 1 " + pdfReal(layout.left()) + ' ' + pdfReal(-baseline) + " Tm <";
            for (const char c : line) {
                const auto b = static_cast<unsigned char>(c);
                ops += hex[b >> 4];
                ops += hex[b & 0xF];
            }
            ops += "> Tj\n";
        }
        ops += "ET Q\n";
        state.drawnOn = true;
        state.pending += ops;
    });
}

} // namespace velmorin::pdf
