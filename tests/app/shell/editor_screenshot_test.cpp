// The program's window with a 20-entry catalogue on the editor page, drawn
// into a PNG beside the tests (not compared), and checked for controls too
// small for their texts at the current scale and for mnemonics that clash.
#include "editor_page_fixture.h"

#include "about_dialog.h"
#include "history_combo_box.h"
#include "image_properties_dialog.h"
#include "properties_dialogs.h"
#include "raster_property_sheet.h"
#include "tiff_converter_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

namespace raster::testing {
namespace {

using namespace editor;

// Builds the screenshot file name from the caller's label, the Qt platform name and
// QT_SCALE_FACTOR, using "1" when the variable is unset or empty. For example, "editor_page" on
// the xcb platform at scale 1.5 becomes "editor_page_xcb_1.5.png". The folder is created first if
// it does not exist.
std::string artefactPath(const std::string& what) {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    std::string name = what + "_" + QGuiApplication::platformName().toStdString() + "_" +
                       (scale && *scale ? std::string(scale) : std::string("1")) + ".png";
    std::filesystem::create_directories(PW_ARTEFACT_DIR);
    return std::string(PW_ARTEFACT_DIR) + "/" + name;
}

// These are declared here so the tests can use them; their bodies come at the end of the file.
void save(QWidget& window, const std::string& what);
void expectNothingClipped(QWidget& window);

// The program's sheet over the editor page and a TIFF creator page.
class ProgramWindow : public EditorPage {
protected:
    // The order of addPage sets the page indices: the editor page is index 0 and the TIFF page is
    // index 1, which is what the later setActivePage calls rely on.
    void openSheet() {
        show();
        sheet_.emplace(messages_, help_, changes_);
        sheet_->addPage(page_.get());
        sheet_->addPage(&tiff_);
        sheet_->createModeless();
    }
    // The sheet goes before the pages it shows.
    void TearDown() override {
        sheet_.reset();
        EditorPage::TearDown();
    }

    // Members are built in the order they are declared, so log_ exists before help_ is constructed
    // with it.
    FakeCatalogue changes_;
    CallLog log_;
    RecordingHelp help_{log_};
    CRasterTiffConverterDlg tiff_{messages_,
                                  TiffPageServices{files_, folders_, tools_, nullptr, {}}};
    // This is an optional so the sheet can be built only after show() and destroyed explicitly in
    // TearDown.
    std::optional<CRasterPropertySheet> sheet_;
};

TEST_F(ProgramWindow, ScreenshotOfTwentyEntriesWithNothingClipped) {
    openSheet();

    std::vector<std::string> paths;
    // The numbers are zero-padded to two digits, and every third index (0, 3, …, 18, seven in all)
    // gets "_north". For example, i=3 gives "survey/sheet_03_north.tif" and i=14 gives
    // "survey/sheet_14.tif".
    for (int i = 0; i < 20; ++i) {
        const std::string name = "survey/sheet_" + std::string(i < 10 ? "0" : "") +
                                 std::to_string(i) + (i % 3 == 0 ? "_north.tif" : ".tif");
        paths.push_back(image(name, 1000.0 * i, 5000));
    }
    click(kNew);
    addThroughPage(paths, false, 2);
    page().itemAs<QLineEdit>(kSearchPath)->setText(QString::fromStdString(dir_.path("survey")));
    select({3, 4, 5});
    // This lets the page react to the new entries, the search text and the selection before
    // anything is grabbed or measured.
    QCoreApplication::processEvents();

    save(*sheet_, "editor_page");
    expectNothingClipped(page());

    // The dialog is filled from the current catalogue's first entry, using its box, its stored
    // path and its full path.
    CEntryPropertiesDlg entry(&page(), messages_, tools_);
    const CRasterCatalogueEntry& first = *documents_.Current()->GetAt(0);
    entry.Set(first.GetBox(), first.GetStoredPath(), first.GetFullPath());
    entry.createModeless();
    save(entry, "entry_properties");
    expectNothingClipped(entry);
    // Each dialog is hidden before the next one is built, so each screenshot shows one dialog.
    entry.hide();

    CCataloguePropertiesDlg whole(documents_.Current(), &page(), messages_);
    whole.createModeless();
    save(whole, "catalogue_properties");
    expectNothingClipped(whole);
    whole.hide();
    sheet_->hide();
}

TEST_F(ProgramWindow, ScreenshotsOfTheTiffCreatorWithNothingClipped) {
    openSheet();
    sheet_->setActivePage(1);

    const std::vector<std::string> paths = {image("survey/sheet_01_north.tif", 0, 5000),
                                            image("survey/sheet_02.tif", 1000, 5000),
                                            image("survey/sheet_03.tif", 2000, 5000)};
    // Each queued answer serves the browse click that follows it: first a single image is chosen,
    // then all three.
    files_.answer(chose({paths[0]}));
    tiff_.itemAs<QAbstractButton>(tiffpage::kBrowse)->click();
    files_.answer(chose(paths));
    tiff_.itemAs<QAbstractButton>(tiffpage::kBrowse)->click();
    save(*sheet_, "tiff_creator_page");
    expectNothingClipped(tiff_);

    // The dialog is built twice: once with only the first path, and once with all three paths
    // under the name "image_properties_read_only".
    for (bool several : {false, true}) {
        const std::vector<std::string> shown = several ? paths : std::vector<std::string>{paths[0]};
        CImagePropertiesDlg properties(tiff_.image(), shown, false, &tiff_, messages_);
        properties.createModeless();
        save(properties, several ? "image_properties_read_only" : "image_properties");
        expectNothingClipped(properties);
        properties.hide();
    }
    sheet_->hide();
}

// The letter after a single '&' in a control's text, lower case; null for
// none.
QChar mnemonicOf(const QString& text) {
    // A "&&" is a literal ampersand, so the extra ++i steps over its second character. For
    // example, "Save &RIC" gives 'r', "A && B" gives null, and "&&&x" gives 'x'. A trailing '&' is
    // never read because of the i + 1 bound.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&' && text[i + 1] != '&') {
            return text[i + 1].toLower();
        }
        if (text[i] == '&') {
            ++i;
        }
    }
    return {};
}

