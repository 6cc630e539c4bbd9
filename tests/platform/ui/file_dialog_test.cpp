#include "property_sheet.h"
#include "qt_file_dialogs.h"
#include "string_table.h"

#include "scripted_message_boxes.h"
#include "temp_folder.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QListView>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace pw::ui {
namespace {

namespace fs = std::filesystem;

class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.tif", "B.TIFF", "c.png", "d.txt"}) {
            folder_.write(name, "x");
        }
    }

    // The names the dialog offers (shown and enabled) once its folder has loaded.
    static std::set<std::string> offeredNames(QFileDialog& dialog) {
        auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        EXPECT_NE(view, nullptr);
        auto* model = dialog.findChild<QFileSystemModel*>();
        EXPECT_NE(model, nullptr);
        if (!view || !model) {
            return {};
        }
        QElapsedTimer timer;
        timer.start();
        std::set<std::string> names;
        int unchanged = 0;
        while (timer.elapsed() < 5000 && unchanged < 5) {
            QTest::qWait(20);
            const QModelIndex root = view->rootIndex();
            const std::set<std::string> before = names;
            names.clear();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QModelIndex index = view->model()->index(row, 0, root);
                if (!view->isRowHidden(row) && (view->model()->flags(index) & Qt::ItemIsEnabled)) {
                    names.insert(index.data().toString().toStdString());
                }
            }
            unchanged = !names.empty() && names == before ? unchanged + 1 : 0;
        }
        return names;
    }

    TempFolder folder_{"pw-file-dialog"};
};

TEST_F(FileDialog, PatternsMatchWithoutRegardToCase) {
    FileDialogRequest request;
    request.filter = std::string(loadString(223));
    request.initialName = folder_.path("");
    request.multiSelect = true;
    auto dialog = makeFileDialog(request);
    EXPECT_EQ(dialog->nameFilters().size(), 10);
    EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);

    dialog->selectNameFilter(dialog->nameFilters().at(1)); // TIFF 6.0 Files: *.TIF *.TIFF
    dialog->show();
    EXPECT_EQ(offeredNames(*dialog), (std::set<std::string>{"B.TIFF", "a.tif"}));
}

TEST_F(FileDialog, SaveDialogTakesSuffixTitleAndStartingName) {
    FileDialogRequest request;
    request.open = false;
    request.filter = std::string(loadString(114));
    request.defaultSuffix = "*.ric";
    request.initialName = folder_.path("cat.ric");
    request.title = std::string(loadString(148));
    request.overwritePrompt = true;
    auto dialog = makeFileDialog(request);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "ric");
    EXPECT_EQ(dialog->windowTitle(), "Save Raster Image Catalog");
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), fs::path(folder_.path()));
}

TEST_F(FileDialog, ExtraPanelOffersItsChoicesAndReportsTheSelectedOne) {
    FileDialogRequest request;
    request.panel = ChoicePanel{7, "Style", {{11, "One"}, {12, "Two"}, {13, "Three"}}, 2};
    auto dialog = makeFileDialog(request);
    EXPECT_EQ(panelChoice(*dialog), 2);
    auto* panel = dialog->findChild<QGroupBox*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "Style");
    for (auto* radio : panel->findChildren<QAbstractButton*>()) {
        if (radio->text() == "One") {
            radio->click();
        }
    }
    EXPECT_EQ(panelChoice(*dialog), 0);

    FileDialogRequest plain;
    EXPECT_EQ(panelChoice(*makeFileDialog(plain)), -1);
}

// A page that counts its initialisations and visibility changes.
class CountingPage : public PropertyPage {
public:
    CountingPage(MessageBoxes& messages, const QString& caption)
        : PropertyPage(messages, 100, 80, caption) {}
    int initialised = 0;
    int shown = 0;

protected:
    bool onInitDialog() override {
        ++initialised;
        return PropertyPage::onInitDialog();
    }
    void onShowWindow(bool visible) override { shown += visible ? 1 : 0; }
};

TEST(PropertySheet, PagesStartWhenFirstShownAndOutliveTheSheet) {
    testing::ScriptedMessageBoxes messages;
    CountingPage first(messages, "First");
    CountingPage second(messages, "Second");
    {
        PropertySheet sheet(nullptr, messages, "Sheet");
        sheet.addPage(&first);
        sheet.addPage(&second);
        sheet.createModeless();
        ASSERT_EQ(sheet.tabControl()->count(), 2);
        EXPECT_EQ(sheet.tabControl()->tabText(1), "Second");
        EXPECT_EQ(first.initialised, 1);
        EXPECT_EQ(second.initialised, 0);
        sheet.setActivePage(1);
        sheet.setActivePage(0);
        sheet.setActivePage(1);
        EXPECT_EQ(second.initialised, 1);
        EXPECT_EQ(second.shown, 2);
        for (int id : {kIdOk, kIdCancel, kIdHelp}) {
            EXPECT_NE(sheet.item(id), nullptr) << id;
        }
    }
    EXPECT_EQ(first.parentWidget(), nullptr);
    EXPECT_EQ(second.caption(), "Second");
}

} // namespace
} // namespace pw::ui
