/*
 * Converts between byte strings and QString without loss. toQString decodes each valid UTF-8
 * sequence that validSequence finds and turns every other byte into the code unit 0xDC00 + byte.
 * toUtf8 re-encodes code points through appendUtf8 and turns those units back into their bytes.
 * breakOnlyAtBlanks works on the converted text alone.
 */
#include "qt_text.h"

namespace pw::ui {
namespace {

// Only bytes 0x80 to 0xFF can be invalid, so kept bytes become the lone low surrogates 0xDC80 to
// 0xDCFF.
constexpr char16_t kKeptByteBase = 0xDC00;
constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[at] and its code point;
// 0 when no valid sequence starts there (overlong forms, surrogates and
// values beyond U+10FFFF are not valid).
size_t validSequence(std::string_view text, size_t at, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    size_t length = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 are left out because they start only overlong two-byte forms. Leads above 0xF4
    // would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // The length is checked before any continuation byte is read, so a sequence cut off at the end
    // counts as invalid.
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, below the 0x800 minimum, and ED A0 80 decodes to the
    // surrogate 0xD800; both answer 0.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Writes the shortest form for values up to U+10FFFF.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

QString toQString(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const size_t length = validSequence(text, at, code);
        // Only the bad byte is kept, and scanning resumes at the next byte. "\xC3(" thus gives
        // U+DCC3 and then '('.
        if (length == 0) {
            out +=
                QChar(static_cast<char16_t>(kKeptByteBase + static_cast<unsigned char>(text[at])));
            ++at;
            continue;
        }
        // Code points beyond U+FFFF take a surrogate pair, e.g. U+1F600 becomes D83D DE00.
        if (code < 0x10000) {
            out += QChar(static_cast<char16_t>(code));
        } else {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        }
        at += length;
    }
    return out;
}

std::string toUtf8(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A whole pair is taken first. A lone unit in 0xDC80 to 0xDCFF goes back as its byte, and
        // any other lone surrogate becomes U+FFFD.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF) {
            out += static_cast<char>(unit - kKeptByteBase);
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

QString breakOnlyAtBlanks(const QString& plain) {
    // A word joiner forbids a line break where it stands; the layout would
    // otherwise break after a '/' or a '-'.
    constexpr QChar kWordJoiner(0x2060);
    QString text;
    text.reserve(plain.size() * 2);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        text += c;
        const bool last = i + 1 == plain.size();
        // No joiner goes between the halves of a surrogate pair, because that would split the
        // character. "a/b" becomes a, joiner, '/', joiner, b.
        if (!last && !c.isSpace() && !plain.at(i + 1).isSpace() &&
            !(c.isHighSurrogate() && plain.at(i + 1).isLowSurrogate())) {
            text += kWordJoiner;
        }
    }
    return text;
}

} // namespace pw::ui
