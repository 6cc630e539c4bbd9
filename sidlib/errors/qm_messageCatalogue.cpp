/*
 * Looks up catalogue texts by message code and builds composite texts from them, either joined or
 * used as printf formats.
 */
#include "qm_messageCatalogue.h"

#include "qm_messageTexts.h"

#include <cstdarg>
#include <cstdio>

namespace Quillmark {

const char* lookupMessage(MessageCode code) {
    // Example: Message::cannotReadStream, 0x4000007, gives group 4 and slot 7.
    const auto texts = messageGroup((code >> 24) & 0xF);
    const uint32_t slot = code & 0xFFFF;
    return slot < texts.size() ? texts[slot] : nullptr;
}

std::string joinMessageTexts(std::initializer_list<const char*> texts) {
    std::string joined;
    bool first = true;
    for (const char* text : texts) {
        if (!first)
            joined += ' ';
        first = false;
        if (text)
            joined += text;
    }
    return joined;
}

std::string formatMessage(MessageCode code, ...) {
    const char* format = lookupMessage(code);
    if (!format)
        return {};
    char buffer[1000];
    va_list arguments;
    va_start(arguments, code);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // vsnprintf terminates the buffer even when it cuts the text, so buffer is a valid string; a
    // negative length, an output error, gives an empty string.
    return length < 0 ? std::string() : std::string(buffer);
}

} // namespace Quillmark
