#pragma once

// Integer statuses of the generation-3 kernel; 0 is success. The image layer
// turns a non-zero status into an exception.
namespace Quillmark::MG3Status {

inline constexpr int ok = 0;
inline constexpr int failure = 1;         // a body copy stored fewer bytes than it read
inline constexpr int readFailure = 2001;  // short read, bad length or unusable position
inline constexpr int writeFailure = 2002; // short write
inline constexpr int openFailure = 2003;  // a stream could not be opened
inline constexpr int badPosition = 2004;  // unusable position
inline constexpr int unsupportedRecord = 2005;
inline constexpr int unsupportedStream = 2006; // version, flag bit or packet refused
inline constexpr int interrupted = 2007;
inline constexpr int notFound = 2009;   // not found or bad argument
inline constexpr int wrongState = 2010; // opened twice, missing packet or factory
inline constexpr int noMemory = 2012;
inline constexpr int unexpected = 2013;
inline constexpr int unsupportedValue = 2014; // block or value kind the kernel cannot serve

} // namespace Quillmark::MG3Status
