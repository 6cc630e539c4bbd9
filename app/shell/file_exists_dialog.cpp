/*
 * Builds the batch's overwrite question in code: word-wrapped question text above seven answer
 * buttons in two rows, placed in dialog units. Each button ends the dialog with its own
 * FileExistsQuestion answer, which doModal hands back to the asker. Rename is both the default
 * button and the one focused on opening.
 */
#include "file_exists_dialog.h"

#include "existing_output_question.h"
#include "qt_text.h"
#include "string_table.h"
#include "text_fill.h"

#include <QLabel>
#include <QPushButton>

namespace raster {
namespace {

constexpr int kTemplate = 143;
constexpr int kQuestionString = 179;
constexpr int kQuestionStatic = 1097;
constexpr int kRenameButton = 1001;

// One answer: its control id, its label with the & accelerator, the value endDialog returns, and
// its place in dialog units.
struct AnswerButton {
    int id;
    const char* text;
    int answer;
    pw::ui::DluRect place;
};

constexpr AnswerButton kButtons[] = {
    {1004, "&Yes", FileExistsQuestion::Yes, {7, 38, 55, 14}},
    {1003, "&No", FileExistsQuestion::No, {67, 38, 55, 14}},
    {1094, "Yes &To All", FileExistsQuestion::YesToAll, {127, 38, 55, 14}},
    {1095, "No To &All", FileExistsQuestion::NoToAll, {187, 38, 55, 14}},
    {kRenameButton, "&Rename", FileExistsQuestion::Rename, {7, 58, 55, 14}},
    {1272, "Rena&me All", FileExistsQuestion::RenameAll, {67, 58, 55, 14}},
    {1096, "&Cancel", FileExistsQuestion::Cancel, {187, 58, 55, 14}},
};

} // namespace

CFileExistsDlg::CFileExistsDlg(const ExistingOutput& existing, QWidget* parent,
                               pw::ui::MessageBoxes& messages)
    : Dialog(parent, messages, 250, 80, pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))),
      question_(pw::ui::formatString(ExistingOutputString(existing, kQuestionString),
                                     {existing.path, existing.reader})) {
    QLabel* text = addLabel(kQuestionStatic, pw::ui::toQString(question_), {7, 7, 236, 26});
    text->setWordWrap(true);
    for (const AnswerButton& button : kButtons) {
        // Only Rename is the default button, which is why Enter picks it.
        addButton(button.id, QString::fromLatin1(button.text), button.place,
                  button.id == kRenameButton ? pw::ui::ButtonKind::Default
                                             : pw::ui::ButtonKind::Push);
        // Copied into a local so that the lambda captures the answer's value.
        const int answer = button.answer;
        onCommand(button.id, [this, answer] { endDialog(answer); });
    }
}

bool CFileExistsDlg::onInitDialog() {
    const bool shown = Dialog::onInitDialog();
    // Runs after the base setup so this focus is the one that stays; the check skips the call if
    // no control has that id.
    if (QWidget* rename = item(kRenameButton)) {
        rename->setFocus();
    }
    return shown;
}

} // namespace raster
