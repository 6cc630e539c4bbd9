// SDL files: one polygon record of five lines per entry,
// "P,\"name\",\"name\",4" and the box's corners lower-left, lower-right,
// upper-right, upper-left, each "y,x" with six decimals, CR LF line ends.
#include "raster_catalogue.h"

#include "path_names.h"
#include "text_file_writer.h"

bool CRasterCatalogue::WriteSdl(const std::string& path) const {
    if (path.empty() || !HasOnlyStorableEntries())
        return false;
    catalogue::TextFileWriter file(path);
    for (const auto& entry : entries_) {
        const std::string_view name = catalogue::StoredFileName(entry->GetStoredPath());
        file.Text("P,\"");
        file.Text(name);
        file.Text("\",\"");
        file.Text(name);
        file.Text("\",4");
        file.EndLine();
        const CBoundingBox& box = entry->GetBox();
        const double corners[4][2] = {
            {box.minY, box.minX}, {box.minY, box.maxX}, {box.maxY, box.maxX}, {box.maxY, box.minX}};
        for (const auto& corner : corners) {
            file.Number(corner[0]);
            file.Text(",");
            file.Number(corner[1]);
            file.EndLine();
        }
    }
    return file.Commit();
}
