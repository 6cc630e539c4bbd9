/*
 * Tests the dialog and control wrappers by driving real Qt widgets with QTest. ProbeDialog places
 * buttons, two radio groups, a check box, two edits, a list and a combo under numeric ids, records
 * the commands of some ids, and binds four fields to controls through doDataExchange. The tests
 * check that clicks become commands while program changes do not, and how Tab enters radio groups.
 * They also cover when change handlers fire, list and combo selection rules, data exchange with
 * number validation, and how Enter, Escape, closing and ending during initialisation finish a
 * dialog.
 */
#include "combo_box.h"
#include "control_host.h"
#include "data_exchange.h"
#include "dialog.h"
#include "list_box.h"
#include "string_table.h"

#include "scripted_message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace pw::ui {
namespace {

// A dialog whose commands are counted, with the controls the tests need.
class ProbeDialog : public Dialog {
public:
    explicit ProbeDialog(MessageBoxes& messages) : Dialog(nullptr, messages, 200, 120, "Probe") {
        addButton(100, "Push", {5, 5, 40, 14});
        addRadio(200, "A", {5, 25, 40, 10}, RadioGroup::Start);
        addRadio(201, "B", {5, 35, 40, 10}, RadioGroup::Continue);
        addRadio(210, "X", {60, 25, 40, 10}, RadioGroup::Start, RadioKind::PushLike);
        addRadio(211, "Y", {60, 35, 40, 10}, RadioGroup::Continue, RadioKind::PushLike);
        addCheckBox(300, "Check", {5, 50, 40, 10});
        addEdit(400, {5, 65, 80, 12});
        addEdit(401, {5, 80, 80, 12});
        place(new ListBox(this, true), 500, {100, 5, 90, 60});
        place(new ComboBox(this, true), 600, {100, 70, 90, 60});
        // Only these ids record commands; the commands vector shows which clicks became commands
        // and in what order.
        for (int id : {100, 200, 201, 210, 300}) {
            onCommand(id, [this, id] { commands.push_back(id); });
        }
    }

    std::vector<int> commands;
    std::string text = "start";
    int radio = 1;
    // -1 leaves both push-like radios unchecked, as the data exchange test shows for radio.
    int pushRadio = -1;
    double factor = 2.0;
    int count = 7;

protected:
    void doDataExchange(DataExchange& dx) override {
        exchangeText(dx, 400, text);
        exchangeRadio(dx, 200, radio);
        exchangeRadio(dx, 210, pushRadio);
        // factor is accepted only from 1 to 1000000; a refused value leaves the field unchanged
        // and shows a message.
        exchangeDouble(dx, 401, factor, 1.0, 1000000.0);
    }
};

class Controls : public ::testing::Test {
protected:
    testing::ScriptedMessageBoxes messages_;
    ProbeDialog dialog_{messages_};
    ListBox& list() { return *dialog_.itemAs<ListBox>(500); }
    ComboBox& combo() { return *dialog_.itemAs<ComboBox>(600); }
};

TEST_F(Controls, ClicksAreCommandsOfTheClickedControlsCurrentId) {
    dialog_.createModeless();
    auto* push = dialog_.itemAs<QPushButton>(100);
    ASSERT_NE(push, nullptr);
    QTest::mouseClick(push, Qt::LeftButton);
    // Once the id changes, a click on the same button goes to the handler for 999, and looking up
    // item 100 no longer finds it.
    setControlId(push, 999);
    dialog_.onCommand(999, [this] { dialog_.commands.push_back(999); });
    QTest::mouseClick(push, Qt::LeftButton);
    EXPECT_EQ(dialog_.commands, (std::vector<int>{100, 999}));
    EXPECT_EQ(dialog_.item(100), nullptr);
    EXPECT_EQ(dialog_.item(999), push);
}

TEST_F(Controls, CheckChangesByTheProgramAreNoClicks) {
    dialog_.createModeless();
    dialog_.itemAs<QAbstractButton>(300)->setChecked(true);
    dialog_.itemAs<QAbstractButton>(201)->setChecked(true);
    EXPECT_TRUE(dialog_.commands.empty());
    for (int id : {300, 200}) {
        QWidget* box = dialog_.item(id);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); // the indicator
    }
    EXPECT_EQ(dialog_.commands, (std::vector<int>{300, 200}));
}

