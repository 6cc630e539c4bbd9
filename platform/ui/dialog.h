#pragma once

#include "control_host.h"

#include <QDialog>

namespace pw::ui {

class DataExchange;
class MessageBoxes;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// A dialog built in code: its controls are placed in dialog units and found
// by id. Enter clicks the focused push button, else the default button,
// else sends command 1 (OK); Escape sends command 2 (Cancel); closing the
// window goes through onClose, which sends command 2 unless overridden.
// Command 1 runs onOK, command 2 onCancel unless a handler is registered.
class Dialog : public QDialog, public ControlHost {
public:
    // size in dialog units; parent null for a dialog without owner.
    Dialog(QWidget* parent, MessageBoxes& messages, int widthDlu, int heightDlu,
           const QString& caption);

    // Initialises the dialog once and runs it modally; gives the end code.
    int doModal();
    // Initialises the dialog once and shows it without blocking.
    void createModeless();
    void endDialog(int result);
    // Moves field values into the controls (false) or validates and moves
    // them back (true). False when validation failed; the refused value is
    // then not stored.
    bool updateData(bool saveAndValidate = true);
    // Repaints the dialog at once.
    void repaintNow();

    MessageBoxes& messages() const { return messages_; }

protected:
    virtual bool onInitDialog();
    virtual void doDataExchange(DataExchange& /*dx*/) {}
    virtual void onOK();
    virtual void onCancel();
    virtual void onClose() { sendCommand(kIdCancel); }

    void unhandledCommand(int id) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { sendCommand(kIdCancel); }
    void accept() override { sendCommand(kIdOk); }

private:
    void initialiseOnce();

    MessageBoxes& messages_;
    bool initialised_ = false;
    bool ended_ = false;
};

} // namespace pw::ui
