#pragma once

namespace Quillmark {

// Reports how far an operation has come; non-zero ends it with that status.
class MG3ProgressAdapter {
public:
    virtual ~MG3ProgressAdapter() = default;
    virtual int progress(float fraction) = 0;
};

// Asked between steps whether to stop; non-zero (2007) ends the operation.
class MG3InterruptAdapter {
public:
    virtual ~MG3InterruptAdapter() = default;
    virtual int check() = 0;
};

// The base of the kernel's opened-once states: blob access and decoders.
class MG3StateBase {
public:
    MG3StateBase() = default;
    MG3StateBase(const MG3StateBase&) = delete;
    MG3StateBase& operator=(const MG3StateBase&) = delete;
    virtual ~MG3StateBase() = default;

    // The adapters are not owned.
    virtual int setProgressAdapter(MG3ProgressAdapter* adapter) {
        progressAdapter_ = adapter;
        return 0;
    }
    virtual int setInterruptAdapter(MG3InterruptAdapter* adapter) {
        interruptAdapter_ = adapter;
        return 0;
    }

    int reportProgress(float fraction) {
        return progressAdapter_ != nullptr ? progressAdapter_->progress(fraction) : 0;
    }

protected:
    // False when already opened.
    bool markOpened() {
        if (opened_)
            return false;
        opened_ = true;
        return true;
    }
    MG3InterruptAdapter* interruptAdapter() const { return interruptAdapter_; }

private:
    bool opened_ = false;
    MG3ProgressAdapter* progressAdapter_ = nullptr;
    MG3InterruptAdapter* interruptAdapter_ = nullptr;
};

} // namespace Quillmark
