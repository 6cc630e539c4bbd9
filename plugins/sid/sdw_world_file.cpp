/*
 * Reads the optional world file beside a MrSID image. It tries the upper-case extension, then the
 * lower-case one, reads up to six lines, and parses each line's leading number with from_chars,
 * which ignores the locale.
 */
#include "sdw_world_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace Quillmark {

namespace {

// The number at the start of a line; 0 when it starts with none.
double leadingNumber(const char* line) {
    const char* at = line;
    // from_chars accepts neither leading whitespace nor a plus sign, so both are skipped here.
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\v' || *at == '\f' || *at == '\r')
        ++at;
    // "+-5" keeps its plus, so parsing fails and the line gives 0.
    if (*at == '+' && at[1] != '-')
        ++at;
    double value = 0;
    const auto [end, error] = std::from_chars(at, at + std::strlen(at), value);
    return error == std::errc() ? value : 0;
}

std::FILE* openWorldFile(const FileSpecification& image) {
    for (const char* extension : {"SDW", "sdw"}) {
        FileSpecification companion(image);
        companion.replaceExtension(extension);
        if (std::FILE* file = companion.fopen("rt"))
            return file;
    }
    return nullptr;
}

} // namespace

SdwWorldFile readSdwWorldFile(const FileSpecification& image) {
    SdwWorldFile world;
    std::FILE* file = openWorldFile(image);
    if (!file)
        return world;
    char line[80];
    // fgets splits a line longer than 79 characters, and its remainder becomes the next value.
    while (world.count < 6 && std::fgets(line, sizeof line, file))
        world.values[size_t(world.count++)] = leadingNumber(line);
    std::fclose(file);
    return world;
}

} // namespace Quillmark
