/*
 * Chooses the reader for a file. The four native formats are recognised from the file's first
 * bytes and opened by their own sources; anything else goes to the plug-in file services. A given
 * format name decides the route, but for a native format it must agree with the content.
 */
#include "image_open.h"

#include "bmp_source.h"
#include "jpeg_source.h"
#include "plugin_source.h"
#include "png_source.h"
#include "tiff_source.h"

#include <cstdio>
#include <cstring>

namespace {

enum class Native { None, Tiff, Jfif, Png, Bmp };

Native nativeByName(const char* name) {
    const struct {
        const char* name;
        Native format;
    } names[] = {
        {"TIFF", Native::Tiff}, {"JFIF", Native::Jfif}, {"PNG", Native::Png}, {"BMP", Native::Bmp}};
    for (const auto& n : names)
        if (std::strcmp(name, n.name) == 0)
            return n.format;
    return Native::None;
}

Native nativeByContent(const std::string& path) {
    unsigned char head[8] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Native::None;
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Accepts the classic and BigTIFF headers in both byte orders. A file shorter than a signature
    // does not match that format.
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 ||
                   std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0))
        return Native::Tiff;
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Native::Png;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return Native::Jfif;
    if (n >= 2 && head[0] == 'B' && head[1] == 'M')
        return Native::Bmp;
    return Native::None;
}

std::shared_ptr<ImageSource> openNative(const std::string& path, Native format) {
    switch (format) {
    case Native::Tiff:
        return openTiffSource(path);
    case Native::Jfif:
        return openJpegSource(path);
    case Native::Png:
        return openPngSource(path);
    case Native::Bmp:
        return openBmpSource(path);
    case Native::None:
        break;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<ImageSource> openImageFile(const std::string& path, const char* formatName) {
    const Native content = nativeByContent(path);
    if (formatName) {
        const Native named = nativeByName(formatName);
        // A native name must match the content: "PNG" for a file that starts with "BM" answers
        // null and is not offered to the plug-ins.
        if (named != Native::None)
            return named == content ? openNative(path, named) : nullptr;
        return openPluginSource(path, formatName, 0);
    }
    if (content != Native::None)
        return openNative(path, content);
    // Without a name the plug-ins identify the file, and openPluginSource then refuses a file that
    // has no pixels.
    return openPluginSource(path, nullptr, 0);
}
