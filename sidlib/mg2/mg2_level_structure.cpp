#include "mg2_level_structure.h"

#include "mg2_stream_access.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

namespace Quillmark {

namespace {

constexpr uint64_t kOffsetTableStart = 23;
constexpr uint32_t kMaxLevels = 31;
constexpr size_t kMaxSymbols = 256;
constexpr size_t kReadChunk = 65536;
constexpr int32_t kNoRecord = -1;
constexpr uint32_t kInt32Max = uint32_t(std::numeric_limits<int32_t>::max());

// Stored data that cannot be what it claims: offsets or counts beyond the
// stream, impossible sizes.
[[noreturn]] void throwFormatError() {
    DataFormatException error;
    error.setText(lookupMessage(Message::markerProblem));
    throw error;
}

[[noreturn]] void throwWrongMarker() {
    throw Exception(lookupMessage(Message::markerProblem));
}

[[noreturn]] void throwReadError() {
    throw IOException(IOException::kindRead);
}

void formatCheck(bool ok) {
    if (!ok)
        throwFormatError();
}

// Sequential big-endian reads of a range of the stream whose extent has been
// checked against the stream's size, through a buffer of at most 64 KiB.
class RangeReader {
public:
    RangeReader(Stream& stream, uint64_t start, uint64_t length)
        : stream_(stream), left_(length), buffer_(size_t(std::min<uint64_t>(length, kReadChunk))) {
        if (!seekStreamTo(stream_, start))
            throwReadError();
    }

    uint32_t u32() {
        uint8_t bytes[4];
        take(bytes, 4);
        return bigEndianU32(bytes);
    }

    void take(uint8_t* out, size_t count) {
        while (count > 0) {
            if (at_ == filled_)
                refill();
            const size_t n = std::min(count, filled_ - at_);
            std::memcpy(out, buffer_.data() + at_, n);
            at_ += n;
            out += n;
            count -= n;
        }
    }

private:
    void refill() {
        const size_t n = size_t(std::min<uint64_t>(left_, buffer_.size()));
        if (n == 0 || !stream_.read(buffer_.data(), n))
            throwReadError();
        left_ -= n;
        at_ = 0;
        filled_ = n;
    }

    Stream& stream_;
    uint64_t left_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
    size_t filled_ = 0;
};

// Records of a subband must not share a coefficient: a sweep from top to
// bottom over the records' rows, keeping the column spans of the records
// that cover the current row, which are disjoint as long as none overlaps.
bool recordsOverlap(const std::vector<MG2RecordEntry>& records) {
    const size_t count = records.size();
    std::vector<int32_t> byTop(count);
    for (size_t i = 0; i < count; ++i)
        byTop[i] = int32_t(i);
    std::vector<int32_t> byBottom = byTop;
    std::sort(byTop.begin(), byTop.end(),
              [&](int32_t a, int32_t b) { return records[size_t(a)].y0 < records[size_t(b)].y0; });
    std::sort(byBottom.begin(), byBottom.end(),
              [&](int32_t a, int32_t b) { return records[size_t(a)].y1 < records[size_t(b)].y1; });

    std::set<std::pair<int32_t, int32_t>> active; // (x0, x1) of the covering records
    size_t removed = 0;
    for (const int32_t index : byTop) {
        const MG2RecordEntry& record = records[size_t(index)];
        // Records ending above this one's first row no longer cover it.
        while (removed < count && records[size_t(byBottom[removed])].y1 < record.y0) {
            const MG2RecordEntry& gone = records[size_t(byBottom[removed])];
            active.erase({gone.x0, gone.x1});
            ++removed;
        }
        auto next = active.lower_bound({record.x0, std::numeric_limits<int32_t>::min()});
        if (next != active.end() && next->first <= record.x1)
            return true;
        if (next != active.begin() && std::prev(next)->second >= record.x0)
            return true;
        active.emplace(record.x0, record.x1);
    }
    return false;
}

// The coefficients the records hold; at most their plane's count (2^62)
// once they are known to lie in it without overlapping.
int64_t coveredArea(const std::vector<MG2RecordEntry>& records) {
    int64_t area = 0;
    for (const MG2RecordEntry& r : records)
        area += (int64_t(r.x1) - r.x0 + 1) * (int64_t(r.y1) - r.y0 + 1);
    return area;
}

// Halves a side for the low-pass (rounding up) or high-pass (down) direction.
int32_t lowHalf(int32_t n) {
    return int32_t((int64_t(n) + 1) / 2);
}
int32_t highHalf(int32_t n) {
    return n / 2;
}

} // namespace

MG2RecordIterator::~MG2RecordIterator() = default;

MG2SubbandHeader::~MG2SubbandHeader() = default;

MG2RecordTables::MG2RecordTables(const MG2LevelStructure& structure, int32_t bands)
    : structure_(&structure) {
    bands_.reserve(size_t(bands));
    for (int32_t b = 0; b < bands; ++b)
        bands_.push_back(std::make_unique<MG2BandTable>());
}

// ---- the plain structure ----------------------------------------------------

namespace {

// Every record of a subband, in file order.
class SubbandRecordScan final : public MG2RecordIterator {
public:
    SubbandRecordScan(MG2LevelStructure& structure, int32_t subband)
        : structure_(structure), subband_(subband),
          count_(structure.subbandHeader(subband).recordCount()) {}

