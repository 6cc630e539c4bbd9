/*
 * Shows a MessageRequest as a modal QMessageBox captioned with the string table's product name.
 * The request's button set becomes a list of standard buttons, its default index picks one of
 * them, and the pressed button is mapped back to an Answer.
 */
#include "qt_message_boxes.h"

#include "qt_text.h"
#include "string_table.h"

#include <QMessageBox>

#include <vector>

namespace pw::ui {
namespace {

// The list order gives each default index its meaning, since show() indexes this list with
// request.defaultButton.
std::vector<QMessageBox::StandardButton> buttonsOf(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return {QMessageBox::Ok};
    case Buttons::OkCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case Buttons::YesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case Buttons::YesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    }
    // Reached only for a value outside the enumerators.
    return {QMessageBox::Ok};
}

// Any other result, Ok included, answers Ok.
Answer answerOf(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::Ok;
    }
}

} // namespace

// An id missing from the table gives an empty QString, because loadString answers an empty view.
QString qtString(int id) {
    return toQString(loadString(id));
}

Answer QtMessageBoxes::show(const MessageRequest& request) {
    QMessageBox box(request.icon == Icon::Information ? QMessageBox::Information
                                                      : QMessageBox::Warning,
                    qtString(kProductNameString), QString(), QMessageBox::NoButton, request.owner);
    // Paths show whole: lines break at blanks only. Plain text, whatever
    // a name holds.
    box.setTextFormat(Qt::PlainText);
    box.setText(breakOnlyAtBlanks(toQString(request.text)));
    const auto buttons = buttonsOf(request.buttons);
    for (auto button : buttons) {
        box.addButton(button);
    }
    const size_t defaultIndex = static_cast<size_t>(request.defaultButton);
    // An index past the list falls back to the first button, e.g. index 2 with OkCancel picks Ok.
    box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
    // With a lone Ok, Escape or closing the box also answers Ok.
    if (request.buttons == Buttons::Ok) {
        box.setEscapeButton(QMessageBox::Ok);
    }
    return answerOf(box.exec());
}

} // namespace pw::ui
