/*
 * Runs a code-built dialog that is its own host widget, with one-time initialisation and data
 * exchange. doModal and createModeless both pass through initialiseOnce, which sets the default
 * result to Cancel and calls onInitDialog, whose default shows the fields with updateData(false).
 * Enter, Escape, accept and reject turn into commands 1 or 2; closing the window goes to onClose.
 */
#include "dialog.h"

#include "data_exchange.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace pw::ui {

Dialog::Dialog(QWidget* parent, MessageBoxes& messages, int widthDlu, int heightDlu,
               const QString& caption)
    : QDialog(parent), ControlHost(static_cast<QWidget&>(*this)), messages_(messages) {
    setWindowTitle(caption);
    setFixedSize(toPixels(widthDlu, heightDlu));
}

int Dialog::doModal() {
    ended_ = false;
    initialiseOnce();
    // endDialog during onInitDialog sets ended_, and exec is skipped so the dialog never appears.
    if (ended_) {
        return result(); // ended during its initialisation
    }
    return exec();
}

void Dialog::createModeless() {
    initialiseOnce();
    show();
}

void Dialog::initialiseOnce() {
    if (initialised_) {
        return;
    }
    initialised_ = true;
    setResult(kIdCancel);
    onInitDialog();
}

void Dialog::endDialog(int result) {
    ended_ = true;
    done(result);
}

bool Dialog::updateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate, messages_);
    doDataExchange(dx);
    return !dx.failed();
}

void Dialog::repaintNow() {
    repaint();
}

bool Dialog::onInitDialog() {
    return updateData(false);
}

void Dialog::onOK() {
    // On failed validation the dialog stays open, with focus on the refused control.
    if (updateData(true)) {
        endDialog(kIdOk);
    }
}

void Dialog::onCancel() {
    endDialog(kIdCancel);
}

void Dialog::unhandledCommand(int id) {
    if (id == kIdOk) {
        onOK();
    } else if (id == kIdCancel) {
        onCancel();
    }
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
            focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        const auto buttons = findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        for (QPushButton* button : buttons) {
            // The first default push button among the direct children takes Enter; when it is
            // disabled, Enter does nothing.
            if (button->isDefault()) {
                if (button->isEnabled()) {
                    button->click();
                }
                return;
            }
        }
        sendCommand(kIdOk);
        return;
    }
    case Qt::Key_Escape:
        sendCommand(kIdCancel);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void Dialog::closeEvent(QCloseEvent* event) {
    // Qt does not close the window itself; onClose decides, by default through command 2.
    event->ignore();
    onClose();
}

} // namespace pw::ui
