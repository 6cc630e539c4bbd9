#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The parts of one georeferencing fuzz input: what the client asks for, the
// image file and the companion files beside it. An empty companion part
// means no such file.
namespace correlation_fuzz {

enum Part : size_t {
    ControlPart, // byte 0 the image format, byte 1 the request flags
    ImagePart,
    WorldPart,
    TabPart,
    HeaderPart,   // GeoSPOT ".hdr"
    RotationPart, // GeoSPOT ".rep"
    ResourcePart,
    PartCount,
};

// The format names the plug-in tells apart, in the order byte 0 picks them.
inline constexpr std::array<const char*, 6> kFormats = {"RLC",  "QD4",     "QDS",
                                                        "TIFF", "GeoSPOT", "PNG"};
// Companion extensions of the image "image.img" for each part.
inline constexpr std::array<const char*, PartCount> kCompanions = {nullptr, nullptr, ".tfw", ".tab",
                                                                   ".hdr",  ".rep",  ".res"};

enum RequestFlag : uint8_t {
    NamedEntry = 1,       // ask for a named record instead of the image's own
    WriteRecords = 2,     // write a record to every writable source afterwards
    FullResourceForm = 4, // imageKind 1
};

} // namespace correlation_fuzz
