/*
 * Keeps one button of a QButtonGroup in the Tab chain. That is the checked button, or the first
 * while none is checked; it gets StrongFocus and the others ClickFocus. Each toggle places the
 * stop again.
 */
#include "radio_tab_stop.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace pw::ui {

void placeTabStop(QButtonGroup& group) {
    const QList<QAbstractButton*> buttons = group.buttons();
    QAbstractButton* stop = group.checkedButton();
    if (!stop && !buttons.isEmpty()) {
        stop = buttons.front();
    }
    for (QAbstractButton* button : buttons) {
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void keepTabStopOnChosenButton(QButtonGroup& group) {
    QObject::connect(&group, &QButtonGroup::buttonToggled, &group,
                     [&group] { placeTabStop(group); });
    placeTabStop(group);
}

} // namespace pw::ui
