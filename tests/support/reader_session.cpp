/*
 * Wraps one reader over a file stream. The constructor opens the stream and the reader in mode 0,
 * and each query passes a zeroed attribute slot through the reader.
 */
#include "reader_session.h"

#include "px_attributes.h"

ReaderSession::ReaderSession(PxFileAnalyzer& analyzer, const std::string& path) : stream_(path) {
    stream_.open(0);
    reader_.reset(analyzer.createReader(&stream_));
    // opened_ stays false when the analyzer makes no reader.
    opened_ = reader_ && reader_->open(0);
}

std::optional<int32_t> ReaderSession::integer(int id) {
    PxAttributeValue slot{};
    if (!reader_->getAttribute(id, &slot))
        return std::nullopt;
    return slot.integer;
}

std::optional<float> ReaderSession::real(int id) {
    PxAttributeValue slot{};
    if (!reader_->getAttribute(id, &slot))
        return std::nullopt;
    return slot.real;
}

int ReaderSession::setWidth(int32_t width) {
    PxAttributeValue slot{};
    slot.integer = width;
    return reader_->setAttribute(ImageWidth, &slot);
}

std::vector<uint8_t> ReaderSession::tile(int index, int bytesPerPixel) {
    // Filling with 0xAB makes any bytes the reader leaves unwritten visible.
    std::vector<uint8_t> bytes(size_t(bytesPerPixel) * kPxTileSide * kPxTileSide, 0xAB);
    if (!reader_->readTile(index, bytes.data()))
        return {};
    return bytes;
}
