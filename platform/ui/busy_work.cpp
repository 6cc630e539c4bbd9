/*
 * Tracks how many commands are running, with a shared counter that each RunningCommand raises on
 * construction and lowers on destruction. Callbacks handed to whenNoCommandRuns run at once when
 * the counter is zero; otherwise they wait in a list until the last running command ends, then run
 * in the order they were queued. processEventsWithoutInput runs one round of event processing
 * while discarding user input.
 */
#include "busy_work.h"

#include <QCoreApplication>
#include <QEvent>

#include <vector>

namespace pw::ui {
namespace {

// Counts the RunningCommand objects that are alive; nested commands simply add to it.
int runningCommands = 0;
std::vector<std::function<void()>> afterCommands;

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

class InputDrop : public QObject {
protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // Returning true drops the event outright; the input is lost, not postponed.
        return isUserInput(event->type());
    }
};

} // namespace

bool commandRunning() {
    return runningCommands > 0;
}

void whenNoCommandRuns(std::function<void()> then) {
    if (runningCommands == 0) {
        then();
        return;
    }
    afterCommands.push_back(std::move(then));
}

RunningCommand::RunningCommand() {
    ++runningCommands;
}

RunningCommand::~RunningCommand() {
    if (--runningCommands > 0) {
        return;
    }
    // What runs here may start commands of its own, which count afresh.
    std::vector<std::function<void()>> due;
    // Swapping empties the shared list before any callback runs, so a callback that queues another
    // while a new command runs adds it to a fresh list.
    due.swap(afterCommands);
    for (const auto& then : due) {
        then();
    }
}

void processEventsWithoutInput() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    // A filter on the application object sees events sent to every object; it lives on the stack
    // and is removed before it goes out of scope.
    InputDrop drop;
    application->installEventFilter(&drop);
    QCoreApplication::processEvents();
    application->removeEventFilter(&drop);
}

} // namespace pw::ui
