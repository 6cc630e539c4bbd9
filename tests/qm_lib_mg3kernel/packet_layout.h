#pragma once

#include "mg3_stream_builder.h"

#include <cstdint>

// The canonical header layout of the packet with these names.
inline mg3test::PacketHeaderLayout packetLayout(std::uint8_t type, std::uint32_t id = 0,
                                                std::uint32_t subId = 0,
                                                std::uint32_t imageNumber = 0) {
    mg3test::PacketHeaderLayout layout;
    layout.type = type;
    layout.id = id;
    layout.subId = subId;
    layout.imageNumber = imageNumber;
    return layout;
}
