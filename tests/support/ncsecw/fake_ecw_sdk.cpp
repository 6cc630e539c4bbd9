// A decoder library for tests with the interface of ncs_ecw.h, over the
// test container of ncs_test_container.h. Windows are resampled to the
// requested size by taking the cell nearest to each output pixel's centre.
// "ecwp://test/<name>" opens <name> in the folder set with
// fakeEcwSetAddressFolder. It counts its calls and open views, and fails
// the nth next call of a kind when told to.

#include "fake_ecw_calls.h"
#include "ncs_ecw.h"
#include "ncs_test_container.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// C linkage and default visibility keep these names findable by dlsym under the plain names the
// control side looks up.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The state of one open view. SetFileView fills bands, the two term arrays and the vertical
// window. Each read line advances nextLine. The caller owns the view from Open until Close.
struct NcsFileView {
    NcsFileInfo info{};
    uint32_t seed = 0;
    bool windowSet = false;
    std::vector<uint32_t> bands;
    // Column part of each output sample, band by band (BIL) and pixel by
    // pixel (RGB).
    std::vector<uint8_t> bandTerms, pixelTerms;
    uint32_t top = 0, spanY = 0, height = 0, nextLine = 0;
};

namespace {

// Per call kind: how many calls were made, and a countdown to the call that fails. A countdown of
// 0 or less means no failure is pending.
std::atomic<int> gCounts[kFakeEcwCallKinds];
std::atomic<int> gOpenViews{0};
std::atomic<int> gFailIn[kFakeEcwCallKinds];
std::mutex gFolderLock;
std::string gAddressFolder;

// Counts the call; true when it is to fail.
bool enter(FakeEcwCall call) {
    // Every call is counted, including calls made to fail.
    gCounts[call].fetch_add(1);
    int due = gFailIn[call].load();
    // Atomically lowers a positive countdown by one, retrying when another thread changes it
    // first. A call fails only if it moved the countdown from 1 to 0. For example, with fail(kind,
    // 2) the next call succeeds, the second fails, and later calls succeed.
    while (due > 0 && !gFailIn[call].compare_exchange_weak(due, due - 1)) {
    }
    return due == 1;
}

std::string fileFor(const char* path) {
    static constexpr std::string_view kTestAddress = "ecwp://test/";
    const std::string_view text(path);
    // A plain path is used unchanged.
    if (!text.starts_with("ecwp://"))
        return std::string(text);
    // An ecwp address on another host, or the test address with no folder set, gives an empty
    // name. readContainer then fails, so Open returns 11.
    if (!text.starts_with(kTestAddress))
        return {};
    std::lock_guard<std::mutex> guard(gFolderLock);
    return gAddressFolder.empty()
               ? std::string()
               : gAddressFolder + "/" + std::string(text.substr(kTestAddress.size()));
}

std::optional<NcsTestImage> readContainer(const std::string& file) {
    std::FILE* in = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
    if (!in)
        return std::nullopt;
    // Only the header is read. A shorter file gives fewer bytes, which the parser rejects.
    char header[kNcsTestHeaderBytes];
    const size_t n = std::fread(header, 1, sizeof header, in);
    std::fclose(in);
    return parseNcsTestContainer(std::string_view(header, n));
}

// The cell row of the next line.
uint64_t nextRow(const NcsFileView& view) {
    return view.top + (uint64_t(2) * view.nextLine + 1) * view.spanY / (uint64_t(2) * view.height);
}

} // namespace