    const MG2RecordTables* next() override {
        if (next_ >= count_)
            return nullptr;
        return &structure_.recordTables(subband_, next_++);
    }

private:
    MG2LevelStructure& structure_;
    int32_t subband_;
    int32_t count_;
    int32_t next_ = 0;
};

} // namespace

MG2LevelStructure::MG2LevelStructure(std::unique_ptr<Stream> stream, bool dither, bool keepOpen,
                                     bool cache)
    : MG2LevelStructure(std::move(stream), dither, keepOpen, cache, Deferred{}) {
    finishOpening();
}

MG2LevelStructure::MG2LevelStructure(std::unique_ptr<Stream> stream, bool dither, bool keepOpen,
                                     bool cache, Deferred)
    : dither_(dither), stream_(std::move(stream)), keepOpen_(keepOpen), cache_(cache) {
    checkStream();
    readHeader();
}

MG2LevelStructure::~MG2LevelStructure() = default;

void MG2LevelStructure::finishOpening() {
    finishDecode();
}

void MG2LevelStructure::checkStream() {
    if (!stream_ || !stream_->hasBeenOpened() || !stream_->isSeekable() ||
        !stream_->isDuplicable() || !stream_->capability())
        throw IOException(kStreamNotUsable);
    if (!stream_->isOpen() && !stream_->reopenIfOpen(nullptr, nullptr))
        throw IOException(IOException::kindOpen);
    if (!streamSizeOf(*stream_, streamSize_))
        throwReadError();
}

void MG2LevelStructure::readHeader() {
    Stream& stream = *stream_;
    uint8_t magic[4];
    if (!readStreamAt(stream, 0, magic, 4))
        throwReadError();
    if (std::memcmp(magic, "msid", 4) != 0)
        throw Exception(lookupMessage(Message::notMrSIDImage));
    uint8_t header[19];
    if (!stream.read(header, sizeof header))
        throwReadError();
    version_ = {header[0], header[1], header[2]};
    if (!(version_[0] == 0 || (version_[0] == 1 && version_[1] == 0)))
        throw UnsupportedVersionException(lookupMessage(Message::newerImageVersion));

    const uint32_t bands = bigEndianU32(header + 3);
    const uint32_t levels = bigEndianU32(header + 7);
    const uint32_t width = bigEndianU32(header + 11);
    const uint32_t height = bigEndianU32(header + 15);
    formatCheck(bands >= 1 && bands <= kInt32Max);
    formatCheck(width >= 1 && width <= kInt32Max && height >= 1 && height <= kInt32Max);
    // Every level halves both sides of a plane of at least 2 x 2, so that
    // each of its subbands holds coefficients.
    formatCheck(levels <= kMaxLevels &&
                (levels == 0 || std::min(width, height) > (uint32_t(1) << (levels - 1))));
    bands_ = int32_t(bands);
    levels_ = int32_t(levels);
    width_ = int32_t(width);
    height_ = int32_t(height);

    const size_t subbands = 3 * size_t(levels) + 1;
    const uint64_t tableEnd = kOffsetTableStart + 4 * uint64_t(subbands);
    formatCheck(tableEnd <= streamSize_);
    std::vector<uint8_t> table(4 * subbands);
    if (!stream.read(table.data(), table.size()))
        throwReadError();

    // The data of the last subband ends at the metadata block when the
    // table is followed by 0xFF 0xD0 and its position, else two bytes
    // before the end of the stream.
    dataEnd_ = streamSize_ - 2;
    uint32_t metadataAt = 0;
    if (readMetadataPosition(stream, levels, metadataAt))
        dataEnd_ = metadataAt;

    // Sizes of the subband planes, finest level last.
    std::vector<Dimensions> sizes(subbands);
    int32_t w = width_;
    int32_t h = height_;
    for (int32_t level = levels_; level >= 1; --level) {
        const size_t base = 1 + 3 * size_t(level - 1);
        sizes[base] = Dimensions(highHalf(w), lowHalf(h));
        sizes[base + 1] = Dimensions(lowHalf(w), highHalf(h));
        sizes[base + 2] = Dimensions(highHalf(w), highHalf(h));
        w = lowHalf(w);
        h = lowHalf(h);
    }
    sizes[0] = Dimensions(w, h);

    subbands_.reserve(subbands);
    for (size_t i = 0; i < subbands; ++i) {
        subbands_.push_back(std::unique_ptr<MG2SubbandHeader>(new MG2SubbandHeader()));
        subbands_.back()->size_ = sizes[i];
        const uint32_t next = i + 1 < subbands ? bigEndianU32(table.data() + 4 * (i + 1)) : 0;
        readSubband(int32_t(i), bigEndianU32(table.data() + 4 * i), next);
    }
}

void MG2LevelStructure::readSubband(int32_t subband, uint32_t offset, uint32_t nextHeader) {
    formatCheck(uint64_t(offset) + 8 <= streamSize_);
    uint8_t bytes[8];
    if (!readStreamAt(*stream_, offset, bytes, 8))
        throwReadError();
    if (bytes[0] != 0xFF || bytes[1] != 0xAC)
        throwWrongMarker();
    MG2SubbandHeader& header = *subbands_[size_t(subband)];
    header.offset_ = offset;
    header.ditherX_ = bytes[2];
    header.ditherY_ = bytes[3];
    const uint32_t count = bigEndianU32(bytes + 4);
    // The record array must lie in the stream, which also keeps the count
    // times the entry size from overflowing.
    const uint64_t entry = 4 * (uint64_t(bands_) + 4);
    formatCheck(count <= kInt32Max && count <= (streamSize_ - offset - 8) / entry);
    if (count == 0)
        return;

    // Rectangles inside the plane; per record the first band table offset
    // that is not 0, for the ends of the records' data.
    std::vector<MG2RecordEntry> records(count);
    std::vector<uint32_t> firstTable(count, 0);
    const int64_t planeWidth = header.size_.width();
    const int64_t planeHeight = header.size_.height();
    RangeReader reader(*stream_, uint64_t(offset) + 8, count * entry);
    for (uint32_t r = 0; r < count; ++r) {
        for (int32_t b = 0; b < bands_; ++b) {
            const uint32_t table = reader.u32();
            if (firstTable[r] == 0)
                firstTable[r] = table;
        }
        const uint32_t x0 = reader.u32();
        const uint32_t y0 = reader.u32();
        const uint32_t x1 = reader.u32();
        const uint32_t y1 = reader.u32();
        formatCheck(x0 <= x1 && int64_t(x1) < planeWidth && y0 <= y1 && int64_t(y1) < planeHeight);
        records[r] = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), 0};
    }
    // Inside the plane and disjoint, the records tile it exactly when their
    // areas add up to its own: a width or height that the records do not
    // fill is not what the file was written with.
    formatCheck(!recordsOverlap(records) && coveredArea(records) == planeWidth * planeHeight);

    uint32_t end = nextHeader;
    for (uint32_t r = count; r-- > 0;) {
        records[r].dataEnd = end;
        if (firstTable[r] != 0)
            end = firstTable[r];
    }
    header.records_ = std::move(records);
}

