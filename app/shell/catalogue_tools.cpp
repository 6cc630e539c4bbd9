/*
 * Implements the two tool sets behind the catalogue editor. The first answers every request with
 * an information message that names the tool. The second opens each tool's own dialog modally.
 * Both keep the message boxes they were given. The dialog-based set also passes its services on to
 * the sub-sampler and bitonal merger dialogs.
 */
#include "catalogue_tools.h"

#include "image_properties_dialog.h"

#include "message_boxes.h"

namespace raster {

std::string UnavailableCatalogueTools::NotAvailableText(const std::string& tool) {
    // The tool name follows a leading "The ", so callers pass it lowercase and without an article,
    // such as "sub-sampler".
    return "The " + tool + " is not available in this version of Plattwerk.";
}

// All three unavailable tools end here, differing only in the name passed in and the widget the
// message is owned by.
void UnavailableCatalogueTools::Tell(QWidget* owner, const std::string& tool) {
    pw::ui::MessageRequest request;
    request.owner = owner;
    request.text = NotAvailableText(tool);
    request.icon = pw::ui::Icon::Information;
    // The owner is the page or parent widget the tool was started from, so the message appears
    // over it.
    messages_.show(request);
}

void UnavailableCatalogueTools::SubSample(QWidget* page, CatalogueDocuments& /*documents*/,
                                          const std::string& /*searchPath*/) {
    Tell(page, "sub-sampler");
}

void UnavailableCatalogueTools::BitonalMerge(QWidget* page, CatalogueDocuments& /*documents*/,
                                             const std::string& /*searchPath*/) {
    Tell(page, "bitonal merger");
}

void UnavailableCatalogueTools::ImageProperties(CRasterImage& /*image*/,
                                                const std::vector<std::string>& /*paths*/,
                                                bool /*readOnly*/, QWidget* parent) {
    Tell(parent, "image properties dialog");
}

void RasterCatalogueTools::SubSample(QWidget* page, CatalogueDocuments& documents,
                                     const std::string& searchPath) {
    // The dialog lives on the stack and runs through doModal before this returns, so documents and
    // page must stay valid for the whole call.
    CSubSamplerDlg dialog(searchPath, documents, page, messages_, services_);
    dialog.doModal();
}

void RasterCatalogueTools::BitonalMerge(QWidget* page, CatalogueDocuments& documents,
                                        const std::string& searchPath) {
    CBitonalMergerDlg dialog(searchPath, documents, page, messages_, services_);
    dialog.doModal();
}

// The dialog gets the message boxes but not the tool services, unlike the two catalogue-wide tools
// above.
void RasterCatalogueTools::ImageProperties(CRasterImage& image,
                                           const std::vector<std::string>& paths, bool readOnly,
                                           QWidget* parent) {
    CImagePropertiesDlg dialog(image, paths, readOnly, parent, messages_);
    dialog.doModal();
}

} // namespace raster
