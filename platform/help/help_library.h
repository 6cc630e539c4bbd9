#pragma once

#include "help_service.h"

#include <QPointer>

#include <string>

#include <QTextBrowser>

namespace pw::ui {
class MessageBoxes;
}

namespace pw::help {

// Help from HTML documents shipped beside the program: the help file
// "name.hlp" is the document "name.html" in the program's folder, shown in
// the program's own help window.
class HelpLibrary : public HelpService {
public:
    HelpLibrary(std::string programFolder, pw::ui::MessageBoxes& messages);
    ~HelpLibrary() override;

    int bindHelpFile(std::string_view helpFileName, int flags) override;
    void showContents(QWidget* owner) override;

    const std::string& document() const { return document_; }
    // The help window, null until help was first shown.
    QTextBrowser* window() const { return window_; }

private:
    std::string programFolder_;
    pw::ui::MessageBoxes& messages_;
    std::string document_;
    QPointer<QTextBrowser> window_;
};

// "raster.hlp" -> "raster.html"; a name without extension gets ".html".
std::string helpDocumentName(std::string_view helpFileName);

} // namespace pw::help