void MG2LevelStructure::prepareForDecode() {
    if (!stream_->isOpen() && !stream_->reopenIfOpen(nullptr, nullptr))
        throw IOException(IOException::kindOpen);
}

void MG2LevelStructure::finishDecode() {
    if (keepOpen_)
        return;
    if (stream_->isOpen())
        seekStreamTo(*stream_, 0);
    if (!stream_->close())
        throw IOException(IOException::kindClose);
}

CountedPointer<MG2RecordIterator> MG2LevelStructure::createRecordIterator(int32_t subband,
                                                                          const SupportRectangle&) {
    checkSubband(subband);
    return CountedPointer<MG2RecordIterator>(new SubbandRecordScan(*this, subband));
}

std::unique_ptr<MG2LevelStructure> MG2LevelStructure::clone() const {
    std::unique_ptr<Stream> duplicate(stream_->duplicate(nullptr, nullptr));
    if (!duplicate)
        throw IOException(IOException::kindOpen);
    return cloneOver(std::move(duplicate));
}

std::unique_ptr<MG2LevelStructure>
MG2LevelStructure::cloneOver(std::unique_ptr<Stream> stream) const {
    return std::make_unique<MG2LevelStructure>(std::move(stream), dither_, keepOpen_, cache_);
}

const char* MG2LevelStructure::streamName() const {
    return stream_->streamName();
}

