/*
 * Lets Return and clicks on a window's buttons act through an open completion popup instead of
 * only closing it. A PassThrough object, owned by the completer, filters the popup's events: a
 * Return with no row chosen is resent to the completer's widget after the popup hides, and a left
 * press on one of the window's buttons outside the popup hides it and clicks the button.
 */
#include "completion_pass_through.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>

namespace pw::ui {
namespace {

class PassThrough : public QObject {
public:
    PassThrough(QCompleter& completer, QWidget& window)
        : QObject(&completer), completer_(completer), window_(window) {
        // Filters run newest first: this one before the completer's own.
        QAbstractItemView* list = completer.popup();
        // The press is the button's click from here, not replayed by the
        // platform as well.
        list->setAttribute(Qt::WA_NoMouseReplay);
        list->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        QAbstractItemView* list = completer_.popup();
        // Events of other objects, and of the popup while hidden, go on unchanged.
        if (watched != list || !list->isVisible()) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            return passReturn(*list, static_cast<QKeyEvent&>(*event));
        }
        if (event->type() == QEvent::MouseButtonPress) {
            return passPress(*list, static_cast<QMouseEvent&>(*event));
        }
        return false;
    }

private:
    bool passReturn(QAbstractItemView& list, const QKeyEvent& key) {
        const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        // A row chosen with the arrow keys keeps the completer's own Return handling, which takes
        // that row.
        if (!enter || list.currentIndex().isValid() || !completer_.widget()) {
            return false;
        }
        list.hide();
        // A fresh copy is sent to the edit, since returning true consumes the original here.
        QKeyEvent again(key.type(), key.key(), key.modifiers(), key.text());
        QCoreApplication::sendEvent(completer_.widget(), &again);
        return true;
    }

    bool passPress(QAbstractItemView& list, const QMouseEvent& press) {
        const QPoint at = press.globalPosition().toPoint();
        auto* button = qobject_cast<QAbstractButton*>(QApplication::widgetAt(at));
        // Only left presses on a button of this window, outside the list itself, are passed on;
        // presses inside the list still pick rows.
        if (!button || button->window() != &window_ || press.button() != Qt::LeftButton ||
            list.rect().contains(list.mapFromGlobal(at))) {
            return false;
        }
        list.hide();
        // The release that follows finds the button up: the press clicks.
        button->click();
        return true;
    }

    QCompleter& completer_;
    QWidget& window_;
};

} // namespace

void passWindowInputThrough(QCompleter& completer, QWidget& window) {
    // The filter is parented to the completer and is deleted with it.
    new PassThrough(completer, window);
}

} // namespace pw::ui
