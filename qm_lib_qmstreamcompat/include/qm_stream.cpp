/*
 * Default behaviour for every Stream: no duplicating, seeking, 64-bit offsets or reopening, and
 * "unknown" as name and protocol. A subclass overrides what it supports. The seek and tell
 * defaults return false while the matching capability answer is false. They throw
 * UnimplementedException once a subclass claims the capability without overriding them.
 */
#include "qm_stream.h"

#include "qm_exception.h"

namespace Quillmark {

Stream::~Stream() = default;

bool Stream::capability() const {
    return isDuplicable();
}

bool Stream::isDuplicable() const {
    return false;
}

const void* Stream::openParameters() const {
    return nullptr;
}

const char* Stream::streamName() const {
    return "unknown";
}

const char* Stream::streamMode() const {
    return "";
}

const char* Stream::protocol() const {
    return "unknown";
}

bool Stream::flush() {
    return true;
}

bool Stream::isSeekable() const {
    return false;
}

bool Stream::seek(int32_t, int32_t) {
    if (!isSeekable())
        return false;
    // Reached only when isSeekable was overridden to answer true but seek was not.
    throw UnimplementedException("qm_stream.cpp", __LINE__);
}

bool Stream::tell(int32_t&) {
    if (!isSeekable())
        return false;
    throw UnimplementedException("qm_stream.cpp", __LINE__);
}

bool Stream::has64BitOffsets() const {
    return false;
}

bool Stream::seek64(int64_t, int32_t) {
    if (!has64BitOffsets())
        return false;
    throw UnimplementedException("qm_stream.cpp", __LINE__);
}

bool Stream::tell64(int64_t&) {
    if (!has64BitOffsets())
        return false;
    throw UnimplementedException("qm_stream.cpp", __LINE__);
}

Stream* Stream::duplicate(const char*, const void*) {
    return nullptr;
}

bool Stream::reopen(const char*, const void*) {
    return false;
}

bool Stream::reopenIfOpen(const char* mode, const void* parameters) {
    // opened_ is checked first, so reopen is never called on a stream that was never opened.
    return opened_ && reopen(mode, parameters);
}

} // namespace Quillmark
