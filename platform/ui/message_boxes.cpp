/*
 * Builds a MessageRequest from a string id, its filled arguments and the button settings, and
 * hands it to the virtual show, which decides how it appears.
 */
#include "message_boxes.h"

#include "text_fill.h"

namespace pw::ui {

Answer MessageBoxes::ask(QWidget* owner, int id, std::initializer_list<std::string_view> args,
                         Buttons buttons, Icon icon, DefaultButton defaultButton) {
    MessageRequest request;
    request.owner = owner;
    request.stringId = id;
    request.text = formatString(id, args);
    request.buttons = buttons;
    request.icon = icon;
    request.defaultButton = defaultButton;
    return show(request);
}

} // namespace pw::ui
