// RIC files: one line per entry, "\"path\",minX,minY,maxX,maxY" with the
// numbers in fixed notation with six decimals, CR LF line ends. Readers
// also accept LF line ends, comment lines starting with "//", unquoted
// paths and blanks around numbers and commas.
#include "raster_catalogue.h"

#include "line_reader.h"
#include "plain_text.h"
#include "text_file_writer.h"

#include <optional>
#include <utility>

namespace {

using catalogue::ParseNumber;
using catalogue::SkipBlanks;

bool IsComment(std::string_view line) {
    return line.substr(0, 2) == "//";
}

// The stored path of an entry line and where its numbers start.
struct PathField {
    std::string path;
    size_t numbersStart;
};

std::optional<PathField> SplitPathField(std::string_view line) {
    // A quoted path runs to the last quote that a comma follows, so commas
    // inside it belong to it.
    const size_t closingQuote = line.starts_with('"') ? line.rfind('"', line.rfind(',')) : 0;
    const size_t comma = line.find(',', closingQuote);
    if (comma == std::string_view::npos)
        return std::nullopt;
    const std::string_view field = line.substr(0, comma);
    std::string path;
    if (closingQuote > 0) {
        // Both quotes go; text between the closing quote and the comma stays.
        path.append(field.substr(1, closingQuote - 1)).append(field.substr(closingQuote + 1));
    } else {
        // A lone leading quote goes.
        path = field.substr(field.starts_with('"') ? 1 : 0);
    }
    return PathField{std::string(catalogue::TrimBlanks(path)), comma + 1};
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

enum class LineKind { Entry, Comment, Bad };

LineKind ParseLine(std::string_view line, std::unique_ptr<CRasterCatalogueEntry>& entry) {
    if (line.find(',') == std::string_view::npos)
        return IsComment(line) ? LineKind::Comment : LineKind::Bad;
    auto field = SplitPathField(line);
    double n[4];
    if (!field || !ParseFourNumbers(line, field->numbersStart, n))
        return LineKind::Bad;
    if (n[0] > n[2])
        std::swap(n[0], n[2]);
    if (n[1] > n[3])
        std::swap(n[1], n[3]);
    entry = std::make_unique<CRasterCatalogueEntry>(std::move(field->path),
                                                    CBoundingBox(n[0], n[1], n[2], n[3]));
    return entry->GetBox().IsFinite() ? LineKind::Entry : LineKind::Bad;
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
