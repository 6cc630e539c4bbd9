#pragma once

#include <string>

// The binding behind ncs_ecw.h: the six calls are forwarded to the decoder
// library named in the settings file,
//
//   [Ecw]
//   SdkLibrary = /opt/decoder/libecwdecoder.so
//
// loaded with dlopen at the first NCScbmOpenFileView. The value is an
// absolute path or a bare library name (found in the system's library
// search path); a relative path with a folder part is refused, since the
// program changes its working folder. Only a file that passes the checks of
// library_file.h reaches the loader: a damaged library, a FIFO, a folder or
// a library of another machine is refused like a missing one. While no library is loaded every call
// fails with NcsErrorNoDecoder and every open looks at the setting again;
// once one is loaded it stays for the life of the module. Nothing is shown
// or logged.
namespace ncsecw {

inline constexpr const char* kSettingsKey = "Ecw";
inline constexpr const char* kLibraryValue = "SdkLibrary";

// True once a decoder library is loaded with all six calls; tries to load
// it when none is.
bool decoderAvailable();

// The library the setting names (empty when none), as the binding would
// load it; empty too for a value the binding refuses.
std::string configuredLibrary();

} // namespace ncsecw
