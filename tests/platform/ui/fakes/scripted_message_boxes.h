#pragma once

#include "message_boxes.h"

#include <deque>
#include <vector>

namespace pw::ui::testing {

// Answers message boxes from a script of (string id, answer) pairs and
// records every box shown. A box that is not next in the script, or comes
// after its end, is a test failure (answered Cancel); so is a script left
// unused when the fake is destroyed.
class ScriptedMessageBoxes : public MessageBoxes {
public:
    ~ScriptedMessageBoxes() override;

    ScriptedMessageBoxes& expect(int stringId, Answer answer = Answer::Ok);
    Answer show(const MessageRequest& request) override;

    const std::vector<MessageRequest>& shown() const { return shown_; }
    bool scriptDone() const { return script_.empty(); }

private:
    struct Step {
        int stringId;
        Answer answer;
    };
    std::deque<Step> script_;
    std::vector<MessageRequest> shown_;
};

} // namespace pw::ui::testing
