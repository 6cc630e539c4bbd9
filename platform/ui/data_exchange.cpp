/*
 * Moves field values between a host's controls and variables in one DataExchange pass. Each
 * exchange function does nothing once the pass has failed; when saving it reads the control,
 * validates, and either stores the value or calls fail, which marks the pass failed, shows a
 * message and focuses the control. Numbers are parsed and printed with from_chars and to_chars, so
 * the decimal point is '.' whatever the locale.
 */
#include "data_exchange.h"

#include "combo_box.h"
#include "control_host.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "string_table.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace pw::ui {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

template <class Number> std::optional<Number> parseNumber(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts a leading '-' but not '+', so a plus sign is dropped first.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be a number: "12abc", an empty text and a value beyond the
    // type's range all fail.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars also reads "inf" and "nan", which are refused here.
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    return value;
}

std::string formatInt(int value) {
    // The longest int text, such as -2147483648 for a 32-bit int, is 11 characters.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

struct Range {
    double minimum;
    double maximum;
};

// Shows a number in a control, or reads it back; a value that does not
// parse or lies outside the range fails the exchange and is not stored.
template <class Number>
void exchangeNumber(DataExchange& dx, int id, Number& value, const std::optional<Range>& range,
                    int parseMessage, int rangeMessage, std::string (*format)(Number)) {
    if (!dx.active()) {
        return;
    }
    if (!dx.saving()) {
        dx.host().setItemText(id, toQString(format(value)));
        return;
    }
    const auto parsed = parseNumber<Number>(toUtf8(dx.host().itemText(id)));
    if (!parsed) {
        dx.fail(id, parseMessage);
        return;
    }
    // Bounds are compared as doubles; with range 1 to 10 and text "12", the message gets "1" and
    // "10" and value keeps its old content.
    if (range && (*parsed < range->minimum || *parsed > range->maximum)) {
        dx.fail(id, rangeMessage, format(static_cast<Number>(range->minimum)),
                format(static_cast<Number>(range->maximum)));
        return;
    }
    value = *parsed;
}

} // namespace

std::string formatDouble(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

std::optional<double> parseDouble(std::string_view text) {
    return parseNumber<double>(text);
}

void DataExchange::fail(int controlId, int messageId, const std::string& first,
                        const std::string& second) {
    // Set before the message shows, so every later exchange in the pass does nothing.
    failed_ = true;
    messages_.ask(&host_.hostWidget(), messageId, {first, second});
    if (QWidget* control = host_.item(controlId)) {
        control->setFocus();
    }
}

void exchangeText(DataExchange& dx, int id, std::string& value) {
    if (!dx.active()) {
        return;
    }
    // A drop-down that cannot be edited exchanges by item: saving takes the selected text, empty
    // with no selection; showing selects the first item equal to value ignoring case, searching
    // from index 0, or clears the selection when none matches.
    if (auto* combo = dx.host().itemAs<ComboBox>(id); combo && !combo->isEditable()) {
        if (dx.saving()) {
            value = toUtf8(combo->currentText());
        } else {
            combo->setCurSel(combo->findStringExact(-1, toQString(value)));
        }
        return;
    }
    if (dx.saving()) {
        value = toUtf8(dx.host().itemText(id));
    } else {
        dx.host().setItemText(id, toQString(value));
    }
}

void exchangeInt(DataExchange& dx, int id, int& value) {
    exchangeNumber<int>(dx, id, value, std::nullopt, kParseIntString, kIntRangeString, formatInt);
}

void exchangeInt(DataExchange& dx, int id, int& value, int minimum, int maximum) {
    exchangeNumber<int>(dx, id, value, Range{double(minimum), double(maximum)}, kParseIntString,
                        kIntRangeString, formatInt);
}

void exchangeDouble(DataExchange& dx, int id, double& value) {
    exchangeNumber<double>(dx, id, value, std::nullopt, kParseRealString, kRealRangeString,
                           formatDouble);
}

void exchangeDouble(DataExchange& dx, int id, double& value, double minimum, double maximum) {
    exchangeNumber<double>(dx, id, value, Range{minimum, maximum}, kParseRealString,
                           kRealRangeString, formatDouble);
}

void exchangeRadio(DataExchange& dx, int firstId, int& value) {
    QButtonGroup* group = dx.active() ? radioGroupOf(dx.host(), firstId) : nullptr;
    if (!group) {
        return;
    }
    if (dx.saving()) {
        // checkedId is the position of the checked radio, or -1 when none is checked.
        value = group->checkedId();
        return;
    }
    QAbstractButton* target = group->button(value);
    if (target) {
        target->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted for the call; a value with no radio, such as -1, or 5 with 3 radios, leaves all
        // unchecked.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

void exchangeComboIndex(DataExchange& dx, int id, int& value) {
    auto* combo = dx.active() ? dx.host().itemAs<ComboBox>(id) : nullptr;
    if (!combo) {
        return;
    }
    if (dx.saving()) {
        value = combo->getCurSel();
    } else {
        // An index out of range clears the selection.
        combo->setCurSel(value);
    }
}

} // namespace pw::ui