const char* MG2LevelStructure::streamProtocol() const {
    return stream_->protocol();
}

const MG2SubbandHeader& MG2LevelStructure::subbandHeader(int32_t subband) const {
    checkSubband(subband);
    return *subbands_[size_t(subband)];
}

void MG2LevelStructure::checkSubband(int32_t subband) const {
    if (subband < 0 || subband >= subbandCount())
        throw InvalidArgumentException("subband");
}

const MG2RecordTables& MG2LevelStructure::recordTables(int32_t subband, int32_t record) {
    checkSubband(subband);
    MG2SubbandHeader& header = *subbands_[size_t(subband)];
    if (record < 0 || record >= header.recordCount())
        throw InvalidArgumentException("record");
    if (cache_) {
        if (header.cache_.empty())
            header.cache_.resize(size_t(header.recordCount()));
        std::unique_ptr<MG2RecordTables>& cached = header.cache_[size_t(record)];
        if (!cached) {
            auto tables = std::unique_ptr<MG2RecordTables>(new MG2RecordTables(*this, bands_));
            readRecordTables(*tables, subband, record);
            cached = std::move(tables);
        }
        return *cached;
    }
    if (!current_)
        current_.reset(new MG2RecordTables(*this, bands_));
    readRecordTables(*current_, subband, record);
    return *current_;
}

void MG2LevelStructure::readRecordTables(MG2RecordTables& tables, int32_t subband, int32_t record) {
    const MG2SubbandHeader& header = *subbands_[size_t(subband)];
    const MG2RecordEntry& entry = header.records_[size_t(record)];
    tables.subband_ = kNoRecord;
    tables.record_ = kNoRecord;
    tables.rectangle_ =
        SupportRectangle(SupportPoint{entry.x0, entry.y0, 0}, SupportPoint{entry.x1, entry.y1, 0});

    // The band table offsets of the record (its rectangle was read at the
    // open and is not read again).
    const uint64_t at =
        uint64_t(header.offset_) + 8 + uint64_t(record) * 4 * (uint64_t(bands_) + 4);
    std::vector<uint32_t> offsets(static_cast<size_t>(bands_));
    {
        RangeReader reader(*stream_, at, 4 * uint64_t(bands_));
        for (uint32_t& offset : offsets)
            offset = reader.u32();
    }
    for (int32_t b = 0; b < bands_; ++b) {
        MG2BandTable& table = *tables.bands_[size_t(b)];
        if (offsets[size_t(b)] == 0) {
            table = MG2BandTable();
            continue;
        }
        readBandTable(table, offsets[size_t(b)], tables.rectangle_);
    }
    // A band's last block ends at the next band table of the record, the
    // record's last one where the record's data ends.
    uint64_t end = entry.dataEnd != 0 ? entry.dataEnd : dataEnd_;
    for (int32_t b = bands_; b-- > 0;) {
        if (offsets[size_t(b)] == 0)
            continue;
        findBlockLengths(*tables.bands_[size_t(b)], end);
        end = offsets[size_t(b)];
    }
    tables.subband_ = subband;
    tables.record_ = record;
}

