/*
 * Provides the text for each numeric id. The texts start from built-in defaults, and lines from a
 * text file under the installation folder can replace them. The installed set is built once, on
 * first use, from the InstallDir setting and then shared; correlationText looks up through it. An
 * unknown id gives an empty string.
 */
#include "correlation_texts.h"

#include <charconv>
#include <fstream>

#include "correlation_settings.h"

namespace correlation {

namespace {

struct BuiltInText {
    int id;
    const char* text;
};

// These defaults hold for any id the overlay file leaves out; the source names here are the names
// findSource matches.
constexpr BuiltInText kBuiltInTexts[] = {
    {ImageFileText, "Image File"},
    {ResourceFileText, "Resource File"},
    {WorldFileText, "World File"},
    {TabFileText, "MapInfo Tab File"},
    {EcwFormatText, "ECW Format"},
    {MrSidFormatText, "MrSID Format"},
    {ApplicationTitleText, "Lineaform"},
    {57345, ".bpw"},
    {57346, ".clw"},
    {57347, ".fiw"},
    {57348, ".blw"},
    {57349, ".gfw"},
    {57350, ".q4w"},
    {57351, ".qsw"},
    {57352, ".jgw"},
    {57353, ".pxw"},
    {57354, ".ptw"},
    {57355, ".pgw"},
    {57356, ".rcw"},
    {57357, ".taw"},
    {57358, ".tfw"},
    {OtherWorldExtensionText, ".wld"},
};

constexpr const char* kLocalizedTextsFile = "/Support/qvcorres.txt";

} // namespace

CorrelationTexts::CorrelationTexts() {
    // Every built-in id is present before any overlay is applied.
    for (const auto& entry : kBuiltInTexts)
        texts_[entry.id] = entry.text;
}

CorrelationTexts CorrelationTexts::fromInstallFolder(const std::string& installDir) {
    CorrelationTexts texts;
    // Without an install folder, only the built-in texts are used.
    if (!installDir.empty())
        texts.overlay(installDir + kLocalizedTextsFile);
    return texts;
}

const CorrelationTexts& CorrelationTexts::installed() {
    // A function-local static, so the setting and the file are read once per process and later
    // calls reuse the result.
    static const CorrelationTexts texts = fromInstallFolder(installDirectory());
    return texts;
}

const std::string& CorrelationTexts::text(int id) const {
    // Returned by reference for unknown ids, so the result stays valid for the life of the
    // program.
    static const std::string none;
    const auto found = texts_.find(id);
    return found == texts_.end() ? none : found->second;
}

void CorrelationTexts::overlay(const std::string& path) {
    // A missing or unreadable file yields no lines and leaves the texts unchanged.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Strips a carriage return, so files with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        int id = 0;
        // The id is the leading decimal number; a line that does not start with one is skipped.
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), id);
        if (error != std::errc())
            continue;
        const auto textStart =
            line.find_first_not_of(" \t", static_cast<size_t>(end - line.data()));
        // For example, "12 Texte" sets id 12 to "Texte", while "12Texte" has no blank after the
        // number and "12 " has no text, so both are skipped.
        if (textStart == std::string::npos || textStart == static_cast<size_t>(end - line.data()))
            continue; // no separator or no text: the built-in text stays
        // Everything after the blanks is kept, including trailing spaces, and it replaces any
        // earlier text for that id.
        texts_[id] = line.substr(textStart);
    }
}

const std::string& correlationText(int id) {
    // The first call loads the installed texts.
    return CorrelationTexts::installed().text(id);
}

} // namespace correlation
