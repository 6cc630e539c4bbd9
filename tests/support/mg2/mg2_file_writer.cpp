/*
 * Builds test files byte by byte from an Mg2File description and returns the bytes together with
 * the absolute position of every section. Quantised coefficients become symbol streams
 * (symbolsForCoefficients). useCodesForBlocks then derives a flat Huffman table for them, and
 * Mg2BlockCoder codes each block with canonical codes through a bit writer that stuffs a zero byte
 * after each 0xFF. writeFile first reserves zeroed offset slots and then patches each one once the
 * section it points to has been appended. Overrides are applied only after the whole layout is
 * fixed. saveFile skips the optional gap between header and data by seeking, so only the bytes
 * around it are stored.
 */
#include "mg2_file_writer.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace mg2test {

namespace {

// Appends the value as four big-endian bytes, rejecting anything that a 32-bit field cannot hold
// instead of truncating it.
void put32(Bytes& out, std::uint64_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("mg2 writer: value beyond 32 bits");
    mg3test::putBigEndian(out, value, 4);
}

// Overwrites four already reserved bytes at index `at` of the buffer, most significant first. The
// check on `out.at` throws std::out_of_range when the slot lies past the end of the buffer.
void patch32(Bytes& out, std::uint64_t at, std::uint64_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("mg2 writer: value beyond 32 bits");
    for (int i = 0; i < 4; ++i)
        out.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Number of extra bits written straight after a symbol's code; every symbol not listed here takes
// none.
unsigned extraBits(std::uint8_t symbol) {
    switch (symbol) {
    case 101:
    case 102:
    case 105:
        return 8;
    case 103:
    case 104:
    case 106:
        return 16;
    default:
        return 0;
    }
}

// Bits most significant first; 0x00 after every byte 0xFF.
class StuffedBitWriter {
public:
    // Bits accumulate in pending_ from the right. Once eight or more are held, the oldest eight
    // leave as one byte. For example, put(0b101, 3) followed by put(0x1F, 5) emits 0xBF.
    explicit StuffedBitWriter(Bytes& out) : out_(out) {}

    // count <= 24
    void put(std::uint32_t bits, unsigned count) {
        if (count == 0)
            return;
        // Only the low `count` bits of `bits` are taken. With at most 7 bits left over and count
        // <= 24, pending_ never holds more than 31 bits.
        pending_ = (pending_ << count) | (bits & ((std::uint64_t{1} << count) - 1));
        filled_ += count;
        while (filled_ >= 8) {
            filled_ -= 8;
            // Shifting by the remaining fill takes the oldest eight bits, which are the most
            // significant ones held.
            const auto byte = static_cast<std::uint8_t>(pending_ >> filled_);
            out_.push_back(byte);
            if (byte == 0xFF)
                out_.push_back(0x00);
        }
        // Keeps only the bits not yet emitted, so that pending_ does not grow from one call to the
        // next.
        pending_ &= (std::uint64_t{1} << filled_) - 1;
    }
    // Completes a partial last byte with one-bits. A byte that ends all ones is still followed by
    // the stuffed 0x00.
    void padWithOnes() {
        if (filled_ != 0)
            put(0xFF, 8 - filled_);
    }

private:
    Bytes& out_;
    std::uint64_t pending_ = 0;
    unsigned filled_ = 0;
};

// The 16 counts sum to at most 4080, so the sum is compared both with the number of symbol values
// and with the 256 possible byte values.
void checkTable(const std::array<std::uint8_t, 16>& counts,
                const std::vector<std::uint8_t>& symbols) {
    const unsigned total = std::accumulate(counts.begin(), counts.end(), 0u);
    if (total != symbols.size() || total > 256)
        throw std::invalid_argument("mg2 writer: Huffman counts do not match the symbol values");
}

// Starts from the given block or an empty one and appends the IMAGE:: entries after any entries
// already present, in the fixed order colour scheme, data type, bits per sample.
mg3test::MetadataBlock metadataOf(const Mg2File& file) {
    mg3test::MetadataBlock block = file.metadata.value_or(mg3test::MetadataBlock{});
    if (file.colourScheme)
        block.entries.push_back(
            {"IMAGE::COLOR_SCHEME", std::vector<std::uint32_t>{*file.colourScheme}});
    if (file.dataType)
        block.entries.push_back({"IMAGE::DATA_TYPE", std::vector<std::uint32_t>{*file.dataType}});
    if (file.bitsPerSample)
        block.entries.push_back(
            {"IMAGE::BITS_PER_SAMPLE", std::vector<std::uint16_t>{*file.bitsPerSample}});
    return block;
}

} // namespace

std::vector<HuffmanCode> canonicalCodes(const std::array<std::uint8_t, 16>& counts,
                                        const std::vector<std::uint8_t>& symbols) {
    // Lists one code length per counted code in ascending order. For counts {0, 2, 1, ...} this
    // gives sizes 2, 2, 3.
    std::vector<unsigned> sizes;
    for (unsigned length = 1; length <= 16; ++length)
        sizes.insert(sizes.end(), counts[length - 1], length);
    std::vector<HuffmanCode> codes;
    std::uint32_t code = 0;
    unsigned size = sizes.empty() ? 0 : sizes.front();
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (sizes[k] != size) {
            // A longer length appends zero bits to the next code. Tracing {0, 2, 1}: the codes are
            // 00, 01, then 10 shifted once to 100.
            code <<= sizes[k] - size;
            size = sizes[k];
        }
        // The k-th code goes to the k-th listed symbol value; codes beyond the listed values are
        // given symbol 0.
        codes.push_back({code, size, k < symbols.size() ? symbols[k] : std::uint8_t{0}});
        ++code;
    }
    return codes;
}

