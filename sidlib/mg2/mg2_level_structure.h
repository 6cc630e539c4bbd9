#pragma once

// The file structure of a generation-2 MrSID image: header, subband offset
// table, subband headers with their records, and per record and band the
// band table (Huffman code counts and symbols, quantisation step, block size
// and block offsets) with the bytes of its blocks.
//
// Subband order: 0 is the coarsest low-pass band; then per level, coarsest
// first, the horizontally high (HL), vertically high (LH) and both high (HH)
// bands. A subband of a low-pass direction is (n + 1) / 2 long, of a
// high-pass direction n / 2, n being the length of the plane it splits.
//
// Every stored offset, count and length is checked against the stream's
// size before it is used or allocated for. Format errors throw
// DataFormatException (or Exception for a wrong marker) with the text of
// Message::markerProblem; see the constructor for the others.

#include "qm_countedPointer.h"
#include "qm_dimensions.h"
#include "qm_supportRectangle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Quillmark {

class MG2LevelStructure;
class Stream;

// The table of one band of one record.
class MG2BandTable {
public:
    // The band has no data in its record: no codes, no blocks.
    bool isEmpty() const { return empty_; }
    // The number of Huffman codes of each length 1 to 16.
    const std::array<uint8_t, 16>& codeCounts() const { return codeCounts_; }
    // The symbol values in code order, as many as the counts add up to (at
    // most 256).
    std::span<const uint8_t> symbolValues() const {
        return {symbols_.data(), size_t(symbolCount_)};
    }
    float baseStep() const { return baseStep_; }
    // Block width and height (both at least 1 for a table with data).
    const Dimensions& blockSize() const { return blockSize_; }
    // Blocks per row and rows of blocks over the record's rectangle; the
    // last column and row are cut to the rectangle.
    int32_t blockColumns() const { return blockColumns_; }
    int32_t blockRows() const { return blockRows_; }
    // blockColumns x blockRows, row of blocks by row of blocks.
    int32_t blockCount() const { return int32_t(blockOffsets_.size()); }
    // File offset and length of a block (0 <= block < blockCount); its
    // bytes are followed by at least two more bytes of the file.
    uint32_t blockOffset(int32_t block) const { return blockOffsets_.at(size_t(block)); }
    uint32_t blockLength(int32_t block) const { return blockLengths_.at(size_t(block)); }

private:
    friend class MG2LevelStructure;

    bool empty_ = true;
    std::array<uint8_t, 16> codeCounts_{};
    // 256 bytes for the structure's current tables, exactly symbolCount_
    // when the tables are cached.
    std::vector<uint8_t> symbols_;
    int32_t symbolCount_ = 0;
    float baseStep_ = 0;
    Dimensions blockSize_;
    int32_t blockColumns_ = 0;
    int32_t blockRows_ = 0;
    std::vector<uint32_t> blockOffsets_;
    std::vector<uint32_t> blockLengths_;
};

// The tables of one record: its rectangle in coefficients of its subband
// (inclusive, level 0) and one band table per band.
class MG2RecordTables {
public:
    const MG2LevelStructure& structure() const { return *structure_; }
    int32_t subbandIndex() const { return subband_; }
    int32_t recordIndex() const { return record_; }
    const SupportRectangle& rectangle() const { return rectangle_; }
    int32_t bandCount() const { return int32_t(bands_.size()); }
    const MG2BandTable& band(int32_t band) const { return *bands_.at(size_t(band)); }

private:
    friend class MG2LevelStructure;
    MG2RecordTables(const MG2LevelStructure& structure, int32_t bands);

    const MG2LevelStructure* structure_;
    int32_t subband_ = -1;
    int32_t record_ = -1;
    SupportRectangle rectangle_;
    std::vector<std::unique_ptr<MG2BandTable>> bands_;
};

// A record's place in the file, kept for every record from the open.
struct MG2RecordEntry {
    // The rectangle, inclusive, within the subband.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Where the data of the record ends: the first band table of a later
    // record of the subband, else the next subband header; 0 for the end of
    // the last subband's data (MG2LevelStructure::dataEnd).
    uint32_t dataEnd = 0;
};

