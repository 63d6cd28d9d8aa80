#pragma once

class QPDF;

namespace velmorin::pdf::detail {

// Chooses how every stream in the document's object table is written, before a save, and
// marks each so that the writer leaves it as chosen (the root metadata excepted, which the writer
// treats itself). An everyday save's work on stream bytes runs on threads of its own, a best save's
// on the calling thread, one stream at a time; qpdf objects are touched on the calling thread only.
//
// Normal: streams keep their encoding; unencoded ones are Flate-compressed.
// Best: each Flate stream is re-encoded with libdeflate's near-optimal parsing, unencoded ones and those
// whose whole chain of filters qpdf decodes are tried in Flate as well, and each stream keeps
// whichever encoding is the smallest, its old one included. Lossless: the decoded bytes stay the
// same, only their Flate encoding changes.
void encodeStreams(QPDF &pdf, bool best);

} // namespace velmorin::pdf::detail
