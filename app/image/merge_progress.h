#pragma once

#include <string>

// What the bitonal merge shows while it runs, and where it lets the user
// cancel: the merger's progress window implements it, tests record it.
class MergeProgress {
public:
    virtual ~MergeProgress() = default;
    // The image being merged and the overlapping image being read.
    virtual void SetImageText(const std::string& text) = 0;
    virtual void SetPartnerText(const std::string& text) = 0;
    // The current step of the image and its bar (steps 0 to count).
    virtual void SetStepText(const std::string& text) = 0;
    virtual void SetStepRange(int count) = 0;
    virtual void SetStepPos(int position) = 0;
    // The whole batch: its text and its bar of images done.
    virtual void SetOverallText(const std::string& text) = 0;
    virtual void SetOverallRange(int count) = 0;
    virtual void SetOverallPos(int position) = 0;
    // Handles what waits for the window (redraws, the cancel button) and
    // answers true once the user has asked to cancel.
    virtual bool PumpMessages() = 0;
    // True once the user has asked to cancel, without handling anything.
    virtual bool Cancelled() const = 0;
};
