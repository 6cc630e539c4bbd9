#pragma once

#include <QComboBox>

namespace pw::ui {

// A drop-down list with the system's combobox operations. Selections made
// by the program fire no selectionChanged; only the user's choices do.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    ComboBox(QWidget* parent, bool sorted);

    bool isSorted() const { return sorted_; }
    // Index of the new item: at its sorted place (case-insensitive) or at the
    // end; goes through insertString.
    int addString(const QString& text);
    // index -1 appends. Gives the index, or -1 when the index is out of range.
    virtual int insertString(int index, const QString& text);
    // Gives the number of items left, or -1 when the index is out of range.
    virtual int deleteString(int index);
    virtual void resetContent();

    int getCount() const { return count(); }
    int getCurSel() const { return currentIndex(); }
    // Gives the index, or -1 (and no selection) when out of range.
    int setCurSel(int index);
    QString getLBText(int index) const { return itemText(index); }
    // First item from start + 1 on (wrapping) equal to text without regard to case, or -1.
    int findStringExact(int start, const QString& text) const;
    quintptr itemValue(int index) const;
    void setItemValue(int index, quintptr value);

    int horizontalExtent() const { return horizontalExtent_; }
    void setHorizontalExtent(int pixels);
    // Height of the items of the dropped list.
    int listItemHeight() const;
    void setListItemHeight(int pixels);
    int droppedWidth() const;

    // Dropping the list down and closing it up notify first and last.
    void showPopup() override;
    void hidePopup() override;

signals:
    void selectionChanged();
    void dropDown();
    void closeUp();

protected:
    // Notifications for the parent; a control that handles them itself overrides these.
    virtual void onDropDown() { emit dropDown(); }
    virtual void onCloseUp() { emit closeUp(); }

private:
    bool sorted_;
    int horizontalExtent_ = 0;
    int itemHeight_ = 0; // 0: the style's own height
    bool dropped_ = false;
};

} // namespace pw::ui
