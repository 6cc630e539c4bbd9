#pragma once

// Clicks, double clicks and keys on a file chooser's widgets, as a user
// gives them.
#include "file_chooser.h"

#include "qt_text.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace pw::ui::testing {

// The entry's name bytes, as the list keeps them.
inline std::string nameAt(const QModelIndex& index) {
    const QByteArray bytes = index.siblingAtColumn(0).data(Qt::UserRole).toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

inline QModelIndex indexOf(FileChooser& dialog, const std::string& name) {
    const QAbstractItemModel& model = *dialog.entryList()->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (nameAt(model.index(row, 0)) == name) {
            return model.index(row, 0);
        }
    }
    return {};
}

inline QPoint pointOn(FileChooser& dialog, const std::string& name) {
    const QModelIndex index = indexOf(dialog, name);
    EXPECT_TRUE(index.isValid()) << name << " not listed";
    return dialog.entryList()->visualRect(index).center();
}

inline void clickOn(FileChooser& dialog, const std::string& name, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(dialog.entryList()->viewport(), Qt::LeftButton, keys, pointOn(dialog, name));
}

inline void doubleClickOn(FileChooser& dialog, const std::string& name) {
    const QPoint at = pointOn(dialog, name);
    QTest::mouseClick(dialog.entryList()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dialog.entryList()->viewport(), Qt::LeftButton, {}, at);
}

// Into a listed folder by a click and Return, or by a double click.
inline void openFolder(FileChooser& dialog, const std::string& name, bool byReturn) {
    if (byReturn) {
        clickOn(dialog, name);
        QTest::keyClick(dialog.entryList(), Qt::Key_Return);
    } else {
        doubleClickOn(dialog, name);
    }
}

// One key per character; beyond ASCII a key gives its text only.
inline void typeKeys(QWidget* widget, const std::string& text) {
    for (const QChar c : toQString(text)) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Replaces the edit's text by keys.
inline void typeInto(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeKeys(edit, text);
}

// A click as the window system delivers it, through the widget's window: an
// open popup sees it first.
inline void clickThroughWindow(QWidget* widget) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(widget->window(), widget->rect().center()));
}

inline void pressReturn(QWidget* widget) {
    QTest::keyClick(widget, Qt::Key_Return);
}

} // namespace pw::ui::testing
