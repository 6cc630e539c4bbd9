#pragma once

#include "mg3_image.h"
#include "qm_bufferedFileStream.h"
#include "qm_exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mg3test {

// The image over a memory stream holding the bytes, or the text of what its
// constructor threw.
struct OpenedImage {
    explicit OpenedImage(const std::vector<std::uint8_t>& bytes) {
        EXPECT_TRUE(stream.open(nullptr, "w+b", nullptr));
        EXPECT_TRUE(bytes.empty() || stream.write(bytes.data(), bytes.size()));
        EXPECT_TRUE(stream.seek(0, Quillmark::seekFromBeginning));
        try {
            image = std::make_unique<Quillmark::MG3Image>(stream);
        } catch (const Quillmark::Exception& e) {
            failure = e.text() ? e.text() : "(no text)";
        }
    }
    Quillmark::BufferedFileStream stream;
    std::unique_ptr<Quillmark::MG3Image> image;
    std::string failure;
};

} // namespace mg3test