// What Alt with each letter reaches on every page: one control, never two
// (the sheet's own buttons count on each page); Alt+A is About, and the
// editor's "Save RIC..." has a letter of its own.
TEST_F(ProgramWindow, EachControlOfAPageHasItsOwnMnemonic) {
    openSheet();
    newCatalogueWith(2); // every button of the editor page enabled
    for (int pageIndex : {0, 1}) {
        SCOPED_TRACE(pageIndex);
        sheet_->setActivePage(pageIndex);
        // A fresh map is used for each page, so a letter only clashes with the sheet's own buttons
        // and the controls of the same page.
        std::map<char16_t, std::string> owners;
        for (QWidget* control : sheet_->findChildren<QWidget*>()) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = button->text();
            } else if (auto* label = qobject_cast<QLabel*>(control)) {
                text = label->text();
            } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
                text = box->title();
            }
            const QChar letter = mnemonicOf(text);
            // findChildren also returns the other page's controls; isVisibleTo drops them, along
            // with texts that have no mnemonic.
            if (letter.isNull() || !control->isVisibleTo(&*sheet_)) {
                continue;
            }
            // When the letter is already taken, emplace keeps the existing entry and returns
            // false, so the message can name both texts.
            const auto [owner, first] = owners.emplace(letter.unicode(), text.toStdString());
            EXPECT_TRUE(first) << text.toStdString() << " and " << owner->second;
        }
    }

    sheet_->setActivePage(0);
    // Key clicks only act once the sheet is the active window, and this returns whether it became
    // active.
    const auto activate = [this] {
        sheet_->activateWindow();
        return QTest::qWaitForWindowActive(&*sheet_);
    };
    ASSERT_TRUE(activate());
    bool aboutShown = false;
    // The timer checks every 5 ms for an active modal about box and closes it with Escape, so
    // closing it does not depend on the key click returning.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            aboutShown = true;
            closer.stop();
            QTest::keyClick(about, Qt::Key_Escape);
        }
    });
    closer.start(5);
    // A mnemonic clicks its button after a short animation.
    QTest::keyClick(&*sheet_, Qt::Key_A, Qt::AltModifier);
    // This waits up to 2000 ms for the about box to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return aboutShown; }, 2000));
    closer.stop();

    ASSERT_TRUE(activate()); // again, once the about box is gone
    // The count is taken before the key press so that a new file request can be told apart from
    // earlier ones; the empty answer cancels that request.
    const size_t asked = files_.requests().size();
    files_.answer({}); // cancelled
    QTest::keyClick(&*sheet_, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files_.requests().size() > asked; }, 2000))
        << "Alt+V did not save the catalogue";
    // The newest request must be a save rather than an open.
    EXPECT_FALSE(files_.requests().back().open);
    sheet_->hide();
}

void save(QWidget& window, const std::string& what) {
    // Pending events are handled first so the grab shows the settled layout.
    QCoreApplication::processEvents();
    const QPixmap shot = window.grab();
    const std::string path = artefactPath(what);
    EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
    // The path is printed so the PNG can be found after the run.
    std::cout << "screenshot: " << path << "\n";
}

// Every text fits its control.
void expectNothingClipped(QWidget& window) {
    // Only direct children are checked, so controls nested in group boxes or inner containers are
    // not measured. Buttons are compared against the width of sizeHint and the height of
    // minimumSizeHint, labels against both dimensions of sizeHint, and group boxes against the
    // width of minimumSizeHint only.
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << "button " << button->text().toStdString();
            EXPECT_GE(button->height(), button->minimumSizeHint().height())
                << "button " << button->text().toStdString();
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_GE(label->width(), label->sizeHint().width())
                << "label " << label->text().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height())
                << "label " << label->text().toStdString();
        } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
            EXPECT_GE(box->width(), box->minimumSizeHint().width()) << box->title().toStdString();
        }
    }
}

} // namespace
} // namespace raster::testing
