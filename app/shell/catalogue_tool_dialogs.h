#pragma once

#include "catalogue_tool_batch.h"
#include "dialog.h"
#include "file_progress_dialog.h"
#include "merge_progress.h"
#include "sub_sampler.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRasterImage;

namespace pw::help {
class HelpService;
}
namespace pw::ui {
class FileDialogs;
class FolderPicker;
} // namespace pw::ui

namespace raster {

class CatalogueDocuments;

// What the tool dialogs ask the user with beyond message boxes. Null
// pickers leave their Browse buttons without effect; a null question and
// null progress makers use the program's dialogs.
struct ToolDialogServices {
    pw::ui::FileDialogs* files = nullptr;
    pw::ui::FolderPicker* folders = nullptr;
    pw::help::HelpService* help = nullptr;
    FileExistsQuestion* question = nullptr;
    std::function<std::unique_ptr<SubSampleProgress>()> makeSubSampleProgress;
    std::function<std::unique_ptr<MergeProgress>()> makeMergeProgress;
};

// Control ids of the two tool dialogs.
namespace tooldlg {
inline constexpr int kBrowseCatalogue = 1074;
inline constexpr int kBrowseFolder = 1101;
inline constexpr int kHelp = 57670;
// Sub-sampler.
inline constexpr int kFactor = 1002;
inline constexpr int kPercentage = 1255;
inline constexpr int kSubFolder = 1018;
inline constexpr int kSubCatalogue = 1073;
inline constexpr int kSubCompressed = 1271;
inline constexpr int kSubUncompressed = 1157;
inline constexpr int kSubFullPath = 1081;
inline constexpr int kSubRelative = 1048;
inline constexpr int kSubFileName = 1049;
inline constexpr int kSubProcess = 1003;
// Bitonal merger.
inline constexpr int kMergeCatalogue = 1263;
inline constexpr int kMergeFolder = 1264;
inline constexpr int kForeground = 1008;
inline constexpr int kMergeCompressed = 1259;
inline constexpr int kMergeUncompressed = 1260;
inline constexpr int kMergeFullPath = 1261;
inline constexpr int kMergeRelative = 1262;
inline constexpr int kMergeFileName = 1265;
inline constexpr int kMergeProcess = 1004;
// Merge progress.
inline constexpr int kProgressImage = 1129;
inline constexpr int kProgressPartner = 1130;
inline constexpr int kProgressStep = 1122;
inline constexpr int kProgressStepBar = 1128;
inline constexpr int kProgressOverall = 1131;
inline constexpr int kProgressOverallBar = 1127;
inline constexpr int kProgressCancel = 1001;
} // namespace tooldlg

// The percentage of the pixels that a factor keeps, as the sub-sampler
// shows it: "%g %" of 100 / (f x f) for a factor f >= 1 read as the factor
// edit is read (independent of the locale); empty otherwise.
std::string SubSamplePercentageText(std::string_view factorText);

// The part both tool dialogs share: the new catalogue and destination
// fields with their Browse buttons, the output and entry-style choices,
// Help, and the run of the tool on the current catalogue's images.
class CatalogueToolDialog : public pw::ui::Dialog {
public:
    ~CatalogueToolDialog() override;

    const std::string& newCataloguePath() const { return choices_.newCataloguePath; }
    const std::string& destinationFolder() const { return choices_.destinationFolder; }

protected:
    struct Ids {
        int catalogue, folder, compressed, fullPath;
    };
    CatalogueToolDialog(const std::string& searchPath, CatalogueDocuments& documents,
                        QWidget* parent, pw::ui::MessageBoxes& messages,
                        ToolDialogServices services, int widthDlu, int heightDlu,
                        const QString& caption, Ids ids);

    void doDataExchange(pw::ui::DataExchange& dx) override;
    // Runs the tool through run with the fields taken from the controls;
    // closes the dialog with 0 once the new catalogue is written.
    void Process(const std::function<ToolOutcome(CatalogueToolServices&)>& run);
    // Places the shared controls from row y on (dialog units).
    void AddSharedControls(int y, const QString& folderLabel);

    CatalogueDocuments& documents_;
    ToolDialogServices services_;
    std::string searchPath_;
    CatalogueToolChoices choices_;
    std::vector<std::unique_ptr<CRasterImage>> images_;

private:
    void OnBrowseCatalogue();
    void OnBrowseFolder();

    Ids ids_;
    int uncompressed_ = 1;
};

// The sub-sampler: writes a smaller copy of every image of the current
// catalogue and a new catalogue of them.
class CSubSamplerDlg : public CatalogueToolDialog {
public:
    CSubSamplerDlg(const std::string& searchPath, CatalogueDocuments& documents, QWidget* parent,
                   pw::ui::MessageBoxes& messages, ToolDialogServices services = {});

    double factor() const { return factor_; }

protected:
    void doDataExchange(pw::ui::DataExchange& dx) override;

private:
    void OnFactorChange();

    double factor_ = 2.0;
};

// The bitonal merger: merges the overlapping bitonal images of the current
// catalogue and writes a new catalogue of them.
class CBitonalMergerDlg : public CatalogueToolDialog {
public:
    CBitonalMergerDlg(const std::string& searchPath, CatalogueDocuments& documents, QWidget* parent,
                      pw::ui::MessageBoxes& messages, ToolDialogServices services = {});

    int foregroundIndex() const { return foreground_; }

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;

private:
    int foreground_ = 1;
};

// The merger's progress: the image being merged and the one being read,
// the steps of the current image and the images done. Shown at once,
// window-modal to its parent; Cancel only sets the flag that the merge
// reads at its pump points.
class CMergeProgressDlg : public CBatchProgressDlg, public MergeProgress {
public:
    CMergeProgressDlg(QWidget* parent, pw::ui::MessageBoxes& messages);

    void SetImageText(const std::string& text) override;
    void SetPartnerText(const std::string& text) override;
    void SetStepText(const std::string& text) override;
    void SetStepRange(int count) override;
    void SetStepPos(int position) override;
    void SetOverallText(const std::string& text) override;
    void SetOverallRange(int count) override;
    void SetOverallPos(int position) override;
    bool PumpMessages() override;
    bool Cancelled() const override { return cancelled(); }
};

} // namespace raster
