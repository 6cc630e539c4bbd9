#pragma once

namespace pw::ui {

// Shows the wait cursor for its lifetime (nothing without an application).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

} // namespace pw::ui
