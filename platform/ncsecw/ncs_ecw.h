#pragma once

// The ECW decoder interface: six calls of a decoder library that the
// binding loads at run time (see ncs_binding.h). The declarations below are
// both what the program calls and what a decoder library must export, with
// C linkage and these types.
//
// Every call answers an NcsError, 0 for success. Without a decoder library
// every call fails with NcsErrorNoDecoder.

#include <cstdint>

extern "C" {

typedef int32_t NcsError;

enum : NcsError {
    NcsSuccess = 0,
    // No decoder library is configured, or it could not be loaded.
    NcsErrorNoDecoder = 1,
    // A null view, null output or otherwise unusable argument.
    NcsErrorBadArgument = 2,
};

// Cell size units of NcsFileInfo::eCellSizeUnits.
enum : int32_t {
    NcsCellUnitsMeters = 1,
    NcsCellUnitsFeet = 3,
};

// An open view on one image file or "ecwp://" address; owned by the
// decoder library, released by NCScbmCloseFileViewEx.
struct NcsFileView;

// What a decoder library reports of an opened image. It stays valid while
// the view is open.
struct NcsFileInfo {
    uint32_t nSizeX;        // width in cells
    uint32_t nSizeY;        // height in cells
    uint32_t nBands;        // bands per cell
    int32_t eCellSizeUnits; // NcsCellUnitsMeters, NcsCellUnitsFeet or another unit
    double fCellIncrementX; // cell width in ground units
    double fCellIncrementY; // cell height; negative for rows running south
    double fOriginX;        // x of the upper-left corner
    double fOriginY;        // y of the upper-left corner
};

// Called when more of a progressively read view has arrived; the program
// always passes null.
typedef NcsError (*NcsRefreshCallback)(NcsFileView* view);

// Opens a view on a file path or an "ecwp://" address.
NcsError NCScbmOpenFileView(const char* path, NcsFileView** view, NcsRefreshCallback refresh);
// Points *info at the view's file information.
NcsError NCScbmGetViewFileInfo(NcsFileView* view, NcsFileInfo** info);
// Selects the bands and the source window in cells (both corners
// inclusive) and the size it is resampled to; the next reads deliver that
// window line by line from the top.
NcsError NCScbmSetFileView(NcsFileView* view, uint32_t bandCount, uint32_t* bandList,
                           uint32_t topLeftX, uint32_t topLeftY, uint32_t bottomRightX,
                           uint32_t bottomRightY, uint32_t width, uint32_t height);
// Reads the next line of the window, one line pointer per selected band,
// width bytes each.
NcsError NCScbmReadViewLineBIL(NcsFileView* view, uint8_t** lines);
// Reads the next line of a three-band window as red, green, blue triplets
// (3 x width bytes).
NcsError NCScbmReadViewLineRGB(NcsFileView* view, uint8_t* rgb);
// Closes the view; a nonzero freeCache also releases what the library
// cached for the file.
NcsError NCScbmCloseFileViewEx(NcsFileView* view, int freeCache);

} // extern "C"
