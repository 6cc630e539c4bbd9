/*
 * Builds a host widget's controls in code and routes their clicks as numbered commands. Positions
 * are given in dialog units and turned into pixels from the host widget's font when a control is
 * placed; each control carries its id in a dynamic property, and lookups scan the host's direct
 * children for it. Click connections read the id at click time and go through sendCommand, which
 * runs the handler registered by onCommand under a RunningCommand, or else calls unhandledCommand.
 * Radio buttons join the group last started by addRadio, numbered from 0 in the order they are
 * added.
 */
#include "control_host.h"

#include "busy_work.h"
#include "combo_box.h"
#include "list_box.h"
#include "radio_tab_stop.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace pw::ui {
namespace {

constexpr const char* kIdProperty = "pwControlId";

struct BaseUnits {
    int x;
    int y;
};

BaseUnits baseUnits(const QWidget& widget) {
    const QFontMetrics metrics(widget.font());
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average character width is the width of the 52 letters divided by 52, rounded: a width of
    // 364 gives 364 / 26 = 14, then (14 + 1) / 2 = 7. The vertical base is the full font height.
    return {(width / 26 + 1) / 2, metrics.height()};
}

int scale(int units, int base, int divisor) {
    // Rounds units * base / divisor to the nearest pixel: 10 horizontal units at base 7 give (70 +
    // 2) / 4 = 18; 12 vertical units at base 16 give (192 + 4) / 8 = 24.
    return (units * base + divisor / 2) / divisor;
}

} // namespace

int controlId(const QWidget* control) {
    if (!control) {
        return 0;
    }
    // A widget never given an id reads as 0, like a null one, since an absent property converts to
    // 0.
    return control->property(kIdProperty).toInt();
}

void setControlId(QWidget* control, int id) {
    control->setProperty(kIdProperty, id);
}

ControlHost::ControlHost(QWidget& widget) : widget_(widget) {}

QRect ControlHost::toPixels(const DluRect& rect) const {
    const BaseUnits base = baseUnits(widget_);
    return {scale(rect.x, base.x, 4), scale(rect.y, base.y, 8), scale(rect.width, base.x, 4),
            scale(rect.height, base.y, 8)};
}

QSize ControlHost::toPixels(int width, int height) const {
    return toPixels(DluRect{0, 0, width, height}).size();
}

void ControlHost::placeWidget(QWidget* control, int id, const DluRect& rect) {
    if (control->parentWidget() != &widget_) {
        // The control must be a direct child of the host widget, or item() would not find it.
        control->setParent(&widget_);
    }
    setControlId(control, id);
    // Pixels follow the host's font as it is now; a later font change does not move placed
    // controls.
    control->setGeometry(toPixels(rect));
}

QPushButton* ControlHost::addButton(int id, const QString& text, const DluRect& rect,
                                    ButtonKind kind) {
    auto* button = new QPushButton(text, &widget_);
    // Not auto-default, so focusing a button does not make it the default; Dialog::keyPressEvent
    // picks the button for Enter itself.
    button->setAutoDefault(false);
    button->setDefault(kind == ButtonKind::Default);
    placeWidget(button, id, rect);
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, button] { sendCommand(controlId(button)); });
    return button;
}

QAbstractButton* ControlHost::addRadio(int id, const QString& text, const DluRect& rect,
                                       RadioGroup group, RadioKind kind) {
    QAbstractButton* button = nullptr;
    if (kind == RadioKind::PushLike) {
        auto* push = new QPushButton(text, &widget_);
        push->setAutoDefault(false);
        push->setCheckable(true);
        button = push;
    } else {
        button = new QRadioButton(text, &widget_);
    }
    // A group is started on request or when none exists yet; later Continue radios join it.
    if (group == RadioGroup::Start || !currentGroup_) {
        currentGroup_ = new QButtonGroup(&widget_);
        keepTabStopOnChosenButton(*currentGroup_);
    }
    // Group ids are positions in the group, 0 for the first radio, which is what exchangeRadio
    // reads and sets.
    currentGroup_->addButton(button, static_cast<int>(currentGroup_->buttons().size()));
    placeTabStop(*currentGroup_);
    placeWidget(button, id, rect);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this, button] { sendCommand(controlId(button)); });
    return button;
}

QAbstractButton* ControlHost::addCheckBox(int id, const QString& text, const DluRect& rect) {
    auto* box = new QCheckBox(text, &widget_);
    placeWidget(box, id, rect);
    QObject::connect(box, &QCheckBox::clicked, box, [this, box] { sendCommand(controlId(box)); });
    return box;
}