void MG2LevelStructure::readBandTable(MG2BandTable& table, uint32_t offset,
                                      const SupportRectangle& rect) {
    table.empty_ = true;
    formatCheck(uint64_t(offset) + 18 <= streamSize_);
    uint8_t head[18];
    if (!readStreamAt(*stream_, offset, head, sizeof head))
        throwReadError();
    if (head[0] != 0xFF || head[1] != 0xAA)
        throwWrongMarker();
    size_t symbols = 0;
    for (size_t i = 0; i < 16; ++i) {
        table.codeCounts_[i] = head[2 + i];
        symbols += head[2 + i];
    }
    formatCheck(symbols <= kMaxSymbols);
    uint64_t at = uint64_t(offset) + 18;
    formatCheck(at + symbols + 12 <= streamSize_);
    // The current tables keep a buffer of the largest size, cached ones
    // exactly what they need.
    table.symbols_.resize(cache_ ? symbols : kMaxSymbols);
    table.symbolCount_ = int32_t(symbols);
    uint8_t tail[12];
    if ((symbols > 0 && !stream_->read(table.symbols_.data(), symbols)) ||
        !stream_->read(tail, sizeof tail))
        throwReadError();
    at += symbols + 12;
    table.baseStep_ = std::bit_cast<float>(bigEndianU32(tail));
    const int32_t blockWidth = int32_t(bigEndianU32(tail + 4));
    const int32_t blockHeight = int32_t(bigEndianU32(tail + 8));
    table.blockSize_ = Dimensions(blockWidth, blockHeight); // negative: GeometryException
    formatCheck(blockWidth > 0 && blockHeight > 0);

    const int64_t columns = (rect.width() + blockWidth - 1) / blockWidth;
    const int64_t rows = (rect.height() + blockHeight - 1) / blockHeight;
    // At most 2^31 columns and rows of at least one coefficient each.
    const uint64_t blocks = uint64_t(columns) * uint64_t(rows);
    formatCheck(blocks <= (streamSize_ - at) / 4 && blocks <= kInt32Max);
    table.blockColumns_ = int32_t(columns);
    table.blockRows_ = int32_t(rows);
    table.blockOffsets_.resize(size_t(blocks));
    table.blockLengths_.assign(size_t(blocks), 0);
    RangeReader reader(*stream_, at, 4 * blocks);
    for (uint32_t& blockOffset : table.blockOffsets_)
        blockOffset = reader.u32();
    table.empty_ = false;
}

void MG2LevelStructure::findBlockLengths(MG2BandTable& table, uint64_t end) {
    // Each block reaches the next one; the last one reaches end. The two
    // bytes after each must still lie in the stream.
    for (size_t k = table.blockOffsets_.size(); k-- > 0;) {
        const uint64_t start = table.blockOffsets_[k];
        formatCheck(start <= end && end + 2 <= streamSize_ && end - start <= UINT32_MAX - 2);
        table.blockLengths_[k] = uint32_t(end - start);
        end = start;
    }
}

