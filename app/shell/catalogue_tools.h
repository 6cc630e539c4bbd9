#pragma once

#include <string>
#include <vector>

class CRasterImage;
class QWidget;

namespace pw::ui {
class MessageBoxes;
}

namespace raster {

// The tools the editor page starts on the whole catalogue or on one image:
// the sub-sampler, the bitonal merger and the image properties dialog.
class CatalogueTools {
public:
    virtual ~CatalogueTools() = default;

    // Runs the sub-sampler over the current catalogue's images, modally.
    virtual void SubSample(QWidget* page, const std::string& searchPath) = 0;
    // Runs the bitonal merger over the current catalogue's images, modally.
    virtual void BitonalMerge(QWidget* page, const std::string& searchPath) = 0;
    // Shows an opened image's properties; paths lists the file(s) it stands for.
    virtual void ImageProperties(CRasterImage& image, const std::vector<std::string>& paths,
                                 bool readOnly, QWidget* parent) = 0;
};

// The tools while the program has none of them: each says so in a message.
class UnavailableCatalogueTools : public CatalogueTools {
public:
    explicit UnavailableCatalogueTools(pw::ui::MessageBoxes& messages) : messages_(messages) {}

    void SubSample(QWidget* page, const std::string& searchPath) override;
    void BitonalMerge(QWidget* page, const std::string& searchPath) override;
    void ImageProperties(CRasterImage& image, const std::vector<std::string>& paths, bool readOnly,
                         QWidget* parent) override;

    // The message shown for a tool, by its name.
    static std::string NotAvailableText(const std::string& tool);

private:
    void Tell(QWidget* owner, const std::string& tool);

    pw::ui::MessageBoxes& messages_;
};

// The program's tools: the image properties dialog; the others say that
// they are not available yet.
class RasterCatalogueTools final : public UnavailableCatalogueTools {
public:
    explicit RasterCatalogueTools(pw::ui::MessageBoxes& messages)
        : UnavailableCatalogueTools(messages), messages_(messages) {}

    void ImageProperties(CRasterImage& image, const std::vector<std::string>& paths, bool readOnly,
                         QWidget* parent) override;

private:
    pw::ui::MessageBoxes& messages_;
};

} // namespace raster
