#pragma once

#include "mg3_packet_database.h"
#include "qm_osWrappers.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Quillmark {

struct MG3GeoRecord;

// One image of a stream: a generation-3 image (it has a header packet) or an
// embedded image in a byte range (a range packet).
struct MG3TileEntry {
    static constexpr int kImage = 2;
    static constexpr int kEmbedded = 3;

    std::uint32_t imageNumber = 0;
    int kind = kImage;
};

// Owns the packet database of one stream, serialises every access to it and
// lists the images the stream holds.
class MG3Container {
public:
    MG3Container() = default;
    MG3Container(const MG3Container&) = delete;
    MG3Container& operator=(const MG3Container&) = delete;
    virtual ~MG3Container();

    // Once only: sets up and loads the database and builds the tile list.
    virtual int open();

    // A new database holding this one's objects.
    int copyDatabase(std::unique_ptr<MG3PacketDatabase>& copy);
    int findAll(const MG3PacketHeader& pattern, std::vector<MG3PacketObject*>& packets);
    int findOne(const MG3PacketHeader& pattern, MG3PacketObject*& packet);
    int registerFactory(std::unique_ptr<MG3PacketFactory> factory);
    // The headers of the matching packets, in stream order; reads no body.
    int matchingHeaders(const MG3PacketHeader& pattern,
                        std::vector<const MG3PacketHeader*>& headers);

    bool isComposite() const { return tileList_.size() > 1; }
    // 0 with the entry, 2009 when no image has that number.
    int tileEntry(std::uint32_t imageNumber, MG3TileEntry& entry) const;
    const std::vector<MG3TileEntry>& tileList() const { return tileList_; }
    const MG3Version& version() const;

    // The georeference record of an image: found false (status 0, record
    // empty) when the stream holds none, else the status of fetching and
    // reading it.
    int fetchGeoRecord(std::uint32_t imageNumber, bool& found, MG3GeoRecord& record);

protected:
    // Fills the freshly set-up database.
    virtual int load(MG3PacketDatabase& database) = 0;
    CriticalSection* lock() const { return lock_.get(); }

private:
    void buildTileList();

    std::unique_ptr<MG3PacketDatabase> database_;
    bool opened_ = false;
    std::vector<MG3TileEntry> tileList_;
    std::unordered_map<std::uint32_t, std::size_t> tileByImage_;
    std::unique_ptr<CriticalSection> lock_;
};

// The container over a ByteStream (not owned), which must stay open as long
// as the container lives: bodies are read from it when first asked for.
class MG3StreamContainer final : public MG3Container {
public:
    explicit MG3StreamContainer(ByteStream& stream) : stream_(&stream) {}

    int open() override;
    // A new open stream on the same source, at this stream's position; null
    // when it cannot be made.
    std::unique_ptr<ByteStream> duplicateStream();
    std::int64_t streamPosition() const { return streamPosition_; }

protected:
    int load(MG3PacketDatabase& database) override { return database.read(*stream_); }

private:
    ByteStream* stream_;
    std::int64_t streamPosition_ = 0;
};

} // namespace Quillmark
