#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <map>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace pw::ui {

// A control's place in dialog units: horizontal units are a quarter of the
// font's average character width, vertical units an eighth of its height.
struct DluRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class ButtonKind { Push, Default };
enum class RadioKind { Normal, PushLike };
enum class RadioGroup { Continue, Start };

int controlId(const QWidget* control);
void setControlId(QWidget* control, int id);

// The controls of a dialog, page or panel: built in code at their places,
// found by numeric id among the widget's direct children, with clicks
// routed as commands by the clicked control's id at the time of the click.
class ControlHost {
public:
    explicit ControlHost(QWidget& widget);
    virtual ~ControlHost() = default;
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    QWidget& hostWidget() const { return widget_; }
    QRect toPixels(const DluRect& rect) const;
    QSize toPixels(int width, int height) const;

    QPushButton* addButton(int id, const QString& text, const DluRect& rect,
                           ButtonKind kind = ButtonKind::Push);
    // Radios of one group are added in order; the first starts the group.
    QAbstractButton* addRadio(int id, const QString& text, const DluRect& rect, RadioGroup group,
                              RadioKind kind = RadioKind::Normal);
    QAbstractButton* addCheckBox(int id, const QString& text, const DluRect& rect);
    QLineEdit* addEdit(int id, const DluRect& rect, bool readOnly = false);
    QPlainTextEdit* addMultiLineEdit(int id, const DluRect& rect, bool readOnly = true);
    QLabel* addLabel(int id, const QString& text, const DluRect& rect);
    QGroupBox* addGroupBox(int id, const QString& text, const DluRect& rect);
    QFrame* addEtchedFrame(int id, const DluRect& rect);
    QProgressBar* addProgressBar(int id, const DluRect& rect);
    // Places a control made by the caller (parented to the host widget).
    template <class Control> Control* place(Control* control, int id, const DluRect& rect) {
        placeWidget(control, id, rect);
        return control;
    }

    QWidget* item(int id) const;
    template <class Control> Control* itemAs(int id) const {
        return qobject_cast<Control*>(item(id));
    }
    QString itemText(int id) const;
    void setItemText(int id, const QString& text);
    void enableItem(int id, bool enable);
    void showItem(int id, bool show);

    // Handler of a click (or other command) with this id.
    void onCommand(int id, std::function<void()> handler);
    // The text of edit id changed, by the user or by the program.
    void onEditChange(int id, std::function<void()> handler);
    // The user changed the selection of combobox or list box id.
    void onSelectionChange(int id, std::function<void()> handler);
    // Runs the handler of id; ids without one go to unhandledCommand.
    void sendCommand(int id);

protected:
    virtual void unhandledCommand(int /*id*/) {}

private:
    void placeWidget(QWidget* control, int id, const DluRect& rect);

    QWidget& widget_;
    QButtonGroup* currentGroup_ = nullptr;
    std::map<int, std::function<void()>> handlers_;
};

// The radio buttons of the group that starts at firstId, in group order.
QButtonGroup* radioGroupOf(const ControlHost& host, int firstId);

} // namespace pw::ui
