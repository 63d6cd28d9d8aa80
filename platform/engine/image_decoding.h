#pragma once

#include <QImageReader>
#include <QtGlobal>

namespace velmorin::engine {

// Qt's image readers share one allocation limit for the whole process (QImageReader's is static),
// so it is set once, at start-up, and nowhere else: large enough for the largest image any part of
// the program decodes. Each part that decodes a file checks the image's size from its header
// (QImageReader::size()) against a pixel limit of its own before it decodes, so whether a file
// decodes never depends on what ran before it.
inline constexpr int imageAllocationLimitMegabytes = 1024;

// Whether a decoded image of `pixels` pixels at `bytesPerPixel` fits the process's limit.
constexpr bool fitsImageAllocationLimit(qint64 pixels, qint64 bytesPerPixel)
{
    return pixels * bytesPerPixel <= qint64{imageAllocationLimitMegabytes} * 1024 * 1024;
}

// Sets the process's limit. The program's start-up calls it before any image is read; a test that
// decodes images calls it where the program's start-up would.
inline void setImageAllocationLimit()
{
    QImageReader::setAllocationLimit(imageAllocationLimitMegabytes);
}

} // namespace velmorin::engine