// Tab enters a group of radio buttons at its chosen button, so that Space
// there changes nothing, and leaves it with the next Tab; the stop follows
// the choice.
TEST_F(Controls, TabIntoARadioGroupLandsOnTheChosenButton) {
    dialog_.createModeless();
    dialog_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    // Focuses the control directly, sends the key to it, and answers the id of whichever widget
    // has focus afterwards.
    const auto tabFrom = [&](int id, Qt::Key key = Qt::Key_Tab) {
        dialog_.item(id)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(dialog_.item(id), key);
        return controlId(QApplication::focusWidget());
    };
    // radio is still 1 from the field's default, so B is the chosen button of the first group, and
    // pushRadio 1 chooses Y in the second.
    dialog_.pushRadio = 1;
    dialog_.updateData(false);
    EXPECT_EQ(tabFrom(100), 201) << "B is chosen";
    EXPECT_EQ(tabFrom(201), 211) << "the group is left, onto the chosen Y";
    EXPECT_EQ(tabFrom(211), 300);
    // Backtab walks the same stops in reverse, landing on each group's chosen button.
    EXPECT_EQ(tabFrom(300, Qt::Key_Backtab), 211);
    EXPECT_EQ(tabFrom(211, Qt::Key_Backtab), 201);
    // Space on the already chosen B leaves it checked.
    QTest::keyClick(dialog_.item(201), Qt::Key_Space);
    EXPECT_TRUE(dialog_.itemAs<QAbstractButton>(201)->isChecked());

    dialog_.radio = 0;
    dialog_.updateData(false);
    EXPECT_EQ(tabFrom(100), 200) << "A is chosen now";
    // The arrow keys move within the group, choosing as they go.
    QTest::keyClick(dialog_.item(200), Qt::Key_Down);
    EXPECT_EQ(controlId(QApplication::focusWidget()), 201);
    EXPECT_TRUE(dialog_.itemAs<QAbstractButton>(201)->isChecked());
    // Down made B the choice, so Tab now enters the group at B.
    EXPECT_EQ(tabFrom(100), 201);
}

TEST_F(Controls, TextSetByTheProgramFiresTheEditChangeHandler) {
    int changes = 0;
    dialog_.onEditChange(400, [&] { ++changes; });
    dialog_.setItemText(400, "typed by the program");
    // setItemText counts once, and each typed character counts once more, giving 3 after two keys.
    EXPECT_EQ(changes, 1);
    QTest::keyClicks(dialog_.itemAs<QLineEdit>(400), "ab");
    EXPECT_EQ(changes, 3);
}

TEST_F(Controls, ListSelectionByTheProgramFiresNoSelectionChange) {
    int changes = 0;
    dialog_.onSelectionChange(500, [&] { ++changes; });
    dialog_.createModeless();
    for (const char* row : {"a", "b", "c", "d"}) {
        list().addString(row);
    }
    list().setSel(1, true);
    list().setSel(-1, true);
    list().setSel(0, false);
    list().deleteString(3);
    list().insertString(0, "z");
    // None of the program's select, delete or insert calls fired the handler.
    EXPECT_EQ(changes, 0);

    QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                      list().visualItemRect(list().item(2)).center());
    EXPECT_EQ(changes, 1);
    // The rows are now z, a, b, c; the click replaces the earlier selection with row 2 alone.
    EXPECT_EQ(list().getSelItems(), std::vector<int>{2});
}

TEST_F(Controls, MovingTheCaretKeepsTheSelection) {
    dialog_.createModeless();
    for (const char* row : {"a", "b", "c", "d"}) {
        list().addString(row);
    }
    list().setSel(1, true);
    list().setSel(2, true);
    list().setCaretIndex(3);
    list().setCaretIndex(0);
    // The caret moves without selecting, so rows 1 and 2 remain the only selection.
    EXPECT_EQ(list().getCaretIndex(), 0);
    EXPECT_EQ(list().getSelItems(), (std::vector<int>{1, 2}));
}

