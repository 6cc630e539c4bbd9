#pragma once

#include <string_view>

class QWidget;

namespace pw::help {

// The context-help binding as the program uses it.
class HelpService {
public:
    virtual ~HelpService() = default;
    // Entry point 2: binds a help file name (such as "raster.hlp") for this
    // run of the program. Gives 1 when its document was found, else 0.
    virtual int bindHelpFile(std::string_view helpFileName, int flags) = 0;
    // Opens the bound help at its contents.
    virtual void showContents(QWidget* owner) = 0;
};

} // namespace pw::help
