#pragma once

#include <functional>

namespace pw::ui {

// True while a command handler of a dialog or page runs (ControlHost).
bool commandRunning();
// Runs then at once when no command runs, else once the outermost running
// command has returned: what a window was asked to do while busy (close)
// is done when the work is over, not in the middle of it.
void whenNoCommandRuns(std::function<void()> then);

// Handles what waits for the program's windows while long work runs on
// their thread: drawing, timers, and requests to close a window. The
// user's input meanwhile is dropped, so that nothing clicked or typed
// starts in the middle of the work or answers a question asked after it.
void processEventsWithoutInput();

// Counts a command as running for its life (ControlHost::sendCommand).
class RunningCommand {
public:
    RunningCommand();
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
};

} // namespace pw::ui