std::span<const uint8_t> MG2LevelStructure::blockData(const MG2BandTable& table, int32_t block) {
    if (block < 0 || block >= table.blockCount())
        throw InvalidArgumentException("block");
    const uint64_t offset = table.blockOffsets_[size_t(block)];
    const size_t size = size_t(table.blockLengths_[size_t(block)]) + 2;
    if (offset + size > streamSize_)
        throwFormatError();
    if (blockBuffer_.size() < size)
        blockBuffer_.resize(size);
    if (!readStreamAt(*stream_, offset, blockBuffer_.data(), size))
        throwReadError();
    return {blockBuffer_.data(), size};
}

// ---- the indexed structure --------------------------------------------------

namespace {

using SubbandIndex = MG2IndexedLevelStructure::SubbandIndex;

// The interval whose start is at most v among the first n breakpoints:
// from the guess v / largest interval, stepping to it.
int32_t lookUpInterval(const std::vector<int32_t>& breakpoints, int32_t n, int32_t largest,
                       int32_t v) {
    if (v >= breakpoints[size_t(n - 1)])
        return n - 1;
    int32_t i = std::clamp(v / std::max(largest, 1), 0, n - 1);
    while (i + 1 < n && breakpoints[size_t(i + 1)] <= v)
        ++i;
    while (i > 0 && breakpoints[size_t(i)] > v)
        --i;
    return i;
}

// The records of a subband that meet a rectangle: through the cell table
// when the subband has its index, else by testing every record.
class SubbandBlockIterator final : public MG2RecordIterator {
public:
    SubbandBlockIterator(MG2LevelStructure& structure, int32_t subband, const SubbandIndex& index,
                         const SupportRectangle& rect)
        : structure_(structure), header_(structure.subbandHeader(subband)), index_(index),
          subband_(subband) {
        if (rect.isEmpty() || header_.recordCount() == 0)
            return;
        x0_ = rect.x0();
        y0_ = rect.y0();
        x1_ = rect.x1();
        y1_ = rect.y1();
        if (!index.present) {
            scanning_ = true;
            return;
        }
        // Cut to the part of the plane the records cover.
        const int32_t right = index.xBreakpoints[size_t(index.xIntervals)] - 1;
        const int32_t bottom = index.yBreakpoints[size_t(index.yIntervals)] - 1;
        if (x1_ < 0 || y1_ < 0 || x0_ > right || y0_ > bottom)
            return;
        const int32_t nx = index.xIntervals;
        const int32_t ny = index.yIntervals;
        column_ = lookUpInterval(index.xBreakpoints, nx, index.largestX, std::max(x0_, 0));
        lastColumn_ = lookUpInterval(index.xBreakpoints, nx, index.largestX, std::min(x1_, right));
        firstRow_ = lookUpInterval(index.yBreakpoints, ny, index.largestY, std::max(y0_, 0));
        lastRow_ = lookUpInterval(index.yBreakpoints, ny, index.largestY, std::min(y1_, bottom));
        row_ = firstRow_;
    }

