/*
 * Opens libtiff handles with options that cap any single allocation at the memory budget (clamped
 * to tmsize_t's largest value) and install error and warning handlers that print nothing. Every
 * error increments the TiffDamage counter handed to the handlers as user data. A warning
 * increments it only when isDamageWarning matches the decoder module or a libjpeg damage text.
 * Handles opened from a file descriptor get no counter.
 */
#include "tiff_handle.h"

#include "px_format.h"

#include <cstdarg>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Decoders (libtiff's function names) whose warnings say that a row was
// decoded from damaged data, and the texts libjpeg starts such warnings with.
constexpr std::string_view kDamageWarningModules[] = {"Fax3Decode1D", "Fax3Decode2D", "Fax4Decode",
                                                      "Fax3DecodeRLE", "PackBitsDecode"};
constexpr std::string_view kJpegModule = "JPEGLib";
constexpr std::string_view kJpegDamageTexts[] = {"Corrupt JPEG data", "Premature end of JPEG file"};

// A null text never matches.
bool startsWith(const char* text, std::string_view start) {
    return text && std::strncmp(text, start.data(), start.size()) == 0;
}

bool isDamageWarning(const char* module, const char* format, va_list args) {
    if (!module)
        return false;
    for (std::string_view decoder : kDamageWarningModules)
        if (decoder == module)
            return true;
    // libtiff hands on libjpeg's text whole, as the argument of "%s".
    if (kJpegModule != module || !format || std::strcmp(format, "%s") != 0)
        return false;
    // The argument is read from a copy, so the caller's args is not consumed.
    va_list copy;
    va_copy(copy, args);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    for (std::string_view start : kJpegDamageTexts)
        if (startsWith(text, start))
            return true;
    return false;
}

// A null counter, as on descriptor handles, counts nothing.
void count(void* damage) {
    if (damage)
        ++static_cast<TiffDamage*>(damage)->reports;
}

// Both report nothing: what matters comes back as results and counts.
int errorHandler(TIFF*, void* damage, const char*, const char*, va_list) {
    count(damage);
    return 1;
}

int warningHandler(TIFF*, void* damage, const char* module, const char* format, va_list args) {
    if (isDamageWarning(module, format, args))
        count(damage);
    return 1;
}

struct Options {
    explicit Options(TiffDamage* damage) : options(TIFFOpenOptionsAlloc()) {
        const uint64_t budget = pxMemoryBudget();
        // The budget is clamped so the cast to tmsize_t cannot wrap to a negative or smaller
        // limit.
        const auto limit = static_cast<uint64_t>(std::numeric_limits<tmsize_t>::max());
        TIFFOpenOptionsSetMaxSingleMemAlloc(options,
                                            static_cast<tmsize_t>(budget < limit ? budget : limit));
        TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, damage);
        TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, damage);
    }
    ~Options() { TIFFOpenOptionsFree(options); }
    TIFFOpenOptions* options;
};

} // namespace

TiffPtr openTiffQuietly(const char* path, const char* mode, TiffDamage* damage) {
    Options options(damage);
    return TiffPtr(TIFFOpenExt(path, mode, options.options));
}

TiffPtr openTiffFdQuietly(int fd, const char* name, const char* mode) {
    Options options(nullptr);
    return TiffPtr(TIFFFdOpenExt(fd, name, mode, options.options));
}
