/*
 * Implements the library's exceptions, each building its text from catalogue messages at
 * construction. Every Exception owns a heap copy of its text made by copyText, so copying or
 * assigning an exception copies the text rather than sharing it. A null text stays null.
 * IOException texts combine the catalogue text of the failure's kind with either the general I/O
 * message or a caller's detail.
 */
#include "qm_exception.h"

#include "qm_messageCatalogue.h"

#include <cstring>

namespace Quillmark {

namespace {

std::unique_ptr<char[]> copyText(const char* text) {
    if (!text)
        return nullptr;
    // The size counts the terminating zero, so the copy is a complete string.
    const size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    return copy;
}

} // namespace

Exception::Exception(const char* text) : text_(copyText(text)) {}

Exception::Exception(const Exception& other) : text_(copyText(other.text())) {}

Exception& Exception::operator=(const Exception& other) {
    if (this != &other)
        setText(other.text());
    return *this;
}

Exception::~Exception() = default;

void Exception::setText(const char* text) {
    text_ = copyText(text);
}

NullPointerException::NullPointerException() : Exception(lookupMessage(Message::nullPointer)) {}

Interrupt::Interrupt() : Exception(lookupMessage(Message::interrupted)) {}

InvalidArgumentException::InvalidArgumentException(const char* detail)
    : Exception(formatMessage(Message::invalidArgumentDetail, detail ? detail : "").c_str()) {}

UnimplementedException::UnimplementedException()
    : Exception(lookupMessage(Message::unimplementedMethod)) {}

UnimplementedException::UnimplementedException(const char* sourceFile, int line)
    : Exception(formatMessage(Message::unimplementedMethodAt, sourceFile ? sourceFile : "", line)
                    .c_str()) {}

IOException::IOException() : Exception(lookupMessage(Message::ioProblem)) {}

IOException::IOException(int32_t kind)
    : Exception(joinMessageTexts({lookupMessage(Message::ioProblem), kindText(kind)}).c_str()),
      kind_(kind) {}

IOException::IOException(const char* detail, int32_t kind)
    : Exception(joinMessageTexts({kindText(kind), detail}).c_str()), kind_(kind) {}

const char* IOException::kindText(int32_t kind) {
    switch (kind) {
    case kindRead:
        return lookupMessage(Message::cannotReadFile);
    case kindWrite:
        return lookupMessage(Message::cannotWriteFile);
    case kindOpen:
        return lookupMessage(Message::cannotOpenFile);
    case kindClose:
        return lookupMessage(Message::cannotCloseFile);
    case kindFind:
        return lookupMessage(Message::cannotFindFile);
    default:
        return "";
    }
}

DataFormatException::DataFormatException() : Exception(lookupMessage(Message::invalidDataFormat)) {}

DataFormatException::DataFormatException(const char* detail)
    : Exception(joinMessageTexts({lookupMessage(Message::invalidDataFormat), detail}).c_str()) {}

UnsupportedVersionException::UnsupportedVersionException(const char* detail) {
    // The base DataFormatException constructor has already set the invalid-data-format text;
    // setText replaces it, so the text holds only the unsupported-version message and the detail.
    setText(joinMessageTexts({lookupMessage(Message::unsupportedVersion), detail}).c_str());
}

GeometryException::GeometryException(const char* text) : Exception(text) {}

} // namespace Quillmark