    const MG2RecordTables* next() override {
        if (scanning_) {
            while (record_ < header_.recordCount()) {
                const int32_t r = record_++;
                const MG2RecordEntry& e = header_.record(r);
                if (e.x0 <= x1_ && e.x1 >= x0_ && e.y0 <= y1_ && e.y1 >= y0_)
                    return &structure_.recordTables(subband_, r);
            }
            return nullptr;
        }
        // Column by column, row by row within each column.
        while (column_ <= lastColumn_) {
            if (row_ > lastRow_) {
                ++column_;
                row_ = firstRow_;
                continue;
            }
            const int32_t cell =
                index_.cells[size_t(column_) * size_t(index_.yIntervals) + size_t(row_++)];
            if (cell != kNoRecord)
                return &structure_.recordTables(subband_, cell);
        }
        return nullptr;
    }

private:
    MG2LevelStructure& structure_;
    const MG2SubbandHeader& header_;
    const SubbandIndex& index_;
    int32_t subband_;
    int32_t x0_ = 0, y0_ = 0, x1_ = -1, y1_ = -1;
    bool scanning_ = false;
    int32_t record_ = 0;
    // Empty range unless set.
    int32_t column_ = 0, lastColumn_ = -1, firstRow_ = 0, lastRow_ = -1, row_ = 0;
};

// The distinct values of 0 and of every record's start and end + 1 along
// one axis, ascending.
std::vector<int32_t> breakpointsOf(const MG2SubbandHeader& header, bool alongX) {
    std::vector<int32_t> points;
    points.reserve(2 * size_t(header.recordCount()) + 1);
    points.push_back(0);
    for (int32_t r = 0; r < header.recordCount(); ++r) {
        const MG2RecordEntry& e = header.record(r);
        points.push_back(alongX ? e.x0 : e.y0);
        points.push_back(alongX ? e.x1 + 1 : e.y1 + 1);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

int32_t largestInterval(const std::vector<int32_t>& points) {
    int32_t largest = 0;
    for (size_t i = 1; i < points.size(); ++i)
        largest = std::max(largest, points[i] - points[i - 1]);
    return largest;
}

} // namespace

MG2IndexedLevelStructure::MG2IndexedLevelStructure(std::unique_ptr<Stream> stream, bool dither,
                                                   bool keepOpen, bool cache)
    : MG2LevelStructure(std::move(stream), dither, keepOpen, cache, Deferred{}) {
    indexes_.resize(size_t(subbandCount()));
    for (int32_t s = 0; s < subbandCount(); ++s)
        buildIndex(s);
    finishOpening();
}

MG2IndexedLevelStructure::~MG2IndexedLevelStructure() = default;

void MG2IndexedLevelStructure::buildIndex(int32_t subband) {
    const MG2SubbandHeader& header = subbandHeader(subband);
    SubbandIndex& index = indexes_[size_t(subband)];
    const int32_t count = header.recordCount();
    if (count == 0)
        return;
    std::vector<int32_t> xs = breakpointsOf(header, true);
    std::vector<int32_t> ys = breakpointsOf(header, false);
    const uint64_t cells = uint64_t(xs.size() - 1) * uint64_t(ys.size() - 1);
    // A grid holds one record per cell: as many cells as records.
    if (cells != uint64_t(count))
        return;
    // No two records overlap (refused at the open), so each one opens a
    // cell of its own and covers no other.
    const int32_t ny = int32_t(ys.size() - 1);
    std::vector<int32_t> table(size_t(count), kNoRecord);
    for (int32_t r = 0; r < count; ++r) {
        const MG2RecordEntry& e = header.record(r);
        const auto ix = size_t(std::lower_bound(xs.begin(), xs.end(), e.x0) - xs.begin());
        const auto iy = size_t(std::lower_bound(ys.begin(), ys.end(), e.y0) - ys.begin());
        table[ix * size_t(ny) + iy] = r;
    }
    index.present = true;
    index.xIntervals = int32_t(xs.size() - 1);
    index.yIntervals = ny;
    index.largestX = largestInterval(xs);
    index.largestY = largestInterval(ys);
    index.xBreakpoints = std::move(xs);
    index.yBreakpoints = std::move(ys);
    index.cells = std::move(table);
}

const MG2IndexedLevelStructure::SubbandIndex&
MG2IndexedLevelStructure::subbandIndex(int32_t subband) const {
    checkSubband(subband);
    return indexes_[size_t(subband)];
}

CountedPointer<MG2RecordIterator>
MG2IndexedLevelStructure::createRecordIterator(int32_t subband, const SupportRectangle& rect) {
    checkSubband(subband);
    return CountedPointer<MG2RecordIterator>(
        new SubbandBlockIterator(*this, subband, indexes_[size_t(subband)], rect));
}

std::unique_ptr<MG2LevelStructure> MG2IndexedLevelStructure::clone() const {
    return MG2LevelStructure::clone();
}

std::unique_ptr<MG2LevelStructure>
MG2IndexedLevelStructure::cloneOver(std::unique_ptr<Stream> stream) const {
    return std::make_unique<MG2IndexedLevelStructure>(std::move(stream), ditherFlag(),
                                                      keepsFileOpen(), cachesRecordTables());
}

} // namespace Quillmark
