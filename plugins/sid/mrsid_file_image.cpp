#include "mrsid_file_image.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Quillmark {

namespace {

// The number at the start of a world-file line, read the same under any
// locale; 0 when the line does not start with one.
double leadingNumber(const char* line) {
    const char* at = line;
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\v' || *at == '\f' || *at == '\r')
        ++at;
    if (*at == '+' && at[1] != '-')
        ++at;
    double value = 0;
    const auto [end, error] = std::from_chars(at, at + std::strlen(at), value);
    return error == std::errc() ? value : 0;
}

// The world file beside the image: "name.SDW", else "name.sdw".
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

MrSIDFileImage::MrSIDFileImage(const FileSpecification& file, int32_t decodeOption)
    : OwnedImageStream(openImageStream(file)), DelegatingImage(decodeOption, ownedStream.get()),
      fileSpecification_(file) {
    open();
}

MrSIDFileImage::~MrSIDFileImage() = default;

void MrSIDFileImage::open() {
    rewindImageStream(stream());
    createInnerImage();
    readWorldFile();
}

void MrSIDFileImage::readWorldFile() {
    std::FILE* file = openWorldFile(fileSpecification_);
    if (!file)
        return;
    // Lines of at most 79 characters; the rest of a longer one counts as
    // the next line. Each value is kept as soon as its line is read.
    double* const targets[] = {&xResolution_, &xRotation_, &yRotation_,
                               &yResolution_, &xOrigin_,   &yOrigin_};
    char line[80];
    for (int i = 0; i < 6 && std::fgets(line, sizeof line, file); ++i) {
        const double value = leadingNumber(line);
        *targets[i] = i == 3 ? std::fabs(value) : value;
        if (i == 5)
            hasGeoreference_ = true;
    }
    std::fclose(file);
}

} // namespace Quillmark
