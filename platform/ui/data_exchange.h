#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pw::ui {

class ControlHost;
class MessageBoxes;

// One pass of moving field values to the controls (show) or back from them
// (save, with validation). The first value that fails validation shows its
// message, takes the focus and ends the pass without being stored: later
// exchanges do nothing.
class DataExchange {
public:
    DataExchange(ControlHost& host, bool saveAndValidate, MessageBoxes& messages)
        : host_(host), saving_(saveAndValidate), messages_(messages) {}

    bool saving() const { return saving_; }
    bool failed() const { return failed_; }
    bool active() const { return !failed_; }
    ControlHost& host() const { return host_; }
    // Shows message id with args in a box owned by the host, focuses control.
    void fail(int controlId, int messageId, const std::string& first = {},
              const std::string& second = {});

private:
    ControlHost& host_;
    bool saving_;
    MessageBoxes& messages_;
    bool failed_ = false;
};

// Text of an edit, label, button or multi-line edit; for a combobox the
// selected item's text (showing selects the item with that text).
void exchangeText(DataExchange& dx, int id, std::string& value);
void exchangeInt(DataExchange& dx, int id, int& value);
void exchangeInt(DataExchange& dx, int id, int& value, int minimum, int maximum);
// Shown with 15 significant digits ("%.*g"), read locale-free.
void exchangeDouble(DataExchange& dx, int id, double& value);
void exchangeDouble(DataExchange& dx, int id, double& value, double minimum, double maximum);
// Index of the checked radio of the group starting at firstId, -1 for none.
void exchangeRadio(DataExchange& dx, int firstId, int& value);
// Selected index of a combobox, -1 for none.
void exchangeComboIndex(DataExchange& dx, int id, int& value);

// "%.*g" with 15 digits, independent of the locale.
std::string formatDouble(double value);
// A number as exchangeDouble reads it: blanks around it, an optional sign,
// '.' as the decimal point whatever the locale, nothing else; finite.
std::optional<double> parseDouble(std::string_view text);

} // namespace pw::ui
