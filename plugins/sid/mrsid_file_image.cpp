#include "mrsid_file_image.h"

#include <cmath>

namespace Quillmark {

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
    worldFile_ = readSdwWorldFile(fileSpecification_);
    // Each value is kept as soon as its line is read; the flag only with
    // the sixth.
    double* const targets[] = {&xResolution_, &xRotation_, &yRotation_,
                               &yResolution_, &xOrigin_,   &yOrigin_};
    for (int i = 0; i < worldFile_.count; ++i) {
        const double value = worldFile_.values[size_t(i)];
        *targets[i] = i == 3 ? std::fabs(value) : value;
    }
    if (worldFile_.count == 6)
        hasGeoreference_ = true;
}

} // namespace Quillmark
