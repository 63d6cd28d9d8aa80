#include "platform/pdf/stream_encoding.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmorin::pdf::detail {

namespace {

// The best level: libdeflate's near-optimal parsing (10 to 12) at its fastest, within a fraction of
// a percent of level 12's size for much less time; and the level of everyday saves (zlib's best,
// faster here).
constexpr int bestLevel = 10;
constexpr int normalLevel = 9;
// A stream that inflates to more than this is left as it is.
constexpr size_t inflateLimit = size_t(1) << 30;
// What "/Filter /FlateDecode" adds to an unencoded stream's dictionary, roughly.
constexpr size_t filterKeyBytes = 20;
// Stream bytes copied out for one batch of an everyday save's work.
constexpr size_t batchLimit = size_t(48) << 20;

bool isFlate(const std::string &name)
{
    return name == "/FlateDecode" || name == "/Fl";
}

bool isGeneralized(const std::string &name)
{
    return isFlate(name) || name == "/LZWDecode" || name == "/LZW" || name == "/ASCII85Decode" || name == "/A85"
           || name == "/ASCIIHexDecode" || name == "/AHx" || name == "/RunLengthDecode" || name == "/RL";
}

// The names of a /Filter value; false when it is neither absent, a name nor an array of names.
bool filterNames(QPDFObjectHandle filter, std::vector<std::string> &names)
{
    if (filter.isNull())
        return true;
    if (filter.isName()) {
        names.push_back(filter.getName());
        return true;
    }
    if (!filter.isArray())
        return false;
    for (QPDFObjectHandle item : filter.aitems()) {
        if (!item.isName())
            return false;
        names.push_back(item.getName());
    }
    return true;
}

bool hasParameters(QPDFObjectHandle parms)
{
    if (parms.isDictionary())
        return parms.getKeys().size() > 0;
    if (parms.isArray()) {
        for (QPDFObjectHandle item : parms.aitems()) {
            if (!item.isNull() && !(item.isDictionary() && item.getKeys().empty()))
                return true;
        }
    }
    return false;
}

struct Job
{
    QPDFObjectHandle stream; // touched on the calling thread only
    std::shared_ptr<Buffer> raw;
    std::shared_ptr<Buffer> decoded; // the whole chain decoded by qpdf, for other chains than plain Flate
    bool unencoded = false;          // raw is the data itself
    bool flateFirst = false;         // raw's first filter is Flate: re-encode that layer alone
    size_t expected = 0;             // a guess at the inflated size
    // Results; null when not made or not smaller.
    std::shared_ptr<Buffer> layer; // the Flate layer encoded anew, filters and parameters as they were
    std::shared_ptr<Buffer> whole; // the decoded data in Flate alone
};

// Bytes a compressor wrote; empty (size 0) when it made none.
struct Encoded
{
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;

    explicit operator bool() const { return size > 0; }

    // Copied into a stream buffer, its own bytes freed.
    std::shared_ptr<Buffer> release()
    {
        auto buffer = std::make_shared<Buffer>(size);
        std::memcpy(buffer->getBuffer(), bytes.get(), size);
        bytes.reset();
        size = 0;
        return buffer;
    }
};

class Deflater
{
public:
    explicit Deflater(int level)
        : m_compressor(libdeflate_alloc_compressor(level))
        , m_decompressor(libdeflate_alloc_decompressor())
    {
    }
    ~Deflater()
    {
        libdeflate_free_compressor(m_compressor);
        libdeflate_free_decompressor(m_decompressor);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    bool usable() const { return m_compressor && m_decompressor; }

    // The data in zlib format when that takes fewer than `limit` bytes; empty otherwise.
    Encoded compress(const unsigned char *data, size_t size, size_t limit)
    {
        // The whole bound, not the limit: libdeflate encodes differently, and not better, into less room.
        // Left uninitialised: only the pages written to take memory.
        const size_t capacity = libdeflate_zlib_compress_bound(m_compressor, size);
        Encoded out;
        out.bytes.reset(new unsigned char[capacity]);
        out.size = libdeflate_zlib_compress(m_compressor, data, size, out.bytes.get(), capacity);
        if (out.size == 0 || out.size >= limit) {
            out.bytes.reset();
            out.size = 0;
        }
        return out;
    }

    // The zlib data inflated, trailing bytes after its end ignored; false when it is not whole.
    bool inflate(const unsigned char *data, size_t size, size_t expected, std::unique_ptr<unsigned char[]> &out,
                 size_t &produced)
    {
        size_t capacity = std::clamp<size_t>(expected, 4096, inflateLimit);
        for (;;) {
            out.reset(new unsigned char[capacity]);
            size_t in = 0;
            const libdeflate_result result =
                libdeflate_zlib_decompress_ex(m_decompressor, data, size, out.get(), capacity, &in, &produced);
            if (result == LIBDEFLATE_SUCCESS)
                return true;
            if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= inflateLimit)
                return false;
            capacity = std::min(capacity * 4, inflateLimit);
        }
    }

private:
    libdeflate_compressor *m_compressor;
    libdeflate_decompressor *m_decompressor;
};

// Each input is let go as soon as only its size is needed, so that one stream's copies in memory
// are never more than two at a time.
void encode(Job &job, Deflater &deflater, bool best)
{
    const size_t rawSize = job.raw->getSize();
    if (job.unencoded) {
        if (rawSize > filterKeyBytes) {
            Encoded whole = deflater.compress(job.raw->getBuffer(), rawSize, rawSize - filterKeyBytes);
            job.raw.reset();
            if (whole)
                job.whole = whole.release();
        }
        return;
    }
    if (!best)
        return;
    size_t smallest = rawSize;
    if (job.flateFirst) {
        std::unique_ptr<unsigned char[]> inflated;
        size_t inflatedSize = 0;
        const bool inflatedWhole =
            deflater.inflate(job.raw->getBuffer(), rawSize, job.expected, inflated, inflatedSize);
        job.raw.reset();
        if (inflatedWhole) {
            Encoded layer = deflater.compress(inflated.get(), inflatedSize, smallest);
            inflated.reset();
            if (layer) {
                smallest = layer.size;
                job.layer = layer.release();
            }
        }
    }
    job.raw.reset();
    if (job.decoded) {
        Encoded whole = deflater.compress(job.decoded->getBuffer(), job.decoded->getSize(), smallest);
        job.decoded.reset();
        if (whole) {
            // Smaller than the new Flate layer too: that one goes.
            job.layer.reset();
            job.whole = whole.release();
        }
    }
}

void encodeOrKeep(Job &job, Deflater &deflater, bool best)
{
    try {
        encode(job, deflater, best);
    } catch (...) {
        // Out of memory for this stream: it keeps its encoding.
        job.layer.reset();
        job.whole.reset();
    }
}

// An everyday save's streams, on as many threads as there are cores.
void encodeAll(std::vector<Job> &jobs)
{
    std::vector<size_t> order(jobs.size());
    size_t total = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        order[i] = i;
        total += jobs[i].raw->getSize();
    }
    // The largest first, so that no thread is left with a big one at the end.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return jobs[a].raw->getSize() > jobs[b].raw->getSize(); });
    std::atomic<size_t> next {0};
    auto work = [&] {
        Deflater deflater(normalLevel);
        if (!deflater.usable())
            return;
        for (size_t i = next++; i < order.size(); i = next++)
            encodeOrKeep(jobs[order[i]], deflater, false);
    };
    // Asked once: the library reads it from the system on every call.
    static const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = total < (size_t(1) << 18) ? 1 : std::min<size_t>(hardware, jobs.size());
    if (threads <= 1) {
        work();
        return;
    }
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &thread : pool)
        thread.join();
}

} // namespace

