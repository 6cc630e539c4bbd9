#include "qm_namedStream.h"

#include "qm_messageCatalogue.h"

#include <memory>

namespace Quillmark {

namespace {

const char* textOrUnknown(const std::optional<std::string>& text) {
    return text ? text->c_str() : lookupMessage(Message::unknown);
}

} // namespace

const char* NamedStream::streamName() const {
    return textOrUnknown(name_);
}

const char* NamedStream::streamMode() const {
    return textOrUnknown(mode_);
}

Stream* NamedStream::duplicate(const char* mode, const void* parameters) {
    if (!hasBeenOpened())
        return nullptr;
    std::unique_ptr<NamedStream> copy(createEmpty());
    // Copies: open() of this stream's own name may replace them.
    const std::optional<std::string> name = name_;
    const std::optional<std::string> ownMode = mode_;
    const char* useMode = mode ? mode : (ownMode ? ownMode->c_str() : nullptr);
    if (!copy->open(name ? name->c_str() : nullptr, useMode, parameters))
        return nullptr;
    copy->setBigEndian(isBigEndian());
    return copy.release();
}

bool NamedStream::reopen(const char* mode, const void* parameters) {
    if (!hasBeenOpened())
        return false;
    const std::optional<std::string> name = name_;
    const std::optional<std::string> ownMode = mode_;
    const char* useMode = mode ? mode : (ownMode ? ownMode->c_str() : nullptr);
    return close() && open(name ? name->c_str() : nullptr, useMode, parameters);
}

void NamedStream::setNameAndMode(const char* name, const char* mode) {
    name_ = name ? std::optional<std::string>(name) : std::nullopt;
    mode_ = mode ? std::optional<std::string>(mode) : std::nullopt;
}

} // namespace Quillmark
