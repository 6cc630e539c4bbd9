#pragma once

#include <atomic>

namespace Quillmark {

// What a decode reports to while it runs: the fraction done and whether it
// should stop. A region decoder that sees isInterrupted throws Interrupt.
// A decode calls them on its own thread; an implementation that another
// thread steers keeps its state thread-safe.
class QM_ProcessCallbacks {
public:
    QM_ProcessCallbacks() = default;
    QM_ProcessCallbacks(const QM_ProcessCallbacks&) = delete;
    QM_ProcessCallbacks& operator=(const QM_ProcessCallbacks&) = delete;
    virtual ~QM_ProcessCallbacks();

    // fraction runs from 0 to 1.
    virtual void progress(float fraction) = 0;
    virtual bool isInterrupted() = 0;
};

// Callbacks over two optional plain functions; without them nothing is
// reported and the decode is never interrupted. The functions may be set
// from another thread while a decode runs.
class QM_DefaultCallbacks : public QM_ProcessCallbacks {
public:
    // Nonzero asks the decode to stop.
    using InterruptTest = int (*)();
    using ProgressFunction = void (*)(float fraction);

    QM_DefaultCallbacks() = default;

    void setInterruptTest(InterruptTest test) { interruptTest_ = test; }
    void setProgressFunction(ProgressFunction function) { progressFunction_ = function; }

    void progress(float fraction) override;
    bool isInterrupted() override;

private:
    std::atomic<InterruptTest> interruptTest_{nullptr};
    std::atomic<ProgressFunction> progressFunction_{nullptr};
};

} // namespace Quillmark
