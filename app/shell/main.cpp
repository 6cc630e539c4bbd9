#include "arrow_cursor_messages.h"
#include "catalogue_tools.h"
#include "imaging_guard.h"
#include "px80_imaging_library.h"
#include "raster_app.h"
#include "recent_catalogues.h"

#include "executable_folder.h"
#include "help_library.h"
#include "qt_file_dialogs.h"
#include "qt_message_boxes.h"

#include <QApplication>

// Everything is made here, in the order the program depends on: the window
// system, the imaging library, the recent-catalogue list, the application
// object (which loads the plug-ins) and its sheet; and undone in reverse.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);

    raster::Px80ImagingLibrary imaging;
    raster::ImagingGuard imagingGuard(imaging);
    raster::RecentCatalogues recentCatalogues;
    pw::ui::QtMessageBoxes boxes;
    raster::ArrowCursorMessages messages(boxes);
    pw::help::HelpLibrary help(pw::executableFolder(), messages);

    pw::ui::QtFileDialogs files;
    pw::ui::QtFolderPicker folders(messages);
    raster::ToolDialogServices toolServices;
    toolServices.files = &files;
    toolServices.folders = &folders;
    toolServices.help = &help;
    raster::RasterCatalogueTools tools(messages, toolServices);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }

    raster::CRasterApp app(imaging, help, messages, recentCatalogues,
                           raster::ShellServices{files, folders, tools, std::move(arguments)});
    app.InitInstance();
    return 0;
}
