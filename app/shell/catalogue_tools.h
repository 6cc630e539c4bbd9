#pragma once

#include "catalogue_tool_dialogs.h"

#include <string>
#include <vector>

class CRasterImage;
class QWidget;

namespace pw::ui {
class MessageBoxes;
}

namespace raster {

class CatalogueDocuments;

// The tools the editor page starts on the whole catalogue or on one image:
// the sub-sampler, the bitonal merger and the image properties dialog.
class CatalogueTools {
public:
    virtual ~CatalogueTools() = default;

    // Runs the sub-sampler over the current catalogue's images, modally.
    virtual void SubSample(QWidget* page, CatalogueDocuments& documents,
                           const std::string& searchPath) = 0;
    // Runs the bitonal merger over the current catalogue's images, modally.
    virtual void BitonalMerge(QWidget* page, CatalogueDocuments& documents,
                              const std::string& searchPath) = 0;
    // Shows an opened image's properties; paths lists the file(s) it stands for.
    virtual void ImageProperties(CRasterImage& image, const std::vector<std::string>& paths,
                                 bool readOnly, QWidget* parent) = 0;
};

// The tools while the program has none of them: each says so in a message.
class UnavailableCatalogueTools : public CatalogueTools {
public:
    explicit UnavailableCatalogueTools(pw::ui::MessageBoxes& messages) : messages_(messages) {}

    void SubSample(QWidget* page, CatalogueDocuments& documents,
                   const std::string& searchPath) override;
    void BitonalMerge(QWidget* page, CatalogueDocuments& documents,
                      const std::string& searchPath) override;
    void ImageProperties(CRasterImage& image, const std::vector<std::string>& paths, bool readOnly,
                         QWidget* parent) override;

    // The message shown for a tool, by its name.
    static std::string NotAvailableText(const std::string& tool);

private:
    void Tell(QWidget* owner, const std::string& tool);

    pw::ui::MessageBoxes& messages_;
};

// The program's tools: the sub-sampler, the bitonal merger and the image
// properties dialog.
class RasterCatalogueTools final : public CatalogueTools {
public:
    explicit RasterCatalogueTools(pw::ui::MessageBoxes& messages, ToolDialogServices services = {})
        : messages_(messages), services_(std::move(services)) {}

    void SubSample(QWidget* page, CatalogueDocuments& documents,
                   const std::string& searchPath) override;
    void BitonalMerge(QWidget* page, CatalogueDocuments& documents,
                      const std::string& searchPath) override;
    void ImageProperties(CRasterImage& image, const std::vector<std::string>& paths, bool readOnly,
                         QWidget* parent) override;

private:
    pw::ui::MessageBoxes& messages_;
    ToolDialogServices services_;
};

} // namespace raster
