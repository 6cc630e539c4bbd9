// The sub-sampler and bitonal merger dialogs on the offscreen platform: the
// percentage text that follows the factor edit, the factor read the same
// whatever the locale, the foreground choices, and runs through Process
// with the program's own progress windows (their Cancel answered while the
// batch runs).
#include "catalogue_documents.h"
#include "catalogue_tool_dialogs.h"
#include "catalogue_tools.h"
#include "editor_test_support.h"
#include "raster_image.h"
#include "recent_catalogues.h"

#include "combo_box.h"
#include "path_names.h"
#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"
#include "string_table.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

namespace raster {
namespace {

using namespace tooldlg;

// Registered at static initialisation, so the georeferencing module is set up before these tests
// run.
const ::testing::Environment* const kGeoModule =
    ::testing::AddGlobalTestEnvironment(new editor_test::GeoModuleEnvironment);

// The user's locale writes decimal commas, as the program's start sets it.
class CommaLocale {
public:
    // The current C locale is saved first and restored on destruction. The German Qt default is
    // set even when neither German C locale exists, and available reports only the C side.
    CommaLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
        available_ = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        QLocale::setDefault(QLocale::c());
    }
    bool available() const { return available_; }

private:
    std::string saved_;
    bool available_ = false;
};

class ToolDialogs : public ::testing::Test {
protected:
    ToolDialogs() {
        // A new catalogue with two placed images, image0 and image1, whose boxes are 40 wide and
        // start 30 apart, so both tools have entries to process.
        documents_.NewCatalogue();
        for (int i = 0; i < 2; ++i) {
            const std::string path = editor_test::placedTiff(
                dir_, "in/image" + std::to_string(i) + ".tif", 100.0 + 30 * i, 200);
            auto entry = std::make_unique<CRasterCatalogueEntry>(
                std::string(catalogue::FileNameOf(path)),
                CBoundingBox(100.0 + 30 * i, 200, 140.0 + 30 * i, 230));
            entry->SetFullPath(path);
            documents_.Current()->Add(std::move(entry));
        }
    }
    // Sets a catalogue under made and the output folder out; neither exists yet.
    void fill(pw::ui::Dialog& dialog, int catalogueEdit, int folderEdit) {
        dialog.setItemText(catalogueEdit, QString::fromStdString(dir_.path("made/new.ric")));
        dialog.setItemText(folderEdit, QString::fromStdString(dir_.path("out")));
    }

    TempFolder dir_;
    RecentCatalogues recent_;
    pw::ui::testing::ScriptedMessageBoxes messages_;
    pw::ui::testing::ScriptedFileDialogs files_;
    CatalogueDocuments documents_{recent_, messages_, files_};
};

TEST_F(ToolDialogs, PercentageFollowsEveryChangeOfTheFactorInAnyLocale) {
    const CommaLocale comma;
    CSubSamplerDlg dialog("", documents_, nullptr, messages_);
    dialog.createModeless();
    // The percentage is 100 over the factor squared, so the default factor 2 shows 25 %.
    EXPECT_EQ(dialog.itemText(kFactor), "2");
    EXPECT_EQ(dialog.itemText(kPercentage), "25 %");
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"4", "6.25 %"},     {"3", "11.1111 %"},  {"1", "100 %"}, {"2.5", "16 %"},
                 {" 8 ", "1.5625 %"}, {"1e3", "0.0001 %"}, {"2,5", ""},    {"", ""},
                 {"abc", ""},         {"0.5", ""},         {"-4", ""},     {"2x", ""}};
    auto* edit = dialog.itemAs<QLineEdit>(kFactor);
    for (const auto& c : cases) {
        edit->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.itemText(kPercentage).toStdString(), c.shown) << "typed " << c.typed;
        EXPECT_EQ(SubSamplePercentageText(c.typed), c.shown) << "typed " << c.typed;
    }
    // Typing one character at a time updates it on every change.
    edit->clear();
    // keyClicks types 1 and then 16, so the text follows the last change: 100 / 256 is 0.390625.
    QTest::keyClicks(edit, "16");
    EXPECT_EQ(dialog.itemText(kPercentage), "0.390625 %");
}

TEST_F(ToolDialogs, ProcessRefusesAFactorTheEditDoesNotHold) {
    CSubSamplerDlg dialog("", documents_, nullptr, messages_);
    dialog.createModeless();
    fill(dialog, kSubCatalogue, kSubFolder);
    // 0.5 and 1000001 are out of range, so each Process shows the range message. Then 2,5 fails to
    // parse and shows the parse message.
    for (const char* typed : {"0.5", "1000001"}) {
        dialog.setItemText(kFactor, QString::fromLatin1(typed));
        messages_.expect(pw::ui::kRealRangeString);
        dialog.sendCommand(kSubProcess);
    }
    dialog.setItemText(kFactor, QStringLiteral("2,5"));
    messages_.expect(pw::ui::kParseRealString);
    dialog.sendCommand(kSubProcess);
    // No refused run creates the output folder, and the factor keeps its default of 2.
    EXPECT_FALSE(catalogue::PathExists(dir_.path("out")));
    EXPECT_DOUBLE_EQ(dialog.factor(), 2.0);
}

