/*
 * Test doubles for the shell. Fakes of the imaging library and the help service add their calls to
 * one shared log, so a test can check the order across both. A fake catalogue takes its modified
 * state and save result from the test, and fake catalogue tools record which tool was started.
 * Public fields let a test set up or inspect the state these fakes report to the code under test.
 */
#pragma once

#include "catalogue_changes.h"
#include "catalogue_tools.h"
#include "imaging_library.h"

#include "help_service.h"

#include <set>
#include <string>
#include <vector>

namespace raster::testing {

using CallLog = std::vector<std::string>;

// Records every imaging library call into a log shared with other fakes.
// Modules named in `failing` do not load.
class RecordingImagingLibrary : public ImagingLibrary {
public:
    // The log is held by reference and must outlive the fake. Failing names must match the file
    // name given to loadModule exactly.
    explicit RecordingImagingLibrary(CallLog& log, std::set<std::string> failing = {})
        : log_(log), failing_(std::move(failing)) {}

    bool hasColourRepository() override { return colourRepository; }
    void csInit() override;
    // It is returned by reference, so the code under test changes this count directly and the
    // fake's log lines read it back.
    std::atomic<int>& colourReferenceCount() override { return colourCount; }
    void pxEnter(unsigned flags, int reserved, int mode) override;
    PxModuleHandle loadModule(const char* fileName, int flags) override;
    void setColourCallback(int (*callback)()) override;
    void unloadModule(PxModuleHandle module) override;
    bool hasPxRepository() override { return pxRepository; }
    void leave() override;
    void csExit() override;
    bool isLibraryLoaded() override { return libraryLoaded; }

    bool colourRepository = false;
    std::atomic<int> colourCount{0};
    bool pxRepository = false;
    // It starts true, so exit steps run. A test clears it to act as if the library were no longer
    // loaded.
    bool libraryLoaded = true;

private:
    CallLog& log_;
    std::set<std::string> failing_;
    std::vector<std::string> modules_; // a handle is the index + 1
};

class RecordingHelp : public pw::help::HelpService {
public:
    explicit RecordingHelp(CallLog& log) : log_(log) {}
    int bindHelpFile(std::string_view helpFileName, int flags) override;
    void showContents(QWidget* owner) override;
    // showContents sets it, so a test can check which widget the help contents were shown for.
    QWidget* lastOwner = nullptr;

private:
    CallLog& log_;
};

// Help that binds every file and shows nothing.
class NoHelp final : public pw::help::HelpService {
public:
    int bindHelpFile(std::string_view, int) override { return 1; }
    void showContents(QWidget*) override {}
};

struct FakeCatalogue : CatalogueChanges {
    bool modified = false;
    bool saveSucceeds = true;
    int saves = 0;
    bool isCatalogueModified() const override { return modified; }
    // Every call counts as a save. Only a successful save clears the modified flag, so a failed
    // save leaves the catalogue modified.
    bool saveCatalogueAs() override {
        ++saves;
        if (saveSucceeds) {
            modified = false;
        }
        return saveSucceeds;
    }
};

// Records which tool the page started, with what.
class RecordingTools : public CatalogueTools {
public:
    void SubSample(QWidget*, CatalogueDocuments&, const std::string& searchPath) override {
        calls.push_back("SubSample " + searchPath);
    }
    void BitonalMerge(QWidget*, CatalogueDocuments&, const std::string& searchPath) override {
        calls.push_back("BitonalMerge " + searchPath);
    }
    void ImageProperties(CRasterImage&, const std::vector<std::string>& paths, bool readOnly,
                         QWidget*) override {
        // Only the first path is recorded, or nothing for an empty list, followed by the read-only
        // marker.
        calls.push_back("ImageProperties " + (paths.empty() ? std::string() : paths.front()) +
                        (readOnly ? " read-only" : ""));
    }
    std::vector<std::string> calls;
};

} // namespace raster::testing
