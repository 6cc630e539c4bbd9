#pragma once

#include "control_host.h"
#include "dialog.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QTabWidget;

namespace pw::ui {

class DataExchange;
class MessageBoxes;

inline constexpr int kIdHelp = 9;

// One tab of a property sheet. Its controls are made by the page itself;
// onInitDialog runs when the page is first shown.
class PropertyPage : public QWidget, public ControlHost {
public:
    PropertyPage(MessageBoxes& messages, int widthDlu, int heightDlu, const QString& caption);

    QString caption() const { return caption_; }
    bool updateData(bool saveAndValidate = true);
    void repaintNow();
    MessageBoxes& messages() const { return messages_; }

protected:
    virtual bool onInitDialog() { return updateData(false); }
    virtual void doDataExchange(DataExchange& /*dx*/) {}
    // The page became visible (true) or hidden (false).
    virtual void onShowWindow(bool /*shown*/) {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MessageBoxes& messages_;
    QString caption_;
    bool initialised_ = false;
};

// A modal dialog of pages on tabs in one row, with the standard buttons
// OK (1), Cancel (2) and Help (9) at the bottom right. The sheet shows the
// pages but does not own them: they outlive it.
class PropertySheet : public Dialog {
public:
    PropertySheet(QWidget* parent, MessageBoxes& messages, const QString& caption,
                  int selectedPage = 0);
    ~PropertySheet() override;

    void addPage(PropertyPage* page);
    QTabWidget* tabControl() const { return tabs_; }
    int activePageIndex() const;
    void setActivePage(int index);

protected:
    bool onInitDialog() override;
    virtual void onHelp() {}
    void unhandledCommand(int id) override;

private:
    QTabWidget* tabs_;
    std::vector<QPointer<PropertyPage>> pages_;
    int selectedPage_;
};

} // namespace pw::ui
