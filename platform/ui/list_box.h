#pragma once

#include <QListWidget>

#include <vector>

namespace pw::ui {

// A list with the system's list box operations. Changes the program makes
// (adding, deleting, selecting, moving the caret) fire no selectionChanged;
// only the user's do. A right click never changes the selection.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    ListBox(QWidget* parent, bool extendedSelection);

    // Appends through insertString.
    int addString(const QString& text);
    // index -1 appends. Gives the index, or -1 when the index is out of range.
    virtual int insertString(int index, const QString& text);
    // Gives the number of rows left, or -1 when the index is out of range.
    virtual int deleteString(int index);
    virtual void resetContent();

    int getCount() const { return count(); }
    QString getText(int index) const;
    quintptr itemValue(int index) const;
    void setItemValue(int index, quintptr value);

    bool getSel(int index) const;
    // index -1 applies to every row. Gives -1 when the index is out of range.
    int setSel(int index, bool select);
    int getSelCount() const;
    std::vector<int> getSelItems() const; // ascending
    // The row with the focus rectangle; moving it leaves the selection alone.
    int getCaretIndex() const { return currentRow(); }
    int setCaretIndex(int index);
    int getCurSel() const { return currentRow(); }

    // The width the list scrolls across: the rows are laid out this wide
    // (or the view's width, when that is more).
    int horizontalExtent() const { return horizontalExtent_; }
    void setHorizontalExtent(int pixels);

signals:
    void selectionChanged();
    void doubleClicked();

protected:
    // Right button pressed at a point of the list's client area.
    virtual void rightButtonDown(const QPoint& /*position*/) {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class ProgramChange;
    void layOutAtExtent();
    int programChanges_ = 0;
    int horizontalExtent_ = 0;
};

} // namespace pw::ui
