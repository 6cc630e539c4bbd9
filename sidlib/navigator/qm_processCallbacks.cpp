/*
 * Each function reads its atomic pointer once into a local, so a pointer cleared by another thread
 * in between is never called.
 */
#include "qm_processCallbacks.h"

namespace Quillmark {

QM_ProcessCallbacks::~QM_ProcessCallbacks() = default;

void QM_DefaultCallbacks::progress(float fraction) {
    if (const ProgressFunction function = progressFunction_)
        function(fraction);
}

bool QM_DefaultCallbacks::isInterrupted() {
    const InterruptTest test = interruptTest_;
    return test && test() != 0;
}

} // namespace Quillmark