// A subband header: dither offsets, records, the cache of record tables.
class MG2SubbandHeader {
public:
    MG2SubbandHeader(const MG2SubbandHeader&) = delete;
    MG2SubbandHeader& operator=(const MG2SubbandHeader&) = delete;
    ~MG2SubbandHeader();

    int32_t ditherOffsetX() const { return ditherX_; }
    int32_t ditherOffsetY() const { return ditherY_; }
    int32_t recordCount() const { return int32_t(records_.size()); }
    // File offset of the header (0xFF 0xAC).
    uint32_t offset() const { return offset_; }
    // Width and height of the subband's coefficient plane.
    const Dimensions& size() const { return size_; }
    const MG2RecordEntry& record(int32_t record) const { return records_.at(size_t(record)); }

private:
    friend class MG2LevelStructure;
    MG2SubbandHeader() = default;

    int32_t ditherX_ = 0;
    int32_t ditherY_ = 0;
    uint32_t offset_ = 0;
    Dimensions size_;
    std::vector<MG2RecordEntry> records_;
    // Per record, made on first use when the structure caches tables.
    std::vector<std::unique_ptr<MG2RecordTables>> cache_;
};

// Yields the tables of records of one subband, then null. The tables are
// valid until the next call of next() or MG2LevelStructure::recordTables
// (for as long as the structure lives when it caches tables).
class MG2RecordIterator {
public:
    MG2RecordIterator() = default;
    MG2RecordIterator(const MG2RecordIterator&) = delete;
    MG2RecordIterator& operator=(const MG2RecordIterator&) = delete;
    virtual ~MG2RecordIterator();
    virtual const MG2RecordTables* next() = 0;
};

// The level structure of memory models 2 and 3: its record iterator yields
// every record of a subband in file order.
class MG2LevelStructure {
public:
    // Reads the header and the subband headers of the file on stream (owned
    // from here on) and closes the stream unless keepOpen.
    //
    // Throws IOException kind 9 (none) for a stream that was never opened or
    // is not seekable, duplicable and capable; Exception with the text of
    // Message::notMrSIDImage without "msid"; UnsupportedVersionException
    // (detail: the text of Message::newerImageVersion) for versions other
    // than 0.x.x and 1.0.x; Exception with the text of
    // Message::markerProblem for a subband header without 0xFF 0xAC;
    // DataFormatException with that text for offsets and counts beyond the
    // stream, zero or oversized width, height or band count, more levels
    // than the size halves, and record rectangles outside their subband,
    // overlapping, or leaving part of it uncovered (a subband may hold no
    // records at all); IOException kind 1 for a failed read or seek.
    MG2LevelStructure(std::unique_ptr<Stream> stream, bool dither, bool keepOpen, bool cache);
    MG2LevelStructure(const MG2LevelStructure&) = delete;
    MG2LevelStructure& operator=(const MG2LevelStructure&) = delete;
    virtual ~MG2LevelStructure();

    // Reopens the stream when it is closed; IOException kind 3 when that
    // fails.
    virtual void prepareForDecode();
    // Without keep-open: seeks the stream to 0 and closes it; IOException
    // kind 4 when the close fails.
    virtual void finishDecode();
    // The records of a subband that can meet rect (coefficients of that
    // subband; its level is ignored). This class yields every record.
    // Throws InvalidArgumentException for a subband index out of range.
    virtual CountedPointer<MG2RecordIterator> createRecordIterator(int32_t subband,
                                                                   const SupportRectangle& rect);
    // A structure of the same class and flags over a duplicate of the
    // stream, read afresh. IOException kind 3 when no duplicate is made.
    virtual std::unique_ptr<MG2LevelStructure> clone() const;
    virtual bool ditherFlag() const { return dither_; }
    virtual Stream& stream() const { return *stream_; }
    virtual const char* streamName() const;
    virtual const char* streamProtocol() const;
    virtual bool keepsFileOpen() const { return keepOpen_; }