extern "C" {

FAKE_EXPORT NcsError NCScbmOpenFileView(const char* path, NcsFileView** view, NcsRefreshCallback) {
    // Each failure path returns its own code: 10 for a forced failure or null arguments, and 11
    // for an unreadable container.
    if (enter(FakeEcwOpen) || !path || !view)
        return 10;
    const auto image = readContainer(fileFor(path));
    if (!image)
        return 11;
    auto* opened = new NcsFileView;
    opened->info = {image->width,          image->height,         image->bands,   image->cellUnits,
                    image->cellIncrementX, image->cellIncrementY, image->originX, image->originY};
    opened->seed = image->seed;
    *view = opened;
    // The view counter rises only on success and falls again in Close.
    gOpenViews.fetch_add(1);
    return NcsSuccess;
}

FAKE_EXPORT NcsError NCScbmGetViewFileInfo(NcsFileView* view, NcsFileInfo** info) {
    if (enter(FakeEcwInfo) || !view || !info)
        return 12;
    *info = &view->info;
    return NcsSuccess;
}

FAKE_EXPORT NcsError NCScbmSetFileView(NcsFileView* view, uint32_t bandCount, uint32_t* bandList,
                                       uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                                       uint32_t width, uint32_t height) {
    if (enter(FakeEcwSetView) || !view)
        return 13;
    // Cleared first, so that any rejected window leaves later reads failing with 16 or 17.
    view->windowSet = false;
    const NcsFileInfo& info = view->info;
    // Window bounds are inclusive, so right and bottom must be inside the image.
    if (bandCount == 0 || !bandList || left > right || top > bottom || right >= info.nSizeX ||
        bottom >= info.nSizeY || width == 0 || height == 0)
        return 14;
    // The band list is stored before its values are checked. A band outside the image returns 15
    // with windowSet still false.
    view->bands.assign(bandList, bandList + bandCount);
    for (uint32_t band : view->bands)
        if (band >= info.nBands)
            return 15;
    const uint64_t spanX = uint64_t(right) - left + 1;
    const size_t bands = view->bands.size();
    view->bandTerms.resize(size_t(width) * bands);
    view->pixelTerms.resize(size_t(width) * bands);
    for (uint32_t i = 0; i < width; ++i) {
        // Picks the cell column nearest each output pixel's centre, in the same way nextRow does
        // for rows. The column terms are then computed once per window, so each read only adds the
        // row term.
        const uint64_t x = left + (uint64_t(2) * i + 1) * spanX / (uint64_t(2) * width);
        for (size_t b = 0; b < bands; ++b) {
            const uint8_t term = ncsTestColumnTerm(view->seed, x, view->bands[b]);
            view->bandTerms[b * width + i] = term;
            view->pixelTerms[i * bands + b] = term;
        }
    }
    view->top = top;
    view->spanY = bottom - top + 1;
    view->height = height;
    // A new window restarts reading at its first line.
    view->nextLine = 0;
    view->windowSet = true;
    return NcsSuccess;
}

FAKE_EXPORT NcsError NCScbmReadViewLineBIL(NcsFileView* view, uint8_t** lines) {
    if (enter(FakeEcwReadBil) || !view || !lines || !view->windowSet ||
        view->nextLine >= view->height)
        return 16;
    const uint8_t row = ncsTestRowTerm(nextRow(*view));
    // The output width is recovered from the term array. lines[b] must hold that many bytes for
    // each requested band.
    const size_t width = view->bandTerms.size() / view->bands.size();
    for (size_t b = 0; b < view->bands.size(); ++b) {
        const uint8_t* terms = &view->bandTerms[b * width];
        uint8_t* out = lines[b];
        for (size_t i = 0; i < width; ++i)
            out[i] = uint8_t(terms[i] + row);
    }
    ++view->nextLine;
    return NcsSuccess;
}

FAKE_EXPORT NcsError NCScbmReadViewLineRGB(NcsFileView* view, uint8_t* rgb) {
    // RGB reads need exactly three bands. rgb must hold width x 3 interleaved samples.
    if (enter(FakeEcwReadRgb) || !view || !rgb || !view->windowSet ||
        view->nextLine >= view->height || view->bands.size() != 3)
        return 17;
    const uint8_t row = ncsTestRowTerm(nextRow(*view));
    const size_t samples = view->pixelTerms.size();
    for (size_t i = 0; i < samples; ++i)
        rgb[i] = uint8_t(view->pixelTerms[i] + row);
    ++view->nextLine;
    return NcsSuccess;
}

FAKE_EXPORT NcsError NCScbmCloseFileViewEx(NcsFileView* view, int) {
    // Close is counted, but a pending failure for it never makes it fail.
    enter(FakeEcwClose);
    if (!view)
        return 18;
    delete view;
    gOpenViews.fetch_sub(1);
    return NcsSuccess;
}

FAKE_EXPORT int fakeEcwCount(int call) {
    // An unknown kind gives -1.
    return call >= 0 && call < kFakeEcwCallKinds ? gCounts[call].load() : -1;
}

FAKE_EXPORT int fakeEcwOpenViews() {
    return gOpenViews.load();
}

FAKE_EXPORT void fakeEcwFail(int call, int nth) {
    // A value of 1 fails the next call of the kind. A value of 0 or below cancels a pending
    // failure.
    if (call >= 0 && call < kFakeEcwCallKinds)
        gFailIn[call].store(nth);
}

FAKE_EXPORT void fakeEcwReset() {
    // The open-view count and the address folder are left unchanged.
    for (int i = 0; i < kFakeEcwCallKinds; ++i) {
        gCounts[i].store(0);
        gFailIn[i].store(0);
    }
}

FAKE_EXPORT void fakeEcwSetAddressFolder(const char* folder) {
    std::lock_guard<std::mutex> guard(gFolderLock);
    // A null folder clears the folder, so test addresses stop resolving.
    gAddressFolder = folder ? folder : "";
}

} // extern "C"
