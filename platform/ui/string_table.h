#pragma once

#include <string_view>

namespace pw::ui {

// The program's string table. Ids below 30000 are the message and label
// texts; 30000 + n is the caption of dialog template n; 61700 and up are the
// framework's own texts (data exchange, help). Texts are UTF-8.
std::string_view loadString(int id);

// Ids used by the UI layer itself.
inline constexpr int kProductNameString = 102;
inline constexpr int kParseIntString = 61700;
inline constexpr int kParseRealString = 61701;
inline constexpr int kIntRangeString = 61702;
inline constexpr int kRealRangeString = 61703;
inline constexpr int kHelpMissingString = 61710;

// Caption string of dialog template n.
constexpr int dialogCaptionString(int templateId) {
    return 30000 + templateId;
}

} // namespace pw::ui
