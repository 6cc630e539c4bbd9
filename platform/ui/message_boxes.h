#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

class QWidget;

namespace pw::ui {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { Warning, Information };
// Index of the default button within the set, the first one unless asked.
enum class DefaultButton { First, Second, Third };
// Values as the system's message box answers them.
enum class Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageRequest {
    QWidget* owner = nullptr; // null: no owner window
    int stringId = 0;         // the text's string table id, 0 for none
    std::string text;         // the text with its placeholders filled
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::Warning;
    DefaultButton defaultButton = DefaultButton::First;
};

// Message boxes captioned with the product name (string 102). The program
// shows them through this interface; tests answer them from a script.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual Answer show(const MessageRequest& request) = 0;

    // String `id` with "%1"... filled from args.
    Answer ask(QWidget* owner, int id, std::initializer_list<std::string_view> args,
               Buttons buttons = Buttons::Ok, Icon icon = Icon::Warning,
               DefaultButton defaultButton = DefaultButton::First);
    Answer ask(QWidget* owner, int id, Buttons buttons = Buttons::Ok, Icon icon = Icon::Warning,
               DefaultButton defaultButton = DefaultButton::First) {
        return ask(owner, id, {}, buttons, icon, defaultButton);
    }
};

} // namespace pw::ui