TEST_F(ToolDialogs, SubSamplerRunsWithTheFactorReadWithoutTheLocale) {
    const CommaLocale comma;
    CSubSamplerDlg dialog("", documents_, nullptr, messages_);
    dialog.createModeless();
    QSignalSpy finished(&dialog, &QDialog::finished);
    fill(dialog, kSubCatalogue, kSubFolder);
    // A dot decimal is still read as 2.5 under the comma locale.
    dialog.setItemText(kFactor, QStringLiteral("2.5"));
    dialog.sendCommand(kSubProcess);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_DOUBLE_EQ(dialog.factor(), 2.5);
    CRasterImage copy;
    ASSERT_TRUE(copy.OpenImage(dir_.path("out/image0.tif")));
    EXPECT_EQ(copy.GetWidth(), 16); // 40 / 2.5
    // The new catalogue is added to the recent list.
    EXPECT_EQ(recent_.FindRecent(dir_.path("made/new.ric")) >= 0, true);
    // The progress window has gone.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window->windowTitle() == "Sub-Sampling Progress...");
}

TEST_F(ToolDialogs, MergerOffersBothForegroundsAndDefaultsToTheOnBits) {
    CBitonalMergerDlg dialog("", documents_, nullptr, messages_);
    dialog.createModeless();
    auto* combo = dialog.itemAs<pw::ui::ComboBox>(kForeground);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->getCount(), 2);
    EXPECT_EQ(combo->getLBText(0), "0 (The \"Off\" Bits)");
    EXPECT_EQ(combo->getLBText(1), "1 (The \"On\" Bits)");
    // The On bits, index 1, are preselected.
    EXPECT_EQ(combo->getCurSel(), 1);
    EXPECT_EQ(dialog.windowTitle(), "Bitonal Image Merger");
    // One line high, beside its label, over no other control.
    EXPECT_LE(combo->height(), 2 * combo->sizeHint().height());
    // Only visible direct children are checked for overlap.
    for (const QWidget* other : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == combo || !other->isVisible())
            continue;
        EXPECT_FALSE(other->geometry().intersects(combo->geometry()))
            << other->metaObject()->className() << " " << pw::ui::controlId(other);
    }
}

TEST_F(ToolDialogs, MergeProgressCancelIsAnsweredWhileTheBatchRuns) {
    // A shown owner gives the dialog a visible parent. The progress window must be window-modal
    // and parented on the merger dialog itself.
    QWidget owner;
    owner.show();
    CBitonalMergerDlg dialog("", documents_, &owner, messages_);
    dialog.createModeless();
    QSignalSpy finished(&dialog, &QDialog::finished);
    fill(dialog, kMergeCatalogue, kMergeFolder);
    // Clicked as soon as the batch lets the window handle its events.
    bool clicked = false;
    // The zero timer fires only when the batch handles events, which is while its progress window
    // is up.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = dynamic_cast<CMergeProgressDlg*>(window)) {
                EXPECT_TRUE(progress->isVisible());
                EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
                EXPECT_EQ(progress->parentWidget(), &dialog);
                QTest::mouseClick(progress->item(kProgressCancel), Qt::LeftButton);
                clicked = true;
            }
    });
    messages_.expect(0); // cancelled: nothing of the catalogue written
    dialog.sendCommand(kMergeProcess);
    EXPECT_TRUE(clicked);
    // A cancelled run leaves the dialog open, writes no catalogue and closes its progress window.
    EXPECT_EQ(finished.count(), 0) << "the dialog stays open";
    EXPECT_FALSE(catalogue::PathExists(dir_.path("made/new.ric")));
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<CMergeProgressDlg*>(window), nullptr);

    // Run again to the end: the grey images are copied.
    dialog.sendCommand(kMergeProcess);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(catalogue::IsExistingFile(dir_.path("out/image1.tif")));
    EXPECT_TRUE(catalogue::IsExistingFile(dir_.path("made/new.ric")));
}

TEST_F(ToolDialogs, TheProgramsToolsOpenTheDialogsOverThePagesCatalogue) {
    RasterCatalogueTools tools(messages_);
    QWidget page;
    page.show();
    std::vector<std::string> opened;
    // Each call queues one timer that closes the next modal dialog with Cancel, after recording
    // its title and checking it is parented on the page. It must be queued before the blocking
    // tool call.
    const auto closeNext = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            opened.push_back(modal->windowTitle().toStdString());
            EXPECT_EQ(modal->parentWidget(), &page);
            static_cast<pw::ui::Dialog*>(modal)->sendCommand(pw::ui::kIdCancel);
        });
    };
    closeNext();
    tools.SubSample(&page, documents_, "/search");
    closeNext();
    tools.BitonalMerge(&page, documents_, "/search");
    // Both tools opened their dialog, in call order.
    EXPECT_EQ(opened, (std::vector<std::string>{"Sub-Sampler", "Bitonal Image Merger"}));
}

} // namespace
} // namespace raster