std::array<std::uint8_t, 16> flatCounts(std::size_t symbolCount) {
    if (symbolCount > 256)
        throw std::invalid_argument("mg2 writer: more than 256 symbols");
    std::array<std::uint8_t, 16> counts{};
    if (symbolCount == 0)
        return counts;
    // The smallest length with 2^length >= symbolCount, at least 1. For example, 5 symbols get
    // length 3, so counts[2] = 5.
    unsigned length = 1;
    while ((std::size_t{1} << length) < symbolCount)
        ++length;
    // 256 symbols of length 8 do not fit a byte count: split 255 + 2 x 1 longer.
    if (symbolCount == 256) {
        counts[7] = 255;
        counts[8] = 1;
    } else {
        counts[length - 1] = static_cast<std::uint8_t>(symbolCount);
    }
    return counts;
}

// Indexes the codes by symbol value. Every canonical code has length 1 or more, so length 0 in
// codes_ means no code has been taken yet for that value.
Mg2BlockCoder::Mg2BlockCoder(const std::array<std::uint8_t, 16>& counts,
                             const std::vector<std::uint8_t>& symbols) {
    checkTable(counts, symbols);
    for (const HuffmanCode& c : canonicalCodes(counts, symbols))
        if (codes_[c.symbol].length == 0)
            codes_[c.symbol] = c;
}

Bytes Mg2BlockCoder::blockBytes(const std::vector<Mg2Symbol>& stream) const {
    // The marker is pushed before the bit writer exists, so it is never stuffed.
    Bytes out = {0xFF, 0xA3};
    StuffedBitWriter bits(out);
    for (const Mg2Symbol& s : stream) {
        const HuffmanCode& code = codes_[s.symbol];
        if (code.length == 0)
            throw std::invalid_argument("mg2 writer: symbol without a code");
        bits.put(code.bits, code.length);
        // The extra value is masked to the symbol's extra-bit count; symbols without extra bits
        // add nothing.
        bits.put(s.extra, extraBits(s.symbol));
    }
    bits.padWithOnes();
    return out;
}

Bytes codedBlockBytes(const std::array<std::uint8_t, 16>& counts,
                      const std::vector<std::uint8_t>& symbols,
                      const std::vector<Mg2Symbol>& stream) {
    return Mg2BlockCoder(counts, symbols).blockBytes(stream);
}