TEST_F(Controls, RightClickNeverChangesTheSelection) {
    dialog_.createModeless();
    for (const char* row : {"a", "b", "c"}) {
        list().addString(row);
    }
    list().setSel(0, true);
    const QPoint onRowTwo = list().visualItemRect(list().item(2)).center();
    // A plain right click and a right drag over row 1 both leave row 0 as the only selection.
    QTest::mouseClick(list().viewport(), Qt::RightButton, {}, onRowTwo);
    QTest::mousePress(list().viewport(), Qt::RightButton, {}, onRowTwo);
    QTest::mouseMove(list().viewport(), list().visualItemRect(list().item(1)).center());
    QTest::mouseRelease(list().viewport(), Qt::RightButton, {}, onRowTwo);
    EXPECT_EQ(list().getSelItems(), std::vector<int>{0});
}

TEST_F(Controls, ComboSortsWithoutSelectingAndOnlyUserChoicesNotify) {
    int changes = 0;
    dialog_.onSelectionChange(600, [&] { ++changes; });
    dialog_.createModeless();
    EXPECT_EQ(combo().addString("delta"), 0);
    // Sorting ignores case. Alpha goes before delta at 0, charlie lands between them at 1, and
    // bravo at 1 pushes charlie to 2, giving Alpha, bravo, charlie, delta.
    EXPECT_EQ(combo().addString("Alpha"), 0);
    EXPECT_EQ(combo().addString("charlie"), 1);
    EXPECT_EQ(combo().addString("bravo"), 1);
    EXPECT_EQ(combo().getCurSel(), -1);
    EXPECT_EQ(combo().getLBText(0), "Alpha");
    EXPECT_EQ(combo().getLBText(3), "delta");
    // The exact search also ignores case, finding charlie at 2.
    EXPECT_EQ(combo().findStringExact(-1, "CHARLIE"), 2);

    // Selects bravo; deleting Alpha above it moves bravo to row 0.
    combo().setCurSel(1);
    combo().deleteString(0);
    EXPECT_EQ(combo().getCurSel(), 0); // the selected item moved up with its row
    EXPECT_EQ(changes, 0);

    combo().setFocus();
    // Down moves the choice from row 0 to row 1, which is the first change made by the user.
    QTest::keyClick(&combo(), Qt::Key_Down);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo().getCurSel(), 1);
}

TEST_F(Controls, DataExchangeShowsAndReadsBackTheFields) {
    dialog_.createModeless();
    EXPECT_EQ(dialog_.itemText(400), "start");
    EXPECT_TRUE(dialog_.itemAs<QAbstractButton>(201)->isChecked());
    EXPECT_FALSE(dialog_.itemAs<QAbstractButton>(210)->isChecked());
    EXPECT_FALSE(dialog_.itemAs<QAbstractButton>(211)->isChecked());
    // The field value 2.0 is shown as 2, as formatDouble writes it.
    EXPECT_EQ(dialog_.itemText(401), "2");

    dialog_.setItemText(400, "changed");
    dialog_.itemAs<QAbstractButton>(200)->click();
    dialog_.itemAs<QAbstractButton>(211)->click();
    // Spaces around the number are accepted and the exponent form is read, giving 1250.
    dialog_.setItemText(401, " 1.25e3 ");
    ASSERT_TRUE(dialog_.updateData(true));
    EXPECT_EQ(dialog_.text, "changed");
    EXPECT_EQ(dialog_.radio, 0); // the groups are independent
    EXPECT_EQ(dialog_.pushRadio, 1);
    EXPECT_EQ(dialog_.factor, 1250.0);

    dialog_.radio = -1;
    // -1 unchecks both A and B.
    dialog_.updateData(false);
    EXPECT_FALSE(dialog_.itemAs<QAbstractButton>(200)->isChecked());
    EXPECT_FALSE(dialog_.itemAs<QAbstractButton>(201)->isChecked());
}

