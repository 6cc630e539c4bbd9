/*
 * Builds the about box over a picture drawn in code. The constructor creates the notice twice, as
 * a read-only edit and as a wrapping label, next to the version label. onInitDialog fills the
 * texts, fonts and white backgrounds, sizes the box to the picture and centres it. placeNotice
 * shows whichever notice form fits. doDataExchange copies the texts into the controls whenever the
 * base dialog exchanges data, and paintEvent draws the picture as the whole background.
 */
#include "about_dialog.h"

#include "artwork.h"

#include "data_exchange.h"
#include "qt_text.h"
#include "string_table.h"
#include "text_fill.h"
#include "version_info.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

namespace raster {
namespace {

constexpr int kVersionLineString = 20108;
constexpr int kNoticeString = 20109;
constexpr int kFontFaceString = 20101;
constexpr int kCaptionString = 20100;
constexpr int kNoticeEdit = 1012;
constexpr int kVersionStatic = 1014;
constexpr int kNoticeStatic = 1015;
constexpr QRect kNoticePlace{50, 270, 480, 110};
constexpr QRect kVersionPlace{290, 230, 240, 30};

void paintWhite(QWidget& control) {
    QPalette palette = control.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    control.setPalette(palette);
    control.setAutoFillBackground(true);
}

} // namespace

// Wraps the notice at the place's 480-pixel width inside a rectangle 1<<20 pixels high, so the
// measured height is never cut short. That height is then compared with the 110 pixels the place
// has.
bool noticeFitsStatic(const QFont& font, const QString& notice) {
    const QRect wrapped = QFontMetrics(font).boundingRect(
        QRect(0, 0, kNoticePlace.width(), 1 << 20), Qt::TextWordWrap, notice);
    return wrapped.height() <= kNoticePlace.height();
}

CAboutDlg::CAboutDlg(QWidget* parent, pw::ui::MessageBoxes& messages)
    : Dialog(parent, messages, 0, 0, {}) {
    // With no focus, no text interaction and no frame, the edit is a plain scrolling text that
    // cannot be typed into.
    auto* edit = addMultiLineEdit(kNoticeEdit, {});
    edit->setFocusPolicy(Qt::NoFocus); // never shows a caret
    edit->setTextInteractionFlags(Qt::NoTextInteraction);
    edit->setFrameStyle(0);
    addLabel(kVersionStatic, {}, {});
    addLabel(kNoticeStatic, {}, {})->setWordWrap(true);
}

bool CAboutDlg::onInitDialog() {
    // The version line is filled with an empty first argument and the version as the second; the
    // notice is filled with the notice year.
    versionLine_ = pw::ui::fillSequential(pw::ui::loadString(kVersionLineString), {"", version_});
    notice_ = pw::ui::fillSequential(pw::ui::loadString(kNoticeString), {noticeYear()});

    QFont font = item(kNoticeStatic)->font();
    font.setFamily(pw::ui::qtString(kFontFaceString));
    for (int id : {kNoticeStatic, kNoticeEdit, kVersionStatic}) {
        item(id)->setFont(font);
        paintWhite(*item(id));
    }

    background_ = aboutBackground();
    // Two pixels wider than the picture; paintEvent stretches the picture to this same width, so
    // no strip is left unpainted.
    setFixedSize(background_.width() + 2, background_.height());

    placeNotice();
    item(kVersionStatic)->setGeometry(kVersionPlace);

    setWindowTitle(pw::ui::qtString(kCaptionString));
    const bool shown = Dialog::onInitDialog();
    // Centred over the parent's top-level window when there is one, else over the screen's
    // available area; an invalid area leaves the position unchanged.
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        anchor ? anchor->geometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid()) {
        move(area.center() - rect().center());
    }
    setWindowIcon(programIcon());
    return shown;
}

void CAboutDlg::placeNotice() {
    // Measures with the label's font, so this must run after the font loop above. Both notice
    // forms receive the text, but only the chosen one is shown at the notice place.
    const bool inStatic = noticeFitsStatic(item(kNoticeStatic)->font(), pw::ui::toQString(notice_));
    QWidget* shown = item(inStatic ? kNoticeStatic : kNoticeEdit);
    QWidget* hidden = item(inStatic ? kNoticeEdit : kNoticeStatic);
    hidden->hide();
    shown->setGeometry(kNoticePlace);
    shown->show();
}

void CAboutDlg::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeText(dx, kVersionStatic, versionLine_);
    pw::ui::exchangeText(dx, kNoticeEdit, notice_);
    pw::ui::exchangeText(dx, kNoticeStatic, notice_);
}

void CAboutDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(QRect(0, 0, background_.width() + 2, background_.height()), background_);
}

} // namespace raster
