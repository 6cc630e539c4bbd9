/*
 * Lays out property pages on a tab control above right-aligned OK, Cancel and Help buttons, sized
 * in dialog units. Each page runs its own data exchange, gets onInitDialog once on its first
 * program-caused show, then onShowWindow on each show and hide.
 */
#include "property_sheet.h"

#include "data_exchange.h"

#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

namespace pw::ui {
namespace {

constexpr int kMarginDlu = 4;
constexpr int kButtonWidthDlu = 50;
constexpr int kButtonHeightDlu = 14;

} // namespace

PropertyPage::PropertyPage(MessageBoxes& messages, int widthDlu, int heightDlu,
                           const QString& caption)
    : ControlHost(static_cast<QWidget&>(*this)), messages_(messages), caption_(caption) {
    setFixedSize(toPixels(widthDlu, heightDlu));
}

bool PropertyPage::updateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate, messages_);
    doDataExchange(dx);
    return !dx.failed();
}

void PropertyPage::repaintNow() {
    repaint();
}

void PropertyPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system; only those the program causes, as a tab
    // switch does, count.
    if (event->spontaneous()) {
        return;
    }
    if (!initialised_) {
        initialised_ = true;
        onInitDialog();
    }
    onShowWindow(true);
}

void PropertyPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        onShowWindow(false);
    }
}

PropertySheet::PropertySheet(QWidget* parent, MessageBoxes& messages, const QString& caption,
                             int selectedPage)
    : Dialog(parent, messages, 0, 0, caption), tabs_(new QTabWidget(this)),
      selectedPage_(selectedPage) {
    tabs_->setUsesScrollButtons(true);
}

PropertySheet::~PropertySheet() {
    // The pages belong to their creator, not to the sheet's window.
    for (const auto& page : pages_) {
        if (page) {
            page->hide();
            // Detached before the tab control, a child of the sheet, is destroyed, so it cannot
            // delete the pages.
            page->setParent(nullptr);
        }
    }
}

void PropertySheet::addPage(PropertyPage* page) {
    pages_.emplace_back(page);
}

int PropertySheet::activePageIndex() const {
    return tabs_->currentIndex();
}

void PropertySheet::setActivePage(int index) {
    tabs_->setCurrentIndex(index);
}

bool PropertySheet::onInitDialog() {
    for (const auto& page : pages_) {
        tabs_->addTab(page, page->caption());
    }
    // The selected page is applied only after all tabs exist.
    tabs_->setCurrentIndex(selectedPage_);

    const QSize margin = toPixels(kMarginDlu, kMarginDlu);
    const QSize button = toPixels(kButtonWidthDlu, kButtonHeightDlu);
    tabs_->move(margin.width(), margin.height());
    tabs_->resize(tabs_->minimumSizeHint().expandedTo(tabs_->sizeHint()));
    const QRect tabArea = tabs_->geometry();

    const int top = tabArea.bottom() + 1 + margin.height();
    int right = tabArea.right() + 1;
    const struct {
        int id;
        const char* text;
    } standardButtons[] = {{kIdHelp, "Help"}, {kIdCancel, "Cancel"}, {kIdOk, "OK"}};
    // Buttons go from the right edge leftwards, so Help ends rightmost and OK leftmost; with a
    // right edge at 300, 75-pixel buttons and a 6-pixel margin, Help spans 225 to 300, Cancel 144
    // to 219, OK 63 to 138.
    for (const auto& standard : standardButtons) {
        QPushButton* push = addButton(standard.id, QString::fromLatin1(standard.text), {});
        push->setGeometry(right - button.width(), top, button.width(), button.height());
        right -= button.width() + margin.width();
    }
    // The sheet fits the tab area plus one margin to the right and one below the buttons.
    setFixedSize(tabArea.right() + 1 + margin.width(), top + button.height() + margin.height());
    return Dialog::onInitDialog();
}

void PropertySheet::unhandledCommand(int id) {
    if (id == kIdHelp) {
        onHelp();
        return;
    }
    Dialog::unhandledCommand(id);
}

} // namespace pw::ui