QLineEdit* ControlHost::addEdit(int id, const DluRect& rect, bool readOnly) {
    auto* edit = new QLineEdit(&widget_);
    edit->setReadOnly(readOnly);
    placeWidget(edit, id, rect);
    return edit;
}

QPlainTextEdit* ControlHost::addMultiLineEdit(int id, const DluRect& rect, bool readOnly) {
    auto* edit = new QPlainTextEdit(&widget_);
    edit->setReadOnly(readOnly);
    placeWidget(edit, id, rect);
    return edit;
}

QLabel* ControlHost::addLabel(int id, const QString& text, const DluRect& rect) {
    auto* label = new QLabel(text, &widget_);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeWidget(label, id, rect);
    return label;
}

QGroupBox* ControlHost::addGroupBox(int id, const QString& text, const DluRect& rect) {
    auto* box = new QGroupBox(text, &widget_);
    placeWidget(box, id, rect);
    box->lower(); // a frame behind the controls it surrounds, not their parent
    return box;
}

QFrame* ControlHost::addEtchedFrame(int id, const DluRect& rect) {
    auto* frame = new QFrame(&widget_);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    placeWidget(frame, id, rect);
    // Lowered like a group box so it stays behind the controls it frames.
    frame->lower();
    return frame;
}

QProgressBar* ControlHost::addProgressBar(int id, const DluRect& rect) {
    auto* bar = new QProgressBar(&widget_);
    bar->setTextVisible(false);
    // A percentage bar, starting empty.
    bar->setRange(0, 100);
    bar->setValue(0);
    placeWidget(bar, id, rect);
    return bar;
}

QWidget* ControlHost::item(int id) const {
    const auto children = widget_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // The first direct child with the id wins: controls inside nested widgets are not found,
        // and an id used twice gives the one earlier in child order.
        if (controlId(child) == id) {
            return child;
        }
    }
    return nullptr;
}

QString ControlHost::itemText(int id) const {
    QWidget* control = item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        return text->toPlainText();
    }
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        return box->title();
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return combo->currentText();
    }
    // Unknown ids and other control kinds give an empty string.
    return {};
}

void ControlHost::setItemText(int id, const QString& text) {
    // Comboboxes, other control kinds and unknown ids are left unchanged.
    QWidget* control = item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
        box->setTitle(text);
    }
}

void ControlHost::enableItem(int id, bool enable) {
    if (QWidget* control = item(id)) {
        control->setEnabled(enable);
    }
}

void ControlHost::showItem(int id, bool show) {
    if (QWidget* control = item(id)) {
        control->setVisible(show);
    }
}

void ControlHost::onCommand(int id, std::function<void()> handler) {
    // One handler per id: a second registration replaces the first.
    handlers_[id] = std::move(handler);
}

void ControlHost::onEditChange(int id, std::function<void()> handler) {
    // Connects to the control that has the id now; each call adds another connection, and an id
    // that names no edit is ignored.
    QWidget* control = item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QObject::connect(edit, &QLineEdit::textChanged, edit, [handler] { handler(); });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [handler] { handler(); });
    }
}

void ControlHost::onSelectionChange(int id, std::function<void()> handler) {
    QWidget* control = item(id);
    // Only ComboBox and ListBox are matched; a plain QComboBox or any other control is ignored.
    if (auto* combo = qobject_cast<ComboBox*>(control)) {
        QObject::connect(combo, &ComboBox::selectionChanged, combo, [handler] { handler(); });
    } else if (auto* list = qobject_cast<ListBox*>(control)) {
        QObject::connect(list, &ListBox::selectionChanged, list, [handler] { handler(); });
    }
}

void ControlHost::sendCommand(int id) {
    auto it = handlers_.find(id);
    if (it == handlers_.end()) {
        unhandledCommand(id);
        return;
    }
    // Copying keeps the callable alive if it calls onCommand for its own id, which would otherwise
    // destroy the function object while it runs.
    auto handler = it->second; // the handler may replace itself
    // Counts as a running command until the handler returns, so work deferred with
    // whenNoCommandRuns waits for it; unhandledCommand runs without this.
    const RunningCommand running;
    handler();
}

QButtonGroup* radioGroupOf(const ControlHost& host, int firstId) {
    auto* button = host.itemAs<QAbstractButton>(firstId);
    // Null when firstId names no button, or a button in no group.
    return button ? button->group() : nullptr;
}

} // namespace pw::ui