// Coefficients map to symbols as follows. Zeros are collected into runs. Runs of up to 100 zeros
// become the symbol equal to their length. Longer runs go out in chunks of at most 65535 zeros, as
// 105 when the chunk is up to 255 and as 106 otherwise. For example, 65600 zeros give 106 carrying
// 65535, then symbol 65.
std::vector<Mg2Symbol> symbolsForCoefficients(const std::vector<std::int32_t>& coefficients) {
    std::vector<Mg2Symbol> stream;
    std::uint64_t zeros = 0;
    const auto flushZeros = [&] {
        while (zeros > 0) {
            if (zeros <= 100) {
                stream.push_back({static_cast<std::uint8_t>(zeros)});
                zeros = 0;
            } else {
                const std::uint64_t run = std::min<std::uint64_t>(zeros, 65535);
                stream.push_back({static_cast<std::uint8_t>(run <= 255 ? 105 : 106),
                                  static_cast<std::uint32_t>(run)});
                zeros -= run;
            }
        }
    };
    for (const std::int32_t v : coefficients) {
        if (v == 0) {
            ++zeros;
            continue;
        }
        // A pending zero run is written before the next nonzero value so that the stream keeps
        // coefficient order.
        flushZeros();
        // Maps -73..75 onto symbols 107..255, which clear both the run symbols and 101..106.
        if (v >= -73 && v <= 75)
            stream.push_back({static_cast<std::uint8_t>(v + 180)});
        else if (v > 0 && v <= 255)
            stream.push_back({101, static_cast<std::uint32_t>(v)});
        else if (v < 0 && v >= -255)
            stream.push_back({102, static_cast<std::uint32_t>(-v)});
        else if (v >= -32768 && v <= 32767)
            stream.push_back({103, static_cast<std::uint16_t>(v)});
        else if (v == 32768)
            stream.push_back({104, 0x8000});
        else
            throw std::invalid_argument("mg2 writer: coefficient beyond 16 bits");
    }
    // Flushes trailing zeros too, so that the stream covers every coefficient.
    flushZeros();
    return stream;
}

// Collects symbol values from every block's symbols, including blocks that carry raw bytes.
// Listing the values in ascending order gives them canonical codes in that order.
void useCodesForBlocks(Mg2BandTable& table) {
    std::array<bool, 256> used{};
    for (const Mg2Block& block : table.blocks)
        for (const Mg2Symbol& s : block.symbols)
            used[s.symbol] = true;
    table.symbols.clear();
    for (unsigned v = 0; v < 256; ++v)
        if (used[v])
            table.symbols.push_back(static_cast<std::uint8_t>(v));
    // Symbol 0 alone keeps the table consistent, so that checkTable and flatCounts have one code
    // to describe.
    if (table.symbols.empty())
        table.symbols.push_back(0);
    table.counts = flatCounts(table.symbols.size());
}

Mg2Size subbandSize(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                    std::size_t index) {
    if (index > 3 * std::size_t{levels})
        throw std::invalid_argument("mg2 writer: subband index beyond 3L");
    // lowPass[d] is the low-pass size after d halvings, each side rounded up. For 300 x 200 and
    // three levels this gives 300x200, 150x100, 75x50 and 38x25.
    std::vector<Mg2Size> lowPass{{width, height}}; // by depth, 0 = image
    for (std::uint32_t d = 1; d <= levels; ++d)
        lowPass.push_back({(lowPass.back().width + 1) / 2, (lowPass.back().height + 1) / 2});
    if (index == 0)
        return lowPass[levels];
    // Indices 1..3 belong to the deepest level and each further group of three moves one level up.
    // For example, index 1 with three levels takes its sides from lowPass[2] = 75x50 and is the HL
    // band of size 37x25.
    const std::size_t depth = levels - (index - 1) / 3;
    const Mg2Size parent = lowPass[depth - 1];
    switch ((index - 1) % 3) {
    case 0: // HL
        return {parent.width / 2, (parent.height + 1) / 2};
    case 1: // LH
        return {(parent.width + 1) / 2, parent.height / 2};
    default: // HH
        return {parent.width / 2, parent.height / 2};
    }
}

