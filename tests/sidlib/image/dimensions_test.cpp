/*
 * Tests Dimensions, a non-negative width and height pair, and its binary write and read under a
 * byte order code.
 */
#include "qm_dimensions.h"
#include "qm_exception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace Quillmark {
namespace {

const std::string negativeDimensions =
    "[4][2361]Error constructing an object: Cannot have negative dimensions.";

// Either negative side throws GeometryException with the fixed construction text.
TEST(Dimensions, NegativeSizesAreRefused) {
    EXPECT_EQ(Dimensions(0, 0), Dimensions());
    EXPECT_EQ(Dimensions(7, 9).width(), 7);
    EXPECT_EQ(Dimensions(7, 9).height(), 9);
    for (const auto& [width, height] : {std::pair{-1, 5}, std::pair{5, -1}}) {
        try {
            Dimensions(width, height);
            ADD_FAILURE() << width << "x" << height;
        } catch (const GeometryException& e) {
            EXPECT_EQ(e.text(), negativeDimensions);
        }
    }
}

TEST(Dimensions, SerialisesWidthThenHeightInTheByteOrder) {
    const struct {
        int32_t order;
        std::string bytes;
    } cases[] = {
        {1, std::string("\x00\x00\x01\x02\x00\x00\x00\x03", 8)},
        {2, std::string("\x02\x01\x00\x00\x03\x00\x00\x00", 8)},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // Each order writes width then height as four bytes each, and reading those bytes back
        // must give 258 by 3.
        Dimensions(258, 3).write(out, c.order);
        EXPECT_EQ(out.str(), c.bytes) << c.order;
        std::istringstream in(c.bytes);
        Dimensions read;
        read.read(in, c.order);
        EXPECT_EQ(read, Dimensions(258, 3)) << c.order;
    }
}

TEST(Dimensions, DamagedStreamsLeaveTheValueUnchanged) {
    Dimensions value(4, 5);
    // A bad value and a stream that ends after five bytes throw different exceptions. value must
    // keep 4 by 5 after both, so a failing read must not leave a half-read value.
    std::istringstream negative(std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x01", 8));
    EXPECT_THROW(value.read(negative, 1), GeometryException);
    std::istringstream shortStream(std::string("\x00\x00\x00\x01\x00", 5));
    EXPECT_THROW(value.read(shortStream, 1), IOException);
    EXPECT_EQ(value, Dimensions(4, 5));
}

} // namespace
} // namespace Quillmark
