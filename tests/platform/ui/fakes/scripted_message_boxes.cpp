/*
 * A message-box fake checks each box shown against the next queued (string id, answer) step and
 * returns that step's answer. Boxes after the end of the script, or with the wrong id, fail the
 * test non-fatally and are answered Cancel. Any steps left at destruction also fail.
 */
#include "scripted_message_boxes.h"

#include <gtest/gtest.h>

namespace pw::ui::testing {

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    EXPECT_TRUE(script_.empty()) << script_.size() << " scripted message box(es) never shown, "
                                 << "the first with string " << script_.front().stringId;
}

ScriptedMessageBoxes& ScriptedMessageBoxes::expect(int stringId, Answer answer) {
    script_.push_back({stringId, answer});
    return *this;
}

Answer ScriptedMessageBoxes::show(const MessageRequest& request) {
    // Every box is recorded, even one that is rejected, so tests can inspect its text through
    // shown().
    shown_.push_back(request);
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected message box " << request.stringId << ": " << request.text;
        return Answer::Cancel;
    }
    const Step step = script_.front();
    // A mismatched step is still consumed, so one wrong box does not shift every later comparison.
    script_.pop_front();
    if (step.stringId != request.stringId) {
        ADD_FAILURE() << "message box " << request.stringId << " (" << request.text
                      << ") shown where " << step.stringId << " was expected";
        return Answer::Cancel;
    }
    return step.answer;
}

} // namespace pw::ui::testing