std::vector<Mg2Rect> gridRectangles(Mg2Size plane, std::uint32_t cellWidth,
                                    std::uint32_t cellHeight) {
    // An empty plane yields no rectangles before width - 1 could wrap around to the maximum.
    if (cellWidth == 0 || cellHeight == 0)
        throw std::invalid_argument("mg2 writer: empty grid cell");
    if (plane.width == 0 || plane.height == 0)
        return {};
    return blockRectangles({0, 0, plane.width - 1, plane.height - 1}, cellWidth, cellHeight);
}

std::size_t blockCount(const Mg2Rect& rect, std::uint32_t blockWidth, std::uint32_t blockHeight) {
    if (blockWidth == 0 || blockHeight == 0 || rect.x1 < rect.x0 || rect.y1 < rect.y0)
        return 0;
    // Widths are formed in 64 bits, because a full 32-bit range has 2^32 columns. The result is
    // then ceiling-divided, so a 37-wide rectangle with 16-wide blocks has 3 columns.
    const std::uint64_t w = std::uint64_t{rect.x1} - rect.x0 + 1;
    const std::uint64_t h = std::uint64_t{rect.y1} - rect.y0 + 1;
    return static_cast<std::size_t>(((w + blockWidth - 1) / blockWidth) *
                                    ((h + blockHeight - 1) / blockHeight));
}

std::vector<Mg2Rect> blockRectangles(const Mg2Rect& rect, std::uint32_t blockWidth,
                                     std::uint32_t blockHeight) {
    std::vector<Mg2Rect> blocks;
    if (blockCount(rect, blockWidth, blockHeight) == 0)
        return blocks;
    // 64-bit loop variables keep x + blockWidth from wrapping past x1 near the top of the 32-bit
    // range.
    for (std::uint64_t y = rect.y0; y <= rect.y1; y += blockHeight)
        for (std::uint64_t x = rect.x0; x <= rect.x1; x += blockWidth)
            blocks.push_back(
                {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                 static_cast<std::uint32_t>(std::min<std::uint64_t>(x + blockWidth - 1, rect.x1)),
                 static_cast<std::uint32_t>(
                     std::min<std::uint64_t>(y + blockHeight - 1, rect.y1))});
    return blocks;
}

Mg2File gridFile(std::uint32_t width, std::uint32_t height, std::uint32_t bands,
                 std::uint32_t levels, std::uint32_t recordWidth, std::uint32_t recordHeight,
                 std::uint32_t blockWidth, std::uint32_t blockHeight) {
    Mg2File file;
    file.width = width;
    file.height = height;
    file.bands = bands;
    file.levels = levels;
    // Builds all 3L + 1 subbands, 0 being the coarsest low-pass, with each subband's plane tiled
    // into records.
    for (std::size_t s = 0; s <= 3 * std::size_t{levels}; ++s) {
        Mg2Subband subband;
        for (const Mg2Rect& rect :
             gridRectangles(subbandSize(width, height, levels, s), recordWidth, recordHeight)) {
            Mg2Record record{rect, {}};
            Mg2BandTable table;
            table.blockWidth = blockWidth;
            table.blockHeight = blockHeight;
            table.blocks.resize(blockCount(rect, blockWidth, blockHeight));
            // Every band receives its own copy of the same table, whose blocks are default-empty
            // and sized to the record's block grid.
            record.bands.assign(bands, table);
            subband.records.push_back(std::move(record));
        }
        file.subbands.push_back(std::move(subband));
    }
    return file;
}

