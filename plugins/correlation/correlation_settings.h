#pragma once

#include <cstdint>
#include <string>

// The plug-in's machine settings, under the product key
// "SOFTWARE\Veltrano\BLD\Stratavel\14.0". Read afresh on every call.
namespace correlation {

inline constexpr const char* kProductKey = "SOFTWARE\\Veltrano\\BLD\\Stratavel\\14.0";

// A value of the product key plus "\" plus subkey (the subkey may be empty);
// the default when the key or the value is missing.
uint32_t readProductDword(const std::string& subkey, const std::string& name, uint32_t fallback);
std::string readProductString(const std::string& subkey, const std::string& name,
                              const std::string& fallback);

// "InstallDir": the installation folder; empty when not set.
std::string installDirectory();
// "Configuration\ResourceSearchOrder": 0 looks for resource files beside the
// image first, any other value in the resource directory first.
uint32_t resourceSearchOrder();
// "Configuration\ResourceDirectory" with a '/' appended when it lacks one;
// empty when not set.
std::string resourceDirectory();

} // namespace correlation
