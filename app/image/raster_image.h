#pragma once

#include "corner_quad.h"
#include "output_names.h"
#include "px80.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pw::ui {
class MessageBoxes;
}
class MergeProgress;

// One image file of the program: opened through the imaging library, placed
// on the map through the georeferencing plug-in, and written out as TIFF
// with a world file. Every tool of the program works on these objects.
class CRasterImage {
public:
    CRasterImage();
    virtual ~CRasterImage();
    CRasterImage(const CRasterImage&) = delete;
    CRasterImage& operator=(const CRasterImage&) = delete;

    // Opens the image and loads its georeferencing; true when the file was
    // opened, whether or not georeferencing was found.
    bool OpenImage(const std::string& path);
    // True when georeferencing was found; otherwise the image is left
    // without georeferencing (zero sizes and footprint).
    bool LoadGeoReference();
    // Opens the input descriptor only; a failure keeps the one held before.
    bool OpenInput(const std::string& path);

    // Opens the TIFF output with its orientation, tiling (0: strips) and
    // encoding. When the file cannot be created (also where a folder, FIFO
    // or device stands, and for a name that is its own world file, "x.tfw")
    // the user is told (string 128) and the previous output stays.
    bool CreateTiffOutput(const std::string& outputPath, int32_t tileSize, bool uncompressed,
                          pw::ui::MessageBoxes& messages);
    // Writes the image to a TIFF output, scaled down by factor when it is
    // above 1, with a world file beside it when the image is georeferenced.
    // The image and its world file replace the old ones together, only once
    // both are complete; true only when both are written. An output that
    // replaces a file removes that file's world file (without
    // georeferencing) or its stale copy in the other letter case, unless
    // another image beside it reads it (TiffWorldFileReaders).
    // An input whose pixels cannot be read is reported (127) and nothing is
    // written. cancelled, when given, is asked before every band of rows:
    // true stops the write, which then leaves no output (and gives false).
    bool ConvertAndWrite(double factor, const std::string& outputPath, int32_t tileSize,
                         bool quality, bool uncompressed, pw::ui::MessageBoxes& messages,
                         const std::function<bool()>& cancelled = {});
    // Writes the image as a TIFF in which every region that its footprint's
    // bounding box shares with one of Overlaps() is combined with that
    // image's pixels there, read from its own file and scaled to this
    // image's pixels by the nearest pixel: OR of the stored bits (partner
    // bits inverted first when its photometric differs) for foreground
    // index 1, AND for 0. An image that IsMergeable refuses is copied as
    // ConvertAndWrite does, and the output goes with its world file as
    // there. False when the output could not be written (the target stays
    // as it was; an image or partner whose pixels cannot be read is named to
    // the user, 127); true when written or when the user cancelled through
    // progress, which then writes nothing.
    bool MergeBitonal(const std::string& outputPath, int32_t tileSize, bool uncompressed,
                      int foregroundIndex, MergeProgress& progress, pw::ui::MessageBoxes& messages);
    // Writes the ".tfw" world file of an output scaled down by factor whose
    // source is height pixels high, from the image's pixel sizes. The old
    // file stays unless the new one is complete; false when it could not
    // be written.
    bool WriteWorldFile(const std::string& outputPath, double originX, double originY,
                        int32_t height, double factor, double rotation) const;

    // How the outputs written from now on find the other images that read
    // their world file (see ConvertAndWrite): by lookup, from a run's
    // listing of its folder (ListedTiffWorldFileReaders); an empty lookup
    // goes back to TiffWorldFileReaders, which lists the folder each time.
    void SetWorldFileReaders(SiblingReaderLookup lookup) { worldFileReaders_ = std::move(lookup); }

    bool IsGeoReferenced() const { return geoReferenced_; }
    void SetGeoReferenced(bool value) { geoReferenced_ = value; }
    // Clears the georeferencing, the footprint, the size and the format
    // name; keeps the path and the descriptors.
    void ResetGeoReference();

    double GetPixelSizeX() const { return pixelSizeX_; }
    double GetPixelSizeY() const { return pixelSizeY_; }
    void SetPixelSize(double x, double y);
    double GetOriginX() const { return originX_; }
    double GetOriginY() const { return originY_; }
    void SetOrigin(double x, double y);
    // Radians, counter-clockwise about the lower-left corner.
    double GetRotation() const { return rotation_; }
    void SetRotation(double radians) { rotation_ = radians; }

    // Lower-left, upper-left, upper-right, lower-right before rotation.
    const CCornerQuad& GetFootprint() const { return footprint_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // The library's name of the file format; empty when it names none.
    const std::string& GetFormatName() const { return formatName_; }
    std::string GetPath() const { return path_; }
    void SetPath(const std::string& path) { path_ = path; }

    // Images whose footprints overlap this one; not owned.
    std::vector<CRasterImage*>& Overlaps() { return overlaps_; }
    const std::vector<CRasterImage*>& Overlaps() const { return overlaps_; }

    // The file opened for reading, and the output being written; null
    // handles when none is open.
    const PxFileDesc& InputDescriptor() const { return input_; }
    PxFileDesc& OutputDescriptor() { return output_; }
    // Drops the output; an output not written leaves its target as it was.
    void ReleaseOutput() { output_.release(); }

private:
    // The world file of an output as WriteWorldFile writes it; nothing when
    // a number does not fit the format.
    std::optional<std::string> WorldFileText(double originX, double originY, int32_t height,
                                             double factor, double rotation) const;
    // Writes pixels to the output CreateTiffOutput opened, and drops the
    // output. A georeferenced image's world file at factor is replaced
    // together with the image, once both are complete; the replaced file's
    // world files go as ConvertAndWrite says.
    bool WriteOutput(const Pxf& pixels, const std::string& outputPath, double factor);

    double pixelSizeX_ = 0;
    double pixelSizeY_ = 0;
    double originX_ = 0;
    double originY_ = 0;
    double rotation_ = 0;
    PxFileDesc output_;
    PxFileDesc input_;
    bool geoReferenced_ = false;
    SiblingReaderLookup worldFileReaders_;
    std::vector<CRasterImage*> overlaps_;
    CCornerQuad footprint_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::string formatName_;
    std::string path_;
};
