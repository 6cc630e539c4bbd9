/*
 * Helpers for the structure tests. thrownBy runs an action and turns a library exception into a
 * Thrown record holding the class name, the text and, for IOException, its kind, so tests can
 * compare failures as plain values. OpenedImage builds an MG2Image over an in-memory stream of the
 * bytes and keeps either the image or what its constructor threw. readEveryBlock walks each
 * subband's records through an iterator over the whole subband, fetches every block's data between
 * prepareForDecode and finishDecode, and counts the blocks.
 */
#include "mg2_opened_image.h"

#include "qm_messageCatalogue.h"

namespace mg2struct {

using namespace Quillmark;

namespace {

std::string textOf(const Exception& e) {
    // A null text becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    return e.text() ? e.text() : "";
}

} // namespace

std::optional<Thrown> thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const UnsupportedVersionException& e) {
        return Thrown{"UnsupportedVersionException", textOf(e)};
    } catch (const DataFormatException& e) {
        return Thrown{"DataFormatException", textOf(e)};
    } catch (const IOException& e) {
        return Thrown{"IOException", textOf(e), e.kind()};
    } catch (const GeometryException& e) {
        return Thrown{"GeometryException", textOf(e)};
    } catch (const InvalidArgumentException& e) {
        return Thrown{"InvalidArgumentException", textOf(e)};
    } catch (const Exception& e) {
        return Thrown{"Exception", textOf(e)};
    }
    return std::nullopt;
}

// stream is declared before image, so it is constructed first and destroyed after it, and the
// image can read from it for its whole life.
OpenedImage::OpenedImage(const Bytes& bytes, std::int32_t memoryModel) : stream(bytes) {
    thrown = thrownBy([&] { image = std::make_unique<MG2Image>(stream, memoryModel); });
}

SupportRectangle wholeSubband(const MG2LevelStructure& levels, std::int32_t subband) {
    const Dimensions& size = levels.subbandHeader(subband).size();
    // Corners are inclusive: a 10x8 subband gives (0,0,0) to (9,7,0).
    return SupportRectangle(SupportPoint{0, 0, 0},
                            SupportPoint{size.width() - 1, size.height() - 1, 0});
}

std::size_t readEveryBlock(MG2LevelStructure& levels) {
    std::size_t blocks = 0;
    levels.prepareForDecode();
    for (std::int32_t s = 0; s < levels.subbandCount(); ++s) {
        CountedPointer<MG2RecordIterator> records =
            levels.createRecordIterator(s, wholeSubband(levels, s));
        while (const MG2RecordTables* tables = records->next())
            for (std::int32_t b = 0; b < tables->bandCount(); ++b) {
                const MG2BandTable& table = tables->band(b);
                for (std::int32_t k = 0; k < table.blockCount(); ++k) {
                    levels.blockData(table, k);
                    ++blocks;
                }
            }
    }
    levels.finishDecode();
    return blocks;
}

std::string messageText(std::uint32_t code) {
    const char* text = lookupMessage(code);
    return text ? text : "";
}

} // namespace mg2struct
