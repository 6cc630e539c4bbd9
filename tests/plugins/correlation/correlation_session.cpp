/*
 * Wraps one plug-in descriptor and the file stream of its image so tests can drive it by attribute
 * id. Every query goes through get or set, which pass a slot built by correlationSlot from the
 * caller's pointer. sources, listThenRead and entryNames are built on get. preparedSession builds
 * a session and then sets the format (when given) and then the path, in that order, with each step
 * checked by a gtest expectation.
 */
#include "correlation_session.h"

#include <gtest/gtest.h>

CorrelationSession::CorrelationSession(PxFileAnalyzer& analyzer, const std::string& imagePath,
                                       int mode)
    : stream_(imagePath) {
    // Mode 1 asks the analyzer for a writer and any other mode asks for a reader. Both use
    // stream_, which is declared before reader_ and so is built first.
    reader_.reset(mode == 1 ? analyzer.createWriter(&stream_) : analyzer.createReader(&stream_));
    // The session counts as opened only when a descriptor was created and its open(mode) answered
    // 1.
    opened_ = reader_ && reader_->open(mode) == 1;
}

int CorrelationSession::get(int id, const void* pointer) {
    PxAttributeValue slot = correlationSlot(pointer);
    return reader_->getAttribute(id, &slot);
}

int CorrelationSession::set(int id, const void* pointer) {
    const PxAttributeValue slot = correlationSlot(pointer);
    return reader_->setAttribute(id, &slot);
}

CorrelationNameList CorrelationSession::sources() {
    PxAttributeValue slot{};
    // A refusal (any answer but 1) or a null list pointer both give an empty list.
    if (reader_->getAttribute(CorrelationSourceList, &slot) != 1 || !slot.pointer)
        return {};
    // The result is a copy of the list the plug-in holds, so it does not depend on the slot.
    return *static_cast<const CorrelationNameList*>(slot.pointer);
}

int CorrelationSession::listThenRead(CorrelationRecord& record, bool* listedAlone) {
    // This is true only for a list of exactly one name equal to the record's source. For example,
    // {"World File", "ECW Format"} with the source "ECW Format" gives false.
    const bool alone = sources() == CorrelationNameList{record.sourceName};
    if (listedAlone)
        *listedAlone = alone;
    return read(record);
}

CorrelationNameList CorrelationSession::entryNames(const std::string& source, int* result) {
    // The same list carries the source name in and the answer out. After a refusal it holds
    // whatever the plug-in left in it.
    CorrelationNameList list = {source};
    const int answer = get(CorrelationEntryNames, &list);
    if (result)
        *result = answer;
    return list;
}

std::unique_ptr<CorrelationSession>
preparedSession(PxFileAnalyzer& analyzer, const std::string& image, const char* format, int mode) {
    auto session = std::make_unique<CorrelationSession>(analyzer, image, mode);
    // These are EXPECT checks, not ASSERT, so a failed step is reported and the session is still
    // returned.
    EXPECT_TRUE(session->opened()) << image;
    if (format) {
        EXPECT_EQ(session->setFormat(format), 1) << format;
    }
    EXPECT_EQ(session->setPath(image), 1) << image;
    return session;
}

CorrelationRecord recordRequest(const std::string& source, uint32_t width, uint32_t height,
                                const std::string& entry) {
    CorrelationRecord record;
    record.sourceName = source;
    record.entryName = entry;
    record.width = width;
    record.height = height;
    return record;
}