    // The tables of a record, read from the file (the stream must be open:
    // prepareForDecode). Without the cache flag they go into the
    // structure's single current set, valid until the next call; with it
    // each record's set is read once and kept. Throws
    // InvalidArgumentException for indexes out of range, Exception with the
    // text of Message::markerProblem for a table without 0xFF 0xAA,
    // DataFormatException with that text for a table or block beyond the
    // stream, a block width or height of 0, more than 256 codes, or block
    // offsets that give a negative length, GeometryException for a negative
    // block width or height, IOException kind 1 for a failed read or seek.
    const MG2RecordTables& recordTables(int32_t subband, int32_t record);
    // The block's length + 2 bytes (the two after it are normally the next
    // marker), read into the block buffer, which the span shows until the
    // next call. IOException kind 1 when the seek or read fails.
    std::span<const uint8_t> blockData(const MG2BandTable& table, int32_t block);

    std::array<uint8_t, 3> version() const { return version_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t levels() const { return levels_; }
    int32_t bands() const { return bands_; }
    // 3 x levels + 1.
    int32_t subbandCount() const { return int32_t(subbands_.size()); }
    const MG2SubbandHeader& subbandHeader(int32_t subband) const;
    bool cachesRecordTables() const { return cache_; }
    // The stream's size in bytes, taken at the open.
    uint64_t streamSize() const { return streamSize_; }
    // Where the last record of the last subband ends: the metadata block
    // after 0xFF 0xD0, else two bytes before the end of the stream.
    uint64_t dataEnd() const { return dataEnd_; }

protected:
    struct Deferred {};
    // Reads everything but leaves the stream as it is, for a subclass that
    // reads more before it calls finishOpening.
    MG2LevelStructure(std::unique_ptr<Stream> stream, bool dither, bool keepOpen, bool cache,
                      Deferred);
    void finishOpening();
    // A structure of this class over stream with this one's flags.
    virtual std::unique_ptr<MG2LevelStructure> cloneOver(std::unique_ptr<Stream> stream) const;
    // Throws InvalidArgumentException unless 0 <= subband < subbandCount.
    void checkSubband(int32_t subband) const;

private:
    void checkStream();
    void readHeader();
    void readSubband(int32_t subband, uint32_t offset, uint32_t nextHeader);
    void readRecordTables(MG2RecordTables& tables, int32_t subband, int32_t record);
    void readBandTable(MG2BandTable& table, uint32_t offset, const SupportRectangle& rect);
    void findBlockLengths(MG2BandTable& table, uint64_t end);

    bool dither_;
    std::array<uint8_t, 3> version_{};
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t levels_ = 0;
    int32_t bands_ = 0;
    std::vector<std::unique_ptr<MG2SubbandHeader>> subbands_;
    // Made on the first read of a record's tables.
    std::unique_ptr<MG2RecordTables> current_;
    std::unique_ptr<Stream> stream_;
    std::vector<uint8_t> blockBuffer_;
    bool keepOpen_;
    bool cache_;
    uint64_t streamSize_ = 0;
    uint64_t dataEnd_ = 0;
};

// The level structure of memory models 0, 1 and 4 to 7: records are found
// through a per-subband index of the grid their rectangles form. A subband
// whose records do not tile such a grid (one record per cell, every cell
// filled) is searched record by record instead; either way the iterator
// yields exactly the records that meet the rectangle.
class MG2IndexedLevelStructure : public MG2LevelStructure {
public:
    MG2IndexedLevelStructure(std::unique_ptr<Stream> stream, bool dither, bool keepOpen,
                             bool cache);
    ~MG2IndexedLevelStructure() override;

    CountedPointer<MG2RecordIterator> createRecordIterator(int32_t subband,
                                                           const SupportRectangle& rect) override;
    std::unique_ptr<MG2LevelStructure> clone() const override;

    // The index of a subband: breakpoints and the cell table.
    struct SubbandIndex {
        // The records tile a grid; false: search the records one by one.
        bool present = false;
        int32_t xIntervals = 0;
        int32_t yIntervals = 0;
        std::vector<int32_t> xBreakpoints;
        std::vector<int32_t> yBreakpoints;
        int32_t largestX = 0;
        int32_t largestY = 0;
        // xIntervals x yIntervals, x major: the record opening each cell.
        std::vector<int32_t> cells;
    };
    const SubbandIndex& subbandIndex(int32_t subband) const;

protected:
    std::unique_ptr<MG2LevelStructure> cloneOver(std::unique_ptr<Stream> stream) const override;

private:
    void buildIndex(int32_t subband);

    std::vector<SubbandIndex> indexes_;
};

} // namespace Quillmark
