/*
 * Runs a PxCodecInterface over a whole image a row at a time, calling begin, setData, processRow
 * once per row, then end. decodeRows gives the decoder the compressed bytes and joins the rows it
 * yields. encodeRows feeds rows into a buffer of maxOutputSize bytes and trims the buffer to what
 * the encoder used.
 */
#include "codec_runner.h"

#include <algorithm>

namespace lzwtest {

Decoded decodeRows(PxCodecInterface& decoder, std::vector<uint8_t> compressed, RowShape shape) {
    // If a row fails, end is still called, and the rows decoded so far come back with complete
    // left false.
    Decoded result;
    decoder.begin(shape.width, shape.bitsPerPixel);
    decoder.setData(compressed.data(), static_cast<int>(compressed.size()));
    std::vector<uint8_t> row(shape.rowBytes());
    for (int r = 0; r < shape.rows; ++r) {
        if (!decoder.processRow(row.data())) {
            decoder.end();
            return result;
        }
        result.bytes.insert(result.bytes.end(), row.begin(), row.end());
    }
    decoder.end();
    result.complete = true;
    return result;
}

std::optional<std::vector<uint8_t>> encodeRows(PxCodecInterface& encoder,
                                               const std::vector<uint8_t>& pixels, RowShape shape) {
    const size_t rowBytes = shape.rowBytes();
    std::vector<uint8_t> out(
        static_cast<size_t>(encoder.maxOutputSize(static_cast<int>(pixels.size()))));
    encoder.begin(shape.width, shape.bitsPerPixel);
    encoder.setData(out.data(), static_cast<int>(out.size()));
    std::vector<uint8_t> row(rowBytes);
    for (int r = 0; r < shape.rows; ++r) {
        // pixels must hold rows * rowBytes bytes; row r starts at r * rowBytes.
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(r * rowBytes), rowBytes, row.begin());
        if (!encoder.processRow(row.data()))
            return std::nullopt;
    }
    // end reports the bytes of the buffer left unused, and these are cut from its tail. A value of
    // zero or less counts as failure.
    const int left = encoder.end();
    if (left <= 0)
        return std::nullopt;
    out.resize(out.size() - static_cast<size_t>(left));
    return out;
}

} // namespace lzwtest
