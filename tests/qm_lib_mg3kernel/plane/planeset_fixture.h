#pragma once

#include "mg3_container.h"
#include "mg3_file_plane_store.h"
#include "mg3_image_info.h"
#include "mg3_planeset_packet.h"
#include "mg3_planeset_reader.h"
#include "mg3_subblock_directory.h"
#include "test_byte_stream.h"

#include <memory>
#include <vector>

namespace mg3test {

// A stream with one image and its plane-set packet (or, given its number,
// one image of several), opened through the container, scanned, and served
// by a file plane store.
struct OpenedPlaneset {
    explicit OpenedPlaneset(std::vector<std::uint8_t> bytes,
                            std::uint64_t packetEnd = Quillmark::MG3PlanesetReader::kEndUnknown,
                            std::uint32_t imageNumber = Quillmark::MG3PacketHeader::kWildcard);

    // Fresh reads of the stream are counted from here.
    Quillmark::MG3FilePlaneStoreClient& store();

    TestByteStream stream;
    Quillmark::MG3StreamContainer container;
    int openStatus = -1; // container, packets
    int scanStatus = -1;
    std::unique_ptr<Quillmark::MG3ImageInfo> info;
    Quillmark::MG3PlanesetPacket* packet = nullptr;
    std::unique_ptr<Quillmark::MG3SubblockDirectory> directory;

private:
    std::uint64_t packetEnd_;
    std::unique_ptr<Quillmark::MG3FilePlaneStoreClient> store_;
};

} // namespace mg3test