TEST_F(Controls, NumbersShowWithFifteenSignificantDigits) {
    // Up to fifteen significant digits are shown with trailing zeros dropped; a number needing
    // more integer digits than that switches to the exponent form.
    EXPECT_EQ(formatDouble(0.1), "0.1");
    EXPECT_EQ(formatDouble(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(formatDouble(1000000.0), "1000000");
    EXPECT_EQ(formatDouble(123456789012345678.0), "1.23456789012346e+17");
    EXPECT_EQ(formatDouble(-2.5), "-2.5");
}

TEST_F(Controls, ValidationStopsAtTheFirstBadValueWithTheStandardMessage) {
    dialog_.createModeless();
    const struct {
        const char* text;
        int message;
        const char* shown;
    } cases[] = {
        {"0.5", kRealRangeString, "Please enter a number between 1 and 1000000."},
        {"2000000", kRealRangeString, "Please enter a number between 1 and 1000000."},
        {"abc", kParseRealString, "Please enter a number."},
        {"", kParseRealString, "Please enter a number."},
        {"2,5", kParseRealString, "Please enter a number."},
        {"inf", kParseRealString, "Please enter a number."},
    };
    for (const auto& c : cases) {
        // Each case scripts the message it expects before the failing updateData shows it.
        messages_.expect(c.message);
        dialog_.factor = 2.0;
        dialog_.setItemText(401, c.text);
        EXPECT_FALSE(dialog_.updateData(true)) << c.text;
        EXPECT_EQ(dialog_.factor, 2.0) << c.text; // a refused value is not stored
        EXPECT_EQ(messages_.shown().back().text, c.shown) << c.text;
        EXPECT_EQ(messages_.shown().back().owner, &dialog_);
    }
}

// Enter, Escape and closing the window, as a dialog routes them.
class KeyDialog : public Dialog {
public:
    // The default button ends the dialog with 5, which sets its command apart from OK and Cancel.
    KeyDialog(MessageBoxes& messages, bool withDefault) : Dialog(nullptr, messages, 100, 40, "K") {
        addButton(1001, "Default", {5, 5, 40, 14},
                  withDefault ? ButtonKind::Default : ButtonKind::Push);
        addEdit(1002, {50, 5, 40, 12});
        onCommand(1001, [this] { endDialog(5); });
    }
    bool endDuringInit = false;

protected:
    // Ending here must make doModal return 42 without the dialog ever being shown.
    bool onInitDialog() override {
        if (endDuringInit) {
            endDialog(42);
        }
        return Dialog::onInitDialog();
    }
};

TEST(DialogKeys, EnterEscapeAndCloseGiveTheirCommands) {
    testing::ScriptedMessageBoxes messages;
    const struct {
        bool withDefault;
        Qt::Key key;
        int result;
    } cases[] = {
        {true, Qt::Key_Return, 5},      // the default button
        {false, Qt::Key_Return, kIdOk}, // no default button: OK
        {true, Qt::Key_Escape, kIdCancel},
    };
    for (const auto& c : cases) {
        KeyDialog dialog(messages, c.withDefault);
        dialog.createModeless();
        dialog.item(1002)->setFocus();
        // The spy starts after createModeless, so only the finish caused by the key is counted.
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::keyClick(dialog.item(1002), c.key);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
    }
    KeyDialog closed(messages, true);
    closed.createModeless();
    QSignalSpy finished(&closed, &QDialog::finished);
    // Closing the window finishes with kIdCancel, the same as Escape.
    closed.close();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), kIdCancel);
}

TEST(DialogKeys, EndingDuringInitialisationNeverShowsTheDialog) {
    testing::ScriptedMessageBoxes messages;
    KeyDialog dialog(messages, true);
    dialog.endDuringInit = true;
    EXPECT_EQ(dialog.doModal(), 42);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
} // namespace pw::ui
