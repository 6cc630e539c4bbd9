/*
 * Expands an LZW byte stream with qpdf, which serves as a second decoder. The bytes go into a
 * small PDF built in memory as object 3, with LZWDecode and the chosen EarlyChange. That PDF is
 * written into a new temporary folder, and qpdf is run through the shell to print object 3's
 * filtered data into a file. The file is read back as the result. The folder is removed whether or
 * not qpdf succeeded, and exit statuses are read from the shell's wait status.
 */
#include "qpdf_lzw.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lzwtest {

namespace {

// A PDF whose object 3 is the LZW stream; offsets in the cross-reference
// table are computed as the file is built.
std::string pdfWithLzwStream(const std::vector<uint8_t>& encoded, bool earlyChange) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // The offset is recorded before the object is appended, and the object number is the count
    // after the push, so objects are numbered from 1. The first object starts at offset 9, just
    // after the 9-byte header line.
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [] /Count 0 >>");
    // Length is the encoded byte count. The bytes are copied into the string by iterator, so zero
    // bytes inside the stream are kept.
    object("<< /Length " + std::to_string(encoded.size()) +
           " /Filter /LZWDecode /DecodeParms << /EarlyChange " + (earlyChange ? "1" : "0") +
           " >> >>\nstream\n" + std::string(encoded.begin(), encoded.end()) + "\nendstream");
    const size_t xref = pdf.size();
    // The subsection starts at object 0 and counts one more than the objects, for the free entry 0
    // that the fixed line writes.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // Each entry is exactly 20 bytes, a 10-digit zero-padded offset then " 00000 n \n", as the
        // cross-reference table requires.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

int runShell(const std::string& command) {
    const int status = std::system(command.c_str());
    // -1 from std::system means no shell could be started. A shell killed by a signal also maps to
    // -1, so only a normal exit yields its exit code.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::string qpdfMissingReason() {
    if (runShell("qpdf --version >/dev/null 2>&1") != 0)
        return "qpdf is not installed (scripts/install-deps installs it)";
    return {};
}

std::optional<std::vector<uint8_t>> qpdfDecodeLzw(const std::vector<uint8_t>& encoded,
                                                  bool earlyChange) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed. On failure, nothing has been created and nullopt is returned.
    std::string folder = (std::filesystem::temp_directory_path() / "lzwqpdfXXXXXX").string();
    if (!mkdtemp(folder.data()))
        return std::nullopt;
    const std::string input = folder + "/stream.pdf";
    const std::string output = folder + "/decoded.bin";
    // The temporary stream is closed at the end of this statement, so the PDF is complete on disk
    // before qpdf runs.
    std::ofstream(input, std::ios::binary) << pdfWithLzwStream(encoded, earlyChange);
    // Exit status 3 means warnings only.
    const int status = runShell("qpdf --show-object=3 --filtered-stream-data '" + input + "' > '" +
                                output + "' 2>/dev/null");
    std::optional<std::vector<uint8_t>> result;
    // Any other status, including -1 from runShell, leaves the result empty and the output file
    // unread.
    if (status == 0 || status == 3) {
        std::ifstream in(output, std::ios::binary);
        result.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The folder is cleared on both paths, after the output has been read into memory.
    std::filesystem::remove_all(folder);
    return result;
}

} // namespace lzwtest
