#pragma once

#include "fake_ecw_calls.h"
#include "temp_folder.h"

#include <string>

// The fake decoder library seen from a test: loaded (once more) from the
// path the settings name, so that its counters are the ones the binding's
// calls change.
class FakeEcwSdk {
public:
    FakeEcwSdk();
    ~FakeEcwSdk();
    FakeEcwSdk(const FakeEcwSdk&) = delete;
    FakeEcwSdk& operator=(const FakeEcwSdk&) = delete;

    static std::string libraryPath();

    bool loaded() const { return handle_ != nullptr; }
    int count(FakeEcwCall call) const;
    int openViews() const;
    // The nth next call of the kind fails (1: the next one).
    void fail(FakeEcwCall call, int nth) const;
    // Counters and pending failures back to 0.
    void reset() const;
    void setAddressFolder(const std::string& folder) const;

private:
    void* handle_ = nullptr;
};

// A settings file naming a decoder library ("" names none), in force
// (through PW_SETTINGS_FILE) for the life of the object.
class EcwSettings {
public:
    explicit EcwSettings(const std::string& library = FakeEcwSdk::libraryPath());
    ~EcwSettings();
    EcwSettings(const EcwSettings&) = delete;
    EcwSettings& operator=(const EcwSettings&) = delete;

private:
    TempFolder folder_{"pwecwsettings"};
};