Mg2Written writeFile(const Mg2File& file, const Mg2Overrides& overrides) {
    const std::size_t subbandCount = 3 * std::size_t{file.levels} + 1;
    // With `checked` false a mismatched subband count is written as given, and the offset table
    // then has one slot per subband actually present.
    if (file.checked && file.subbands.size() != subbandCount)
        throw std::invalid_argument("mg2 writer: subband count is not 3L + 1");
    const bool withMetadata =
        file.metadata || file.colourScheme || file.dataType || file.bitsPerSample;

    Mg2Written written;
    Bytes& out = written.bytes;
    Mg2Layout& layout = written.layout;

    // Seven bytes of magic and version followed by four u32 fields put the offset table at
    // position 23.
    out = {'m', 's', 'i', 'd', file.version[0], file.version[1], file.version[2]};
    put32(out, file.bands);
    put32(out, file.levels);
    put32(out, file.width);
    put32(out, file.height);
    const std::uint64_t offsetTable = out.size();
    // Zeroed slots are reserved here and patched as each subband header is placed. These slots lie
    // before the gap, so they are patched by raw index.
    out.resize(out.size() + 4 * file.subbands.size());
    std::uint64_t metadataField = 0;
    if (withMetadata) {
        out.push_back(0xFF);
        out.push_back(0xD0);
        metadataField = out.size();
        // Placeholder for the metadata position, patched once the metadata block has been placed
        // at the end.
        put32(out, 0);
    }
    // Everything after the header sits at dataStart at the earliest; the bytes
    // in between are not kept (a sparse file when saved).
    written.gapAt = out.size();
    if (file.dataStart && *file.dataStart > out.size())
        written.gapLength = *file.dataStart - out.size();
    const std::uint64_t gap = written.gapLength;
    // here() is the file position of the next byte, which counts the gap that is not stored in
    // `out`. at() maps a file position back to its index in `out`.
    const auto here = [&] { return out.size() + gap; };
    const auto at = [&](std::uint64_t position) {
        return position >= written.gapAt + gap ? position - gap : position;
    };

    // Each record entry holds B band-table offsets followed by the four corners, all u32.
    const std::size_t entrySize = 4 * (std::size_t{file.bands} + 4);
    layout.records.resize(file.subbands.size());
    layout.bandTables.resize(file.subbands.size());
    layout.blocks.resize(file.subbands.size());
    for (std::size_t s = 0; s < file.subbands.size(); ++s) {
        const Mg2Subband& subband = file.subbands[s];
        const std::uint64_t header = here();
        layout.subbandHeaders.push_back(header);
        patch32(out, offsetTable + 4 * s, header);
        // A subband header is 8 bytes, so its record count sits at header + 4, which the
        // recordCounts override relies on.
        out.insert(out.end(), {0xFF, 0xAC, subband.ditherX, subband.ditherY});
        put32(out, subband.records.size());
        const std::uint64_t entries = here();
        // Entries are reserved zeroed, so a band without a table keeps offset 0.
        out.resize(out.size() + entrySize * subband.records.size());

        for (std::size_t r = 0; r < subband.records.size(); ++r) {
            const Mg2Record& record = subband.records[r];
            if (file.checked && record.bands.size() != file.bands)
                throw std::invalid_argument("mg2 writer: record band count is not B");
            const std::uint64_t entry = entries + entrySize * r;
            layout.records[s].push_back(entry);
            const std::uint64_t rectField = entry + 4 * std::uint64_t{file.bands};
            const std::uint32_t corners[] = {record.rect.x0, record.rect.y0, record.rect.x1,
                                             record.rect.y1};
            for (int i = 0; i < 4; ++i)
                patch32(out, at(rectField + 4 * i), corners[i]);

            // Table offsets start at 0 so that the layout marks bands without a table, which the
            // block override then rejects.
            auto& tableOffsets = layout.bandTables[s].emplace_back(record.bands.size(), 0);
            auto& blockOffsets = layout.blocks[s].emplace_back(record.bands.size());
            for (std::size_t b = 0; b < record.bands.size(); ++b) {
                if (!record.bands[b])
                    continue;
                const Mg2BandTable& table = *record.bands[b];
                checkTable(table.counts, table.symbols);
                if (file.checked &&
                    (table.blockWidth == 0 || table.blockHeight == 0 ||
                     record.rect.x1 < record.rect.x0 || record.rect.y1 < record.rect.y0 ||
                     table.blocks.size() !=
                         blockCount(record.rect, table.blockWidth, table.blockHeight)))
                    throw std::invalid_argument("mg2 writer: block count does not match the grid");
                tableOffsets[b] = here();
                // An unchecked record with more tables than B still has them written, but its
                // entry has no slot that points to them.
                if (b < file.bands)
                    patch32(out, at(entry + 4 * b), here());
                out.push_back(0xFF);
                out.push_back(0xAA);
                out.insert(out.end(), table.counts.begin(), table.counts.end());
                out.insert(out.end(), table.symbols.begin(), table.symbols.end());
                // The float is stored through its 32-bit pattern.
                put32(out, std::bit_cast<std::uint32_t>(table.step));
                put32(out, table.blockWidth);
                put32(out, table.blockHeight);
                const std::uint64_t offsetsField = here();
                // Block offsets are reserved, then each is patched just before its block is
                // appended. A raw block bypasses the coder entirely.
                out.resize(out.size() + 4 * table.blocks.size());
                // Building the coder repeats checkTable and throws for a symbol without a code
                // even when `checked` is false.
                const Mg2BlockCoder coder(table.counts, table.symbols);
                for (std::size_t k = 0; k < table.blocks.size(); ++k) {
                    const Mg2Block& block = table.blocks[k];
                    blockOffsets[b].push_back(here());
                    patch32(out, at(offsetsField + 4 * k), here());
                    if (block.raw) {
                        out.insert(out.end(), block.raw->begin(), block.raw->end());
                    } else {
                        const Bytes bytes = coder.blockBytes(block.symbols);
                        out.insert(out.end(), bytes.begin(), bytes.end());
                    }
                }
            }
        }
    }

    if (withMetadata) {
        // The metadata block goes last, after all subband data, and its position fills the slot
        // reserved in the header.
        layout.metadataBlock = here();
        patch32(out, metadataField, here());
        out.push_back(0xFF);
        out.push_back(0xD1);
        const Bytes block = mg3test::metadataBlockBytes(metadataOf(file));
        out.insert(out.end(), block.begin(), block.end());
    } else {
        out.push_back(0xFF);
        out.push_back(0xD9);
    }
    // The file size includes the gap, because here() counts it.
    layout.fileSize = here();

    // Damage on purpose.
    for (const auto& [s, value] : overrides.subbandOffsets)
        patch32(out, offsetTable + 4 * s, value);
    // Overrides only overwrite reserved fields, so no position recorded in the layout moves.
    // Unknown indices throw std::out_of_range through `.at`.
    for (const auto& [s, value] : overrides.recordCounts)
        patch32(out, at(layout.subbandHeaders.at(s) + 4), value);
    for (const auto& [key, value] : overrides.bandTableOffsets) {
        const auto [s, r, b] = key;
        patch32(out, at(layout.records.at(s).at(r) + 4 * b), value);
    }
    for (const auto& [key, value] : overrides.blockOffsets) {
        const auto [s, r, b, k] = key;
        const std::uint64_t table = layout.bandTables.at(s).at(r).at(b);
        if (table == 0)
            throw std::invalid_argument("mg2 writer: block override on a band without a table");
        const Mg2BandTable& t = *file.subbands[s].records[r].bands[b];
        // The block offsets of a table follow its 2-byte marker, 16 counts, the symbol values and
        // 12 bytes of step and block size.
        patch32(out, at(table + 2 + 16 + t.symbols.size() + 12 + 4 * k), value);
    }
    if (overrides.metadataPosition) {
        if (!withMetadata)
            throw std::invalid_argument("mg2 writer: metadata position override without metadata");
        patch32(out, metadataField, *overrides.metadataPosition);
    }
    return written;
}

void saveFile(const Mg2Written& written, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto* data = reinterpret_cast<const char*>(written.bytes.data());
    // Bytes before gapAt are written first. The stream then seeks past gapLength positions, and
    // the file system fills that stretch with zeros.
    const auto head =
        static_cast<std::streamsize>(std::min<std::uint64_t>(written.gapAt, written.bytes.size()));
    out.write(data, head);
    if (written.gapLength != 0)
        out.seekp(static_cast<std::streamoff>(written.gapAt + written.gapLength));
    out.write(data + head, static_cast<std::streamsize>(written.bytes.size()) - head);
    // A failed open, write or seek leaves the stream failed, and the flush check then reports the
    // error as std::runtime_error.
    if (!out.flush())
        throw std::runtime_error("mg2 writer: cannot write " + path.string());
}

} // namespace mg2test
