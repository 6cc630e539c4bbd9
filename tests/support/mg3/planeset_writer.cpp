/*
 * Writes plane-set packet bodies: each present token becomes a header plus contents, and each gap
 * becomes absent-run headers. With kind 0 the contents sit inline after each header; otherwise
 * they come first and an offset points past them to the headers. planesetStream sets the header
 * packet's prefix flags and measures the plane-set packet header before building its body, because
 * the short-form offset depends on that size.
 */
#include "planeset_writer.h"

#include <stdexcept>

namespace mg3test {

// capacity(n) counts the value bits in n bytes: 5 for one byte and 12 for two, and for four bytes
// 27 in the short form but 26 in the long form. Value 100 needs two bytes: 0xA4 when present
// (continuation set, low bits 4) then 0x03.
Bytes tokenHeader(bool present, bool raw, std::uint64_t value, bool longForm, unsigned minBytes) {
    const unsigned maxBytes = longForm ? 8 : 4;
    // Bits each byte holds.
    auto capacity = [&](unsigned bytes) {
        unsigned bits = 5;
        for (unsigned i = 2; i <= bytes; ++i)
            bits += (!longForm && i == 4) ? 8 : 7;
        return bits;
    };
    // A minBytes of 0 counts as 1. A minBytes above the form's maximum is never reduced, so it
    // throws below.
    unsigned bytes = std::max(minBytes, 1u);
    while (bytes < maxBytes && (value >> capacity(bytes)) != 0)
        ++bytes;
    // Throws for values past the largest capacity, such as 2^27 in the short form.
    if (bytes > maxBytes || (value >> capacity(bytes)) != 0)
        throw std::invalid_argument("token header value too large");
    Bytes out;
    out.push_back(static_cast<std::uint8_t>((present ? 0x80 : 0) | (raw ? 0x40 : 0) |
                                            (bytes > 1 ? 0x20 : 0) | (value & 0x1F)));
    value >>= 5;
    for (unsigned i = 2; i <= bytes; ++i) {
        // In the short form the fourth byte is always the last and carries 8 bits, with no
        // continuation flag.
        if (!longForm && i == 4) {
            out.push_back(static_cast<std::uint8_t>(value & 0xFF));
            value >>= 8;
        } else {
            // Padding bytes up to minBytes carry zero value bits but keep the continuation flag on
            // all but the last byte.
            out.push_back(static_cast<std::uint8_t>((i < bytes ? 0x80 : 0) | (value & 0x7F)));
            value >>= 7;
        }
    }
    return out;
}

namespace {

// Token contents in order: the 16-bit wideValue when wideTokens is set, value in valueWidth bytes
// (none for 0), then the data.
void appendContents(Bytes& out, const PlanesetOptions& options, const PlaneTokenSpec& token) {
    if (options.wideTokens)
        putBigEndian(out, token.wideValue, 2);
    putBigEndian(out, token.value, static_cast<int>(options.valueWidth));
    out.insert(out.end(), token.data.begin(), token.data.end());
}

// An absent run becomes one absent-token header per piece of at most longestRun. A run of 10 with
// longestRun 4 writes 4, 4, 2, and a run of 0 writes nothing.
void appendRun(Bytes& headers, const PlanesetOptions& options, std::uint64_t run) {
    while (run > 0) {
        const std::uint64_t part = std::min(run, options.longestRun);
        const Bytes h = tokenHeader(false, false, part, options.longHeaders, options.headerBytes);
        headers.insert(headers.end(), h.begin(), h.end());
        run -= part;
    }
}

} // namespace

// Positions must strictly increase and stay below totalTokens, or this throws. The gap before each
// token and the tail up to totalTokens become absent runs.
Bytes planesetPacketBody(const PlanesetOptions& options, std::size_t headerSize,
                         const std::vector<PlacedToken>& tokens, std::uint64_t totalTokens) {
    Bytes headers; // kind 0: headers and contents together
    Bytes contents;
    std::uint64_t next = 0;
    for (const auto& [position, token] : tokens) {
        if (position < next || position >= totalTokens)
            throw std::invalid_argument("token positions must increase within the stream");
        appendRun(headers, options, position - next);
        const Bytes h = tokenHeader(true, token.raw, token.data.size(), options.longHeaders,
                                    options.headerBytes);
        headers.insert(headers.end(), h.begin(), h.end());
        // Kind 0 puts each token's contents right after its header; other kinds collect contents
        // apart.
        appendContents(options.kind == 0 ? headers : contents, options, token);
        next = position + 1;
    }
    appendRun(headers, options, totalTokens - next);

    // ordering, kind and the 8-byte value make the first 10 bytes.
    Bytes body{options.ordering, options.kind};
    putBigEndian(body, options.value, 8);
    if (options.kind == 0) {
        body.insert(body.end(), headers.begin(), headers.end());
        return body;
    }
    // The offset field follows the 10 fixed bytes and the contents, so it points at the headers.
    // In the short form it also counts the packet header: with a 12-byte header and 30 content
    // bytes it is 12 + 14 + 30 = 56.
    const std::size_t fixed = 10 + (options.longHeaders ? 8 : 4);
    const std::uint64_t offset = (options.longHeaders ? 0 : headerSize) + fixed + contents.size();
    putBigEndian(body, offset, options.longHeaders ? 8 : 4);
    body.insert(body.end(), contents.begin(), contents.end());
    body.insert(body.end(), headers.begin(), headers.end());
    return body;
}

// option2 = 1 makes the options bytes present, marking long headers; id and subId stay 0, so their
// fields are absent.
PacketHeaderLayout planesetHeaderLayout(const PlanesetOptions& options) {
    PacketHeaderLayout layout;
    layout.type = 4;
    layout.option2 = options.longHeaders ? 1 : 0;
    return layout;
}

// Value width 1 sets bits 3 and 5, width 2 sets bits 3 and 4, and width 4 sets bits 3-5. Width 0
// sets none, and any other width throws.
std::uint64_t tokenPrefixFlags(const PlanesetOptions& options) {
    std::uint64_t flags = options.wideTokens ? 1u << 2 : 0;
    switch (options.valueWidth) {
    case 0:
        break;
    case 1:
        flags |= (1u << 3) | (1u << 5);
        break;
    case 2:
        flags |= (1u << 3) | (1u << 4);
        break;
    case 4:
        flags |= (1u << 3) | (1u << 4) | (1u << 5);
        break;
    default:
        throw std::invalid_argument("token value width must be 0, 1, 2 or 4");
    }
    return flags;
}

Bytes planesetStream(ImageDescription image, const PlanesetOptions& options,
                     const std::vector<PlacedToken>& tokens, std::uint64_t totalTokens) {
    // Clears bits 2-5 before setting them from options; every other flag bit of image is kept.
    image.flags = (image.flags & ~std::uint64_t{0x3C}) | tokenPrefixFlags(options);
    PacketHeaderLayout headerLayout;
    headerLayout.type = 1;
    const PacketHeaderLayout planesetLayout = planesetHeaderLayout(options);
    // The header is encoded with length 0 because the layout keeps the fixed 8-byte length width,
    // so its size does not depend on the real body length.
    const std::size_t headerSize = encodePacketHeader(planesetLayout, 0).size();
    Mg3StreamBuilder builder;
    builder.packet(headerLayout, headerPacketBody(image));
    builder.packet(planesetLayout, planesetPacketBody(options, headerSize, tokens, totalTokens));
    return builder.bytes();
}

} // namespace mg3test
