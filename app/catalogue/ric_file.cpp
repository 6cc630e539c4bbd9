// RIC files: one line per entry, "\"path\",minX,minY,maxX,maxY" with the
// numbers in fixed notation with six decimals, CR LF line ends. Readers
// also accept LF line ends, a Ctrl-Z ending the file, a UTF-8 byte-order
// mark at its start, comment lines starting with "//", unquoted paths,
// blanks around paths, numbers and commas, and any text after the fourth
// number.
#include "raster_catalogue.h"

#include "line_reader.h"
#include "plain_text.h"
#include "text_file_writer.h"

#include <utility>

namespace {

using catalogue::ParseNumber;
using catalogue::SkipBlanks;

bool IsComment(std::string_view line) {
    return line.substr(0, 2) == "//";
}

// " %lf , %lf , %lf , %lf": blanks around numbers and commas, anything
// after the fourth number ignored.
bool ParseFourNumbers(std::string_view text, size_t pos, double (&numbers)[4]) {
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            pos = SkipBlanks(text, pos);
            if (pos >= text.size() || text[pos] != ',')
                return false;
            ++pos;
        }
        if (!ParseNumber(text, pos, numbers[i]))
            return false;
    }
    return true;
}

// The stored path and the four numbers of an entry line; false when the
// numbers do not parse.
bool SplitEntryLine(std::string_view line, std::string& path, double (&numbers)[4]) {
    const size_t open = SkipBlanks(line, 0);
    if (open < line.size() && line[open] == '"') {
        // A quoted path ends at the first quote that a comma and four
        // numbers follow: commas inside the path belong to it, quoted text
        // after the numbers does not.
        for (size_t close = line.find('"', open + 1); close != std::string_view::npos;
             close = line.find('"', close + 1)) {
            const size_t comma = SkipBlanks(line, close + 1);
            if (comma < line.size() && line[comma] == ',' &&
                ParseFourNumbers(line, comma + 1, numbers)) {
                path = catalogue::TrimBlanks(line.substr(open + 1, close - open - 1));
                return true;
            }
        }
    }
    // Otherwise the path runs to the first comma. Of a quoted one the
    // leading quote goes and so does the last quote before that comma, with
    // any text between it and the comma kept.
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos || !ParseFourNumbers(line, comma + 1, numbers))
        return false;
    std::string_view field = catalogue::TrimBlanks(line.substr(0, comma));
    if (field.starts_with('"')) {
        field.remove_prefix(1);
        const size_t close = field.rfind('"');
        if (close != std::string_view::npos) {
            path.assign(field.substr(0, close)).append(field.substr(close + 1));
            path = catalogue::TrimBlanks(path);
            return true;
        }
    }
    path = catalogue::TrimBlanks(field);
    return true;
}

enum class LineKind { Entry, Comment, Bad };

LineKind ParseLine(std::string_view line, std::unique_ptr<CRasterCatalogueEntry>& entry) {
    if (line.find(',') == std::string_view::npos)
        return IsComment(line) ? LineKind::Comment : LineKind::Bad;
    std::string path;
    double n[4];
    if (!SplitEntryLine(line, path, n))
        return LineKind::Bad;
    if (n[0] > n[2])
        std::swap(n[0], n[2]);
    if (n[1] > n[3])
        std::swap(n[1], n[3]);
    entry = std::make_unique<CRasterCatalogueEntry>(std::move(path),
                                                    CBoundingBox(n[0], n[1], n[2], n[3]));
    // A path or box that a RIC file cannot hold fails the read: a catalogue
    // that reads can always be written back.
    return IsStorableEntry(*entry) ? LineKind::Entry : LineKind::Bad;
}

} // namespace

bool CRasterCatalogue::ReadCatalogue() {
    std::vector<std::unique_ptr<CRasterCatalogueEntry>> read;
    const bool ok = !path_.empty() && catalogue::ForEachLine(path_, [&](std::string_view line) {
        std::unique_ptr<CRasterCatalogueEntry> entry;
        const LineKind kind = ParseLine(line, entry);
        if (kind == LineKind::Entry)
            read.push_back(std::move(entry));
        return kind != LineKind::Bad;
    });
    Clear();
    if (!ok) {
        modified_ = false;
        return false;
    }
    entries_ = std::move(read);
    return true;
}

bool CRasterCatalogue::WriteCatalogue(const std::string& path) const {
    if (path.empty() || !HasOnlyStorableEntries())
        return false;
    catalogue::TextFileWriter file(path);
    for (const auto& entry : entries_) {
        const CBoundingBox& box = entry->GetBox();
        file.Text("\"");
        file.Text(entry->GetStoredPath());
        file.Text("\"");
        for (const double value : {box.minX, box.minY, box.maxX, box.maxY}) {
            file.Text(",");
            file.Number(value);
        }
        file.EndLine();
    }
    return file.Commit();
}