void encodeStreams(QPDF &pdf, bool best)
{
    QPDFObjGen rootMetadata;
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (metadata.isIndirect())
        rootMetadata = metadata.getObjGen();

    auto apply = [](Job &job) {
        QPDFObjectHandle dict = job.stream.getDict();
        if (job.layer) {
            job.stream.replaceStreamData(job.layer, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
            job.stream.setFilterOnWrite(false);
        } else if (job.whole) {
            job.stream.replaceStreamData(job.whole, QPDFObjectHandle::newName("/FlateDecode"),
                                         QPDFObjectHandle::newNull());
            dict.removeKey("/DL");
            job.stream.setFilterOnWrite(false);
        }
    };
    // An everyday save's streams are taken in batches, so that copies of their bytes never add up to
    // much memory.
    std::vector<Job> jobs;
    size_t batchBytes = 0;
    auto flush = [&] {
        if (jobs.empty())
            return;
        encodeAll(jobs);
        for (Job &job : jobs)
            apply(job);
        jobs.clear();
        batchBytes = 0;
    };
    // A best save's, one at a time on this thread: libdeflate's strongest levels take up to 9 MB a
    // compressor, and only one stream's bytes are out at once besides the encodings chosen so far.
    std::optional<Deflater> bestDeflater;
    // The object table costs much less to go through than the objects reachable from the trailer,
    // and holds little else.
    std::vector<QPDFObjectHandle> streams;
    for (QPDFObjectHandle &object : pdf.getAllObjects()) {
        if (object.isStream())
            streams.push_back(object);
    }
    for (QPDFObjectHandle &stream : streams) {
        if (stream.getObjGen() == rootMetadata)
            continue;
        QPDFObjectHandle dict = stream.getDict();
        std::vector<std::string> names;
        const bool known = filterNames(dict.getKey("/Filter"), names);
        // Unencoded and Flate streams are written as they are now or as chosen here, never decoded
        // and encoded again by the writer; others are the writer's (which turns what it can decode,
        // LZW for one, into Flate, and keeps the rest).
        if (known && std::all_of(names.begin(), names.end(), isFlate))
            stream.setFilterOnWrite(false);
        Job job;
        job.unencoded = known && names.empty();
        if (best && known && !names.empty()) {
            job.flateFirst = isFlate(names.front());
            const bool plainFlate = names.size() == 1 && job.flateFirst && !hasParameters(dict.getKey("/DecodeParms"));
            const bool generalized = std::all_of(names.begin(), names.end(), isGeneralized);
            if (generalized && !plainFlate) {
                try {
                    job.decoded = stream.getStreamData(qpdf_dl_generalized);
                } catch (const std::exception &) {
                    job.decoded.reset(); // qpdf cannot decode it either: left as it is
                }
            }
        }
        if (!job.unencoded && !job.flateFirst && !job.decoded)
            continue;
        try {
            job.raw = stream.getRawStreamData();
        } catch (const std::exception &) {
            continue; // unreadable: the writer meets it as before
        }
        QPDFObjectHandle length = dict.getKey("/DL");
        job.expected = length.isInteger() && length.getIntValue() > 0 ? size_t(length.getIntValue())
                                                                        : job.raw->getSize() * 4;
        job.stream = stream;
        if (best) {
            if (!bestDeflater)
                bestDeflater.emplace(bestLevel);
            if (bestDeflater->usable()) {
                encodeOrKeep(job, *bestDeflater, true);
                apply(job);
            }
            continue;
        }
        batchBytes += job.raw->getSize() + (job.decoded ? job.decoded->getSize() : 0);
        jobs.push_back(std::move(job));
        if (batchBytes > batchLimit)
            flush();
    }
    flush();
}

} // namespace velmorin::pdf::detail
