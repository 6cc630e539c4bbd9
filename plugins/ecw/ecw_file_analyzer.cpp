/*
 * Lets the host claim ECW images and create readers for them. identify answers 2 to claim and 0 to
 * decline, running its checks inside pxNoThrow with 0 as the fallback. createReader gives the
 * stream to a new EcwFileReader.
 */
#include "ecw_file_analyzer.h"

#include "ascii_case.h"
#include "ecw_address.h"
#include "ecw_file_reader.h"
#include "ncs_view.h"
#include "px_attributes.h"
#include "px_no_throw.h"
#include "px_stream.h"

namespace ecw {

int EcwFileAnalyzer::identify(PxStream* stream, const char* formatName) {
    return pxNoThrow(
        [&] {
            // A given format name decides alone; the file is not opened then, whatever the name.
            if (formatName)
                return pw::sameIgnoringAsciiCase(formatName, "ECW") ? 2 : 0;
            const char* path = stream ? stream->path() : nullptr;
            if (!path)
                return 0;
            // The view is opened only as a test and is closed when it goes out of scope.
            ncsecw::FileView view(viewPathFor(path));
            return view.isOpen() ? 2 : 0;
        },
        0);
}

PxFileReader* EcwFileAnalyzer::createReader(PxStream* stream) {
    return stream ? pxNewOrNull<EcwFileReader>(stream) : nullptr;
}

const char* const* EcwFileAnalyzer::extensions() {
    // The list ends with a null entry.
    static const char* const kExtensions[] = {"ecw", nullptr};
    return kExtensions;
}

const char* EcwFileAnalyzer::legalNotice() {
    return "ECW images are decoded by the ECW decoder library configured on this machine.";
}

int EcwFileAnalyzer::getAttribute(int id, void*) {
    return id == FormatFlag16893 || id == FormatFlag16903 ? 1 : 0;
}

} // namespace ecw
