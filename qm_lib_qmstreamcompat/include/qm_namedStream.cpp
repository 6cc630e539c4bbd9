/*
 * Keeps the name and mode of the last successful open so that duplicate and reopen can repeat it.
 * Both use an explicit mode when one is given. Otherwise they reuse the stored mode through
 * modeForSecondOpen, so a stream opened with "w" comes back as "r+" instead of truncating.
 * duplicate builds its copy through the subclass's createEmpty and carries the byte order across;
 * reopen reuses the same object.
 */
#include "qm_namedStream.h"

#include "qm_fileDescriptor.h"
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

// The result is null only when no mode is given and the stream was opened with a null mode; open
// then receives a null mode.
std::optional<std::string> NamedStream::secondOpenMode(const char* mode) const {
    if (mode)
        return mode;
    if (mode_)
        return modeForSecondOpen(*mode_);
    return std::nullopt;
}

Stream* NamedStream::duplicate(const char* mode, const void* parameters) {
    if (!hasBeenOpened())
        return nullptr;
    std::unique_ptr<NamedStream> copy(createEmpty());
    const std::optional<std::string> useMode = secondOpenMode(mode);
    if (!copy->open(name_ ? name_->c_str() : nullptr, useMode ? useMode->c_str() : nullptr,
                    parameters))
        return nullptr;
    copy->setBigEndian(isBigEndian());
    return copy.release();
}

bool NamedStream::reopen(const char* mode, const void* parameters) {
    if (!hasBeenOpened())
        return false;
    // Copies: open() replaces the name and mode.
    const std::optional<std::string> name = name_;
    const std::optional<std::string> useMode = secondOpenMode(mode);
    return close() &&
           open(name ? name->c_str() : nullptr, useMode ? useMode->c_str() : nullptr, parameters);
}

void NamedStream::setNameAndMode(const char* name, const char* mode) {
    name_ = name ? std::optional<std::string>(name) : std::nullopt;
    mode_ = mode ? std::optional<std::string>(mode) : std::nullopt;
}

} // namespace Quillmark
