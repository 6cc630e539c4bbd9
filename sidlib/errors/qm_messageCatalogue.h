#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace Quillmark {

// A message code is group << 24 | slot: bits 24 to 27 give the group, bits 0
// to 15 the slot; the other bits are ignored.
using MessageCode = uint32_t;

// The catalogue text of a code, or null when the group is not 0, 1, 3 or 4,
// the slot lies beyond the group's table, or the slot is empty. The texts
// are constants with static storage; callers never free them. The tables
// are constant-initialised, so lookups are safe from any thread at any time.
const char* lookupMessage(MessageCode code);

// Codes that the library raises.
namespace Message {
inline constexpr MessageCode failure = 0x1000001;
inline constexpr MessageCode nullPointer = 0x1000003;
inline constexpr MessageCode invalidArgument = 0x1000004;
inline constexpr MessageCode interrupted = 0x1000005;
inline constexpr MessageCode newerImageVersion = 0x1000007;
inline constexpr MessageCode notMrSIDImage = 0x1000008;
inline constexpr MessageCode markerProblem = 0x1000009;
inline constexpr MessageCode unexpectedMarker = 0x100000a;
inline constexpr MessageCode unexpectedEndOfFile = 0x100000b;
inline constexpr MessageCode decompressionError = 0x100000c;
inline constexpr MessageCode unknownColorSpace = 0x100000d;
inline constexpr MessageCode memoryAllocation = 0x100005d;
inline constexpr MessageCode unimplementedMethod = 0x10000c5;
inline constexpr MessageCode unimplementedMethodAt = 0x10000c8;
inline constexpr MessageCode invalidDataFormat = 0x10000cb;
inline constexpr MessageCode unsupportedVersion = 0x10000cd;
inline constexpr MessageCode ioProblem = 0x10000d0;
inline constexpr MessageCode noTransformer = 0x10000d1;
inline constexpr MessageCode invalidArgumentDetail = 0x100014c;
inline constexpr MessageCode unknownException = 0x100015a;
inline constexpr MessageCode cannotOpenImageFile = 0x100016f;
inline constexpr MessageCode badMetadataCast = 0x1000196;
inline constexpr MessageCode parseError = 0x100019e;
inline constexpr MessageCode cannotReadFile = 0x4000001;
inline constexpr MessageCode cannotWriteFile = 0x4000002;
inline constexpr MessageCode cannotOpenFile = 0x4000003;
inline constexpr MessageCode cannotCloseFile = 0x4000005;
inline constexpr MessageCode cannotFindFile = 0x4000006;
inline constexpr MessageCode cannotReadStream = 0x4000007;
inline constexpr MessageCode cannotWriteStream = 0x4000008;
inline constexpr MessageCode cannotOpenStream = 0x4000009;
inline constexpr MessageCode unknown = 0x400000d;
} // namespace Message

// The texts joined with one blank between each two; a null text counts as
// empty (and still gets its blank).
std::string joinMessageTexts(std::initializer_list<const char*> texts);

// A catalogue text used as a printf format with the given arguments, cut to
// 999 characters; empty when the code has no text.
std::string formatMessage(MessageCode code, ...);

} // namespace Quillmark
