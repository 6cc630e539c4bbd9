#pragma once

// The kinds of call the fake ECW decoder counts and can be told to fail.
enum FakeEcwCall : int {
    FakeEcwOpen,
    FakeEcwInfo,
    FakeEcwSetView, // one window request
    FakeEcwReadBil,
    FakeEcwReadRgb,
    FakeEcwClose,
    kFakeEcwCallKinds
};
