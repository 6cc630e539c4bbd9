/*
 * Pushes the wait override cursor on construction and pops it on destruction, only when shown_
 * records that the push happened.
 */
#include "wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace pw::ui {

WaitCursor::WaitCursor() : shown_(QGuiApplication::instance() != nullptr) {
    if (shown_) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

WaitCursor::~WaitCursor() {
    if (shown_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace pw::ui
