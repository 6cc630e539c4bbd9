#pragma once

#include "dialog.h"

#include <QImage>

#include <string>

class QFont;

namespace raster {

// The about box: the program's own picture as its whole background, with
// the version line and the notice over it. Enter and Escape close it.
class CAboutDlg : public pw::ui::Dialog {
public:
    CAboutDlg(QWidget* parent, pw::ui::MessageBoxes& messages);

    // The version text shown in the version line; empty when unknown.
    void SetVersion(const std::string& version) { version_ = version; }

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeNotice();

    std::string version_;
    std::string versionLine_;
    std::string notice_;
    QImage background_;
};

// True when the notice, wrapped at 480 pixels in font, is at most 110
// pixels high and so fits the static text; taller notices scroll in an edit.
bool noticeFitsStatic(const QFont& font, const QString& notice);

} // namespace raster
