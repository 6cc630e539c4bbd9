#pragma once

#include <map>
#include <string>

// The plug-in's texts by id: source names and world-file extensions.
//
// A localized copy may be installed as a text file of its own,
// <InstallDir>/Support/qvcorres.txt (InstallDir from the settings), one
// "id text" pair a line, '#' starting a comment line. Ids the file lacks, or
// gives an empty text, keep the built-in English texts. No code is loaded.
namespace correlation {

enum TextId : int {
    ImageFileText = 1,
    ResourceFileText = 2,
    WorldFileText = 3,
    TabFileText = 4,
    EcwFormatText = 5,
    MrSidFormatText = 6,
    ApplicationTitleText = 57344,
    FirstWorldExtensionText = 57345, // ".bpw"; the table runs in the order of worldExtensionFormats
    OtherWorldExtensionText = 57359, // ".wld"
};

class CorrelationTexts {
public:
    // Built-in texts only.
    CorrelationTexts();
    // Built-in texts with the localized file of that install folder over them.
    static CorrelationTexts fromInstallFolder(const std::string& installDir);
    // The texts of the installation named in the settings, loaded once.
    static const CorrelationTexts& installed();

    // The text of an id; empty for an id that has none.
    const std::string& text(int id) const;

private:
    void overlay(const std::string& path);

    std::map<int, std::string> texts_;
};

// Short for CorrelationTexts::installed().text(id).
const std::string& correlationText(int id);

} // namespace correlation
