/*
 * Checks the exception classes: their texts come from the message catalogue, are joined and filled
 * with details, and are cut to a fixed length. Copies must own their text, null texts must stay
 * null, and every class must be catchable as Exception. UnsupportedVersionException must also be
 * caught as a DataFormatException. One table compares each constructor's text with the exact
 * expected string.
 */
#include "qm_exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quillmark {
namespace {

// The general I/O text, which begins each IOException text that has no detail.
const std::string ioProblem = "[4][2210]An I/O problem has occurred.";

// One case: a label for failure messages, the text produced and the text expected.
struct ExpectedText {
    const char* what;
    std::string text;
    std::string expected;
};

TEST(Exception, CompositeTextsAreBuiltFromTheCatalogue) {
    const ExpectedText cases[] = {
        {"null pointer", NullPointerException().text(), "[4][2004]Null pointer exception"},
        {"interrupt", Interrupt().text(), "[4][2006]Program interrupt encountered"},
        {"invalid argument", InvalidArgumentException("width").text(),
         "[4][2334]Invalid argument passed to function: width."},
        {"unimplemented", UnimplementedException().text(), "[4][2200]Unimplemented method."},
        {"unimplemented at", UnimplementedException("qm_stream.cpp", 42).text(),
         "[4][2202]Unimplemented method - file:qm_stream.cpp line:42."},
        {"io", IOException().text(), ioProblem},
        {"io kind 0", IOException(IOException::kindNone).text(), ioProblem + " "},
        {"io kind 1", IOException(IOException::kindRead).text(),
         ioProblem + " [4][4001]Cannot read file."},
        {"io kind 2", IOException(IOException::kindWrite).text(),
         ioProblem + " [4][4002]Cannot write file."},
        {"io kind 3", IOException(IOException::kindOpen).text(),
         ioProblem + " [4][4003]Cannot open file."},
        {"io kind 4", IOException(IOException::kindClose).text(),
         ioProblem + " [4][4005]Cannot close file."},
        {"io kind 5", IOException(IOException::kindFind).text(),
         ioProblem + " [4][4006]Cannot find file."},
        {"io unknown kind", IOException(9).text(), ioProblem + " "},
        {"io detail", IOException("x", IOException::kindClose).text(),
         "[4][4005]Cannot close file. x"},
        {"data format", DataFormatException().text(), "[4][2205]Invalid data format."},
        {"data format detail", DataFormatException("bad tag").text(),
         "[4][2205]Invalid data format. bad tag"},
        {"unsupported version", UnsupportedVersionException("9.9").text(),
         "[4][2207]Unsupported version. 9.9"},
        {"geometry", GeometryException("as given").text(), "as given"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(Exception, NullTextsGiveNoText) {
    EXPECT_EQ(Exception().text(), nullptr);
    EXPECT_EQ(Exception(nullptr).text(), nullptr);
    EXPECT_EQ(GeometryException(nullptr).text(), nullptr);
    Exception e("first");
    // Setting a null text clears the text; setting a new one afterwards works.
    e.setText(nullptr);
    EXPECT_EQ(e.text(), nullptr);
    e.setText("second");
    EXPECT_STREQ(e.text(), "second");
    // A null detail is taken as empty rather than handed to printf.
    EXPECT_STREQ(InvalidArgumentException(nullptr).text(),
                 "[4][2334]Invalid argument passed to function: .");
}

TEST(Exception, LongFormattedTextsAreCutToTheBuffer) {
    const std::string detail(1500, 'd');
    // Both formatted texts are cut to 999 characters, though the detail alone is 1500.
    EXPECT_EQ(std::string(InvalidArgumentException(detail.c_str()).text()).size(), 999u);
    EXPECT_EQ(std::string(UnimplementedException(detail.c_str(), 7).text()).size(), 999u);
}

TEST(Exception, CopiesOwnTheirText) {
    auto first = std::make_unique<IOException>("detail", IOException::kindWrite);
    const IOException copy(*first);
    const char* firstText = first->text();
    // The original is destroyed before the copy is read, so the copy cannot rely on the original's
    // buffer.
    first.reset();
    EXPECT_STREQ(copy.text(), "[4][4002]Cannot write file. detail");
    // The copy's text sits at a different address from the original's.
    EXPECT_NE(copy.text(), firstText);
    EXPECT_EQ(copy.kind(), IOException::kindWrite);

    Exception assigned("old");
    {
        const Exception source("new");
        assigned = source;
    }
    EXPECT_STREQ(assigned.text(), "new");
    // Self-assignment keeps the text.
    assigned = assigned;
    EXPECT_STREQ(assigned.text(), "new");
}

TEST(Exception, UnsupportedVersionIsADataFormatException) {
    try {
        throw UnsupportedVersionException("9.9");
    } catch (const DataFormatException& e) {
        EXPECT_STREQ(e.text(), "[4][2207]Unsupported version. 9.9");
        // Returning here skips the FAIL below, which is reached only if no DataFormatException was
        // caught.
        return;
    }
    FAIL() << "not caught as DataFormatException";
}

TEST(Exception, EveryClassIsCaughtAsException) {
    // Returns true only when the throw is caught as Exception with a non-null text; any other
    // exception escapes and fails the test.
    const auto caughtAsBase = [](auto thrower) {
        try {
            thrower();
        } catch (const Exception& e) {
            return e.text() != nullptr;
        }
        return false;
    };
    EXPECT_TRUE(caughtAsBase([] { throw NullPointerException(); }));
    EXPECT_TRUE(caughtAsBase([] { throw Interrupt(); }));
    EXPECT_TRUE(caughtAsBase([] { throw InvalidArgumentException("a"); }));
    EXPECT_TRUE(caughtAsBase([] { throw UnimplementedException(); }));
    EXPECT_TRUE(caughtAsBase([] { throw IOException(IOException::kindRead); }));
    EXPECT_TRUE(caughtAsBase([] { throw DataFormatException(); }));
    EXPECT_TRUE(caughtAsBase([] { throw GeometryException("g"); }));
}

} // namespace
} // namespace Quillmark
