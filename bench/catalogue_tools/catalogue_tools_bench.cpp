// The catalogue tools on large images, each run in a child process beside
// GDAL doing the same work, with wall time and peak resident size, medians
// of runs taking turns:
//  (a) the sub-sampler on an RGB and a bitonal (CCITT G4) catalogue image by
//      2, 4 and 8 into 128 x 128 tiled TIFFs, beside gdal_translate -outsize
//      -r nearest to the same tiled output, with GDAL's default block cache
//      (5 % of memory: its peak size is mostly that cache) and with
//      GDAL_CACHEMAX=64; for the uncompressed RGB image also beside the
//      floor: a child that only reads the rows kept, with the calls the
//      library makes (a seek and a read a row), and writes as many bytes as
//      the tiled output holds, synced to disk as ours is (gdal_translate
//      does not sync its output);
//  (b) the bitonal merger on a 3 x 3 grid of G4 sheets overlapping by 10 %,
//      beside a shell script of gdal_translate runs cutting out every
//      overlap window and writing every sheet as a tiled G4 TIFF, plus a
//      bitwise OR of the windows with gdal_calc.py when it runs (else the
//      windows alone: a lower bound). That is many processes writing
//      intermediate files, not the same work: the output says how many and
//      what their start-up alone costs;
//  (c) the sub-sampler by 4 over a catalogue of many small georeferenced
//      tiles: a first run into an empty folder beside a re-run into the
//      same folder over its own outputs (each replaced, Yes To All), which
//      should cost what the first run does; in memory (tmpfs), where the
//      run's own work shows, and in the work folder, where the syncs of the
//      safe writes weigh most (a replacing write syncs once more).
//
// Our side runs in a forked child, without a program start-up; every ratio
// takes the peer's start-up (measured apart, in turns) out of its time.
//
//   catalogue_tools_bench [rgb side (20000)] [bitonal side (40000)]
//                         [sheet side (10000)] [work folder (/tmp)] [runs (3)]
//                         [tiles (2000)]
//
// A side or a count of 0 leaves that part out.

#include "bitonal_merger.h"
#include "catalogue_documents.h"
#include "child_measure.h"
#include "file_bytes.h"
#include "file_dialogs.h"
#include "headless_ui.h"
#include "message_boxes.h"
#include "px80.h"
#include "raster_image.h"
#include "recent_catalogues.h"
#include "rgb_tiff.h"
#include "shell_command.h"
#include "sub_sampler.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "time_ratio.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using pwbench::NoFileDialogs;
using pwbench::PrintedMessages;

class Overwrite final : public FileExistsQuestion {
public:
    int Ask(const ExistingOutput&) override { return YesToAll; }
};

// A drawing: a grid of lines, frames and patches of dense strokes; one bit
// per pixel, 1 for ink.
void drawingRow(uint32_t y, uint32_t side, unsigned seed, std::vector<uint8_t>& row) {
    std::fill(row.begin(), row.end(), 0);
    const auto ink = [&](uint32_t x) { row[x / 8] |= uint8_t(0x80 >> (x % 8)); };
    if ((y + seed * 7) % 400 < 3) {
        for (uint32_t x = 0; x < side; ++x)
            ink(x);
        return;
    }
    for (uint32_t x = (seed * 13) % 300; x < side; x += 300)
        for (uint32_t t = 0; t < 3 && x + t < side; ++t)
            ink(x + t);
    if ((y / 64 + seed) % 5 == 0) {
        uint32_t noise = y * 2654435761u + seed;
        for (uint32_t x = 0; x < side; x += 8) {
            noise = noise * 1664525u + 1013904223u;
            if ((x / 512) % 3 == 0)
                row[x / 8] |= uint8_t(noise >> 24) & uint8_t(noise >> 16);
        }
    }
}

// Writes a bitonal sheet, uncompressed, then lets tiffcp code it as G4.
bool makeG4Sheet(const std::string& path, uint32_t side, unsigned seed) {
    const std::string plain = path + ".plain.tif";
    TIFF* tif = TIFFOpen(plain.c_str(), uint64_t(side) * side / 8 > (3ull << 30) ? "w8" : "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 256);
    std::vector<uint8_t> row((side + 7) / 8);
    bool ok = true;
    for (uint32_t y = 0; y < side && ok; ++y) {
        drawingRow(y, side, seed, row);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    ok = ok &&
         runCommand("tiffcp -c g4 -r 256 " + shellQuoted(plain) + " " + shellQuoted(path)) == 0;
    std::filesystem::remove(plain);
    return ok;
}

bool makeRgb(const std::string& path, uint32_t side) {
    return pwbench::writeRgbTiff(path, side, [side](uint32_t y, uint8_t* row) {
        uint32_t noise = y * 40503u;
        for (uint32_t x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const bool stroke = (x + y) % 97 < 3;
            const uint8_t base = uint8_t(((x / 200) * 37 + (y / 150) * 53) & 0xff);
            row[3 * x] = stroke ? uint8_t(noise >> 24) : base;
            row[3 * x + 1] = stroke ? uint8_t(noise >> 16) : uint8_t(base / 2 + 60);
            row[3 * x + 2] = stroke ? uint8_t(noise >> 8) : uint8_t(255 - base);
        }
    });
}

void writeWorldFile(const std::string& image, double x, double y, uint32_t side) {
    char text[160];
    std::snprintf(text, sizeof text, "1\n0\n0\n-1\n%.1f\n%.1f\n", x + 0.5, y + side - 0.5);
    writeFileBytes(std::filesystem::path(image).replace_extension(".tfw").string(), text);
}

// Runs a tool in this (child) process over a catalogue of the images.
template <class Run> bool runTool(const std::vector<std::string>& images, Run run) {
    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    bool ok = true;
    {
        PrintedMessages messages;
        NoFileDialogs dialogs;
        Overwrite question;
        raster::RecentCatalogues recent;
        raster::CatalogueDocuments documents(recent, messages, dialogs);
        documents.NewCatalogue();
        for (const std::string& path : images) {
            CRasterImage image;
            if (!image.OpenImage(path) || !image.IsGeoReferenced())
                return false;
            auto entry = std::make_unique<CRasterCatalogueEntry>(
                path, image.GetFootprint().GetBoundingBox());
            entry->SetFullPath(path);
            documents.Current()->Add(std::move(entry));
        }
        raster::CatalogueToolServices services{documents, messages, question, nullptr, {}, {}};
        std::vector<std::unique_ptr<CRasterImage>> opened;
        ok = run(services, opened) == raster::ToolOutcome::Written;
    }
    pxRep->leave();
    return ok;
}

// Runs a tool in a forked child over a catalogue of the images, writing its
// outputs and the new catalogue (named catalogue) into folder.
template <class Tool>
pwbench::ChildMeasure measureTool(const std::vector<std::string>& images, const std::string& folder,
                                  const char* catalogue, bool uncompressed, Tool tool) {
    return pwbench::measureInChild([&] {
        return runTool(images, [&](raster::CatalogueToolServices& s, auto& opened) {
            raster::CatalogueToolChoices c;
            c.newCataloguePath = folder + "/" + catalogue;
            c.destinationFolder = folder;
            c.uncompressed = uncompressed;
            return tool(c, s, opened);
        });
    });
}

std::string percentOf(int factor) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", 100.0 / factor);
    return text;
}

int runs = 3;
// What gdal_translate and gdal_calc.py cost before doing any work.
std::vector<pwbench::ChildMeasure> startUp;

// Ours against a peer less `idle`, the start-up of its processes.
void ratio(const char* peerName, const pwbench::ChildMeasure& ours,
           const pwbench::ChildMeasure& peer, double idle) {
    if (ours.ok && peer.ok)
        pwbench::printTimeRatio(peerName, ours.seconds, pwbench::lessStartUp(peer, idle),
                                "its start-up taken out");
}

// The least a sub-sampler by `factor` does on an uncompressed strip image:
// read each source row it keeps, a seek and a read each as the library
// makes them, and write the bytes of its 128 x 128 tiled output to disk (a
// file written and synced, as ours is before it replaces the target).
bool subSampleFloor(const std::string& image, int factor, const std::string& out) {
    TIFF* tif = TIFFOpen(image.c_str(), "r");
    if (!tif)
        return false;
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const uint64_t rowBytes = uint64_t(width) * 3;
    const auto outWidth = uint32_t(width / double(factor) + 0.5);
    const auto outHeight = uint32_t(height / double(factor) + 0.5);
    std::vector<uint64_t> offsets;
    for (uint32_t d = 0; d < outHeight; ++d) {
        const uint32_t y = std::min(height - 1, uint32_t((d + 0.5) * factor));
        offsets.push_back(TIFFGetStrileOffset(tif, y / rowsPerStrip) +
                          (y % rowsPerStrip) * rowBytes);
    }
    TIFFClose(tif);
    const int in = ::open(image.c_str(), O_RDONLY);
    const int written = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && written >= 0;
    std::vector<uint8_t> row(rowBytes);
    for (uint64_t offset : offsets)
        ok = ok && ::lseek(in, off_t(offset), SEEK_SET) == off_t(offset) &&
             ::read(in, row.data(), rowBytes) == ssize_t(rowBytes);
    const uint64_t tileBytes = 128 * 128 * 3;
    const uint64_t tiles = uint64_t((outWidth + 127) / 128) * ((outHeight + 127) / 128);
    std::vector<uint8_t> tile(tileBytes, 0x55);
    for (uint64_t t = 0; ok && t < tiles; ++t)
        ok = ::write(written, tile.data(), tileBytes) == ssize_t(tileBytes);
    if (in >= 0)
        ::close(in);
    // Ours syncs its output before it takes the target's name.
    if (written >= 0)
        ok = ::fsync(written) == 0 && ::close(written) == 0 && ok;
    return ok;
}

// The same program with GDAL's block cache held to 64 MB.
std::vector<std::string> withSmallCache(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "GDAL_CACHEMAX=64"});
    return args;
}

void subSampleRow(const TempFolder& folder, const std::string& image, const char* kind, int factor,
                  bool bitonal) {
    const std::string floorOut = folder.path("floor_" + std::string(kind) + ".tif");
    const std::string name = std::string(kind) + "_" + std::to_string(factor);
    const std::string ours = folder.path("ours_" + name);
    const std::string gdal = folder.path("gdal_" + name);
    std::filesystem::create_directories(ours);
    std::filesystem::create_directories(gdal);
    std::printf("(a) %s by %d, median of %d\n", kind, factor, runs);
    const auto mine = [&] {
        // Each run writes into an empty folder, as the first one does.
        std::filesystem::remove_all(ours);
        std::filesystem::create_directories(ours);
        return measureTool({image}, ours, "sub.ric", true, [&](auto& c, auto& s, auto& opened) {
            return raster::SubSampleCatalogue(double(factor), c, "", s, nullptr, opened);
        });
    };
    std::vector<std::string> args = {"gdal_translate",
                                     "-q",
                                     "-r",
                                     "nearest",
                                     "-outsize",
                                     percentOf(factor) + "%",
                                     percentOf(factor) + "%",
                                     "-co",
                                     "TILED=YES",
                                     "-co",
                                     "BLOCKXSIZE=128",
                                     "-co",
                                     "BLOCKYSIZE=128",
                                     "-co",
                                     "TFW=YES"};
    if (bitonal) {
        args.push_back("-co");
        args.push_back("NBITS=1");
    }
    args.push_back(image);
    args.push_back(gdal + "/out.tif");
    std::vector<std::function<pwbench::ChildMeasure()>> sides = {
        mine, [&] { return pwbench::measureProgram(args, false); },
        [&] { return pwbench::measureProgram(withSmallCache(args), false); }};
    // The floor holds for uncompressed rows only; coded ones must be decoded.
    if (!bitonal)
        sides.push_back([&] {
            return pwbench::measureInChild([&] { return subSampleFloor(image, factor, floorOut); });
        });
    const auto m = pwbench::medianMeasuresTakingTurns(sides, runs);
    pwbench::printMeasure("ours", m[0]);
    pwbench::printMeasure("gdal_translate, default cache", m[1]);
    pwbench::printMeasure("gdal_translate, GDAL_CACHEMAX=64", m[2]);
    if (!bitonal)
        pwbench::printMeasure("floor: rows kept read, output written", m[3]);
    ratio("GDAL (default cache)", m[0], m[1], startUp[0].seconds);
    ratio("GDAL (GDAL_CACHEMAX=64)", m[0], m[2], startUp[0].seconds);
    if (!bitonal && m[3].ok)
        pwbench::printTimeRatio("floor", m[0].seconds, m[3].seconds,
                                "both forked children, the same reads, both synced");
    std::filesystem::remove(floorOut);
    std::filesystem::remove_all(ours);
    std::filesystem::remove_all(gdal);
}

void mergeRow(const TempFolder& folder, uint32_t side) {
    const uint32_t step = side - side / 10;
    std::vector<std::string> sheets;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const std::string path = folder.path("sheet" + std::to_string(r * 3 + c) + ".tif");
            if (!makeG4Sheet(path, side, unsigned(r * 3 + c))) {
                std::printf("cannot write the G4 sheets (tiffcp missing?)\n");
                return;
            }
            writeWorldFile(path, double(c) * step, double(r) * step, side);
            sheets.push_back(path);
        }
    std::printf("(b) 3 x 3 grid of %u x %u G4 sheets, 10 %% overlap -> tiled G4\n", side, side);
    const std::string ours = folder.path("merged_ours");
    std::filesystem::create_directories(ours);
    const auto mine = [&] {
        std::filesystem::remove_all(ours);
        std::filesystem::create_directories(ours);
        return measureTool(sheets, ours, "merged.ric", false, [&](auto& c, auto& s, auto& opened) {
            return raster::MergeCatalogue(1, c, "", s, nullptr, opened);
        });
    };

    // Every overlap window of every sheet cut out, each sheet written out.
    const bool calc = runCommand("gdal_calc.py --help >/dev/null 2>&1") == 0;
    const std::string gdal = folder.path("merged_gdal");
    std::filesystem::create_directories(gdal);
    std::string script = "set -e\n";
    int translates = 0, calcs = 0;
    const std::string tiled = " -q -co TILED=YES -co BLOCKXSIZE=128 -co BLOCKYSIZE=128 "
                              "-co COMPRESS=CCITTFAX4 -co NBITS=1 ";
    for (int a = 0; a < 9; ++a) {
        const int ar = a / 3, ac = a % 3;
        for (int b = 0; b < 9; ++b) {
            const int br = b / 3, bc = b % 3;
            if (a == b || std::abs(ar - br) > 1 || std::abs(ac - bc) > 1)
                continue;
            // The window of a that b covers and the same ground in b, in
            // pixels (rows from the top).
            const auto window = [&](int from, int to) {
                return std::pair<uint32_t, uint32_t>{to > from ? step : 0,
                                                     to < from ? side - step : side};
            };
            const auto [ax0, ax1] = window(ac, bc);
            const auto [ay0, ay1] = window(br, ar);
            const auto [bx0, bx1] = window(bc, ac);
            const auto [by0, by1] = window(ar, br);
            const std::string pair = std::to_string(a) + "_" + std::to_string(b);
            const std::string wa = gdal + "/wa" + pair + ".tif";
            const std::string wb = gdal + "/wb" + pair + ".tif";
            const auto cut = [&](int sheet, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                                 const std::string& out) {
                return "gdal_translate" + tiled + "-srcwin " + std::to_string(x0) + " " +
                       std::to_string(y0) + " " + std::to_string(x1 - x0) + " " +
                       std::to_string(y1 - y0) + " " + shellQuoted(sheets[size_t(sheet)]) + " " +
                       shellQuoted(out) + "\n";
            };
            script += cut(a, ax0, ax1, ay0, ay1, wa) + cut(b, bx0, bx1, by0, by1, wb);
            translates += 2;
            calcs += calc;
            if (calc)
                script += "gdal_calc.py --quiet --overwrite -A " + shellQuoted(wa) + " -B " +
                          shellQuoted(wb) + " --calc='numpy.bitwise_or(A,B)' --outfile " +
                          shellQuoted(gdal + "/or" + pair + ".tif") + "\n";
        }
        script += "gdal_translate" + tiled + shellQuoted(sheets[size_t(a)]) + " " +
                  shellQuoted(gdal + "/s" + std::to_string(a) + ".tif") + "\n";
        ++translates;
    }
    const auto m = pwbench::medianMeasuresTakingTurns(
        {mine,
         [&] {
             return pwbench::measureProgram({"sh", "-c", script}, false);
         }},
        runs);
    std::printf("  median of %d\n", runs);
    pwbench::printMeasure("ours", m[0]);
    pwbench::printMeasure(calc ? "gdal windows+calc" : "gdal windows", m[1]);
    if (!calc)
        std::printf("  (gdal_calc.py does not run here: GDAL's figure leaves the combine out)\n");
    const double idle = translates * startUp[0].seconds + (calc ? calcs * startUp[1].seconds : 0);
    ratio("GDAL", m[0], m[1], idle);
    std::printf("  not the same work: GDAL's side is %d gdal_translate and %d gdal_calc.py\n"
                "  processes writing intermediate files; their start-up alone (%.3f s and\n"
                "  %.3f s each, %.2f s in all) is taken out of the ratio\n",
                translates, calc ? calcs : 0, startUp[0].seconds, startUp[1].seconds, idle);
}

// A 64 x 64 RGB tile with its world file, placed on a grid.
bool makeTile(const std::string& path, int index) {
    if (!pwbench::writeRgbTiff(path, 64, [index](uint32_t y, uint8_t* row) {
            for (uint32_t x = 0; x < 3 * 64; ++x)
                row[x] = uint8_t(x + y + unsigned(index));
        }))
        return false;
    writeWorldFile(path, 400000.0 + (index % 100) * 64.0, 5600000.0 + (index / 100) * 64.0, 64);
    return true;
}

void reRunRow(const TempFolder& folder, int count, const char* where) {
    const std::string tiles = folder.path("tiles");
    const std::string out = folder.path("tiles_by_4");
    std::filesystem::create_directories(tiles);
    std::vector<std::string> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(tiles + "/tile_" + std::to_string(i) + ".tif");
        if (!makeTile(images.back(), i)) {
            std::printf("cannot write the tiles\n");
            return;
        }
    }
    const auto subSample = [&] {
        return measureTool(images, out, "tiles.ric", true, [&](auto& c, auto& s, auto& opened) {
            return raster::SubSampleCatalogue(4, c, "", s, nullptr, opened);
        });
    };
    std::printf("(c) %d RGB 64 x 64 tiles by 4 %s, median of %d\n", count, where, runs);
    const auto m = pwbench::medianMeasuresTakingTurns({[&] {
                                                           std::filesystem::remove_all(out);
                                                           return subSample();
                                                       },
                                                       subSample},
                                                      runs);
    pwbench::printMeasure("ours, first run into an empty folder", m[0]);
    pwbench::printMeasure("ours, re-run over its own outputs", m[1]);
    const auto perSecond = [count](const pwbench::ChildMeasure& run) {
        return run.seconds > 0 ? count / run.seconds : 0.0;
    };
    if (m[0].ok && m[1].ok)
        std::printf("  images per second: %.0f first, %.0f re-run; re-run / first: %.2f\n",
                    perSecond(m[0]), perSecond(m[1]), m[1].seconds / m[0].seconds);
    std::filesystem::remove_all(tiles);
    std::filesystem::remove_all(out);
}

} // namespace

int main(int argc, char** argv) {
    const auto side = [&](int i, uint32_t fallback) {
        return argc > i ? uint32_t(std::strtoul(argv[i], nullptr, 10)) : fallback;
    };
    const uint32_t rgbSide = side(1, 20000), bitonalSide = side(2, 40000),
                   sheetSide = side(3, 10000);
    const TempFolder folder("cataloguetoolsbench", argc > 4 ? argv[4] : "/tmp");
    if (argc > 5)
        runs = std::max(1, std::atoi(argv[5]));
    const int tiles = argc > 6 ? std::max(0, std::atoi(argv[6])) : 2000;
    if (!haveTools({"gdal_translate", "tiffcp"})) {
        std::printf("gdal_translate or tiffcp is not installed\n");
        return 1;
    }
    startUp = pwbench::medianMeasuresTakingTurns(
        {[] {
             return pwbench::measureProgram({"gdal_translate", "--version"}, true);
         },
         [] {
             return pwbench::measureProgram({"gdal_calc.py", "--help"}, true);
         }},
        5);
    std::printf("%s\n", pwbench::kRatioDirection);
    std::printf("gdal_translate start-up alone: %.3f s, part of each gdal_translate figure and\n"
                "taken out of each ratio (our side runs in a forked child); ours syncs each\n"
                "output to disk before it replaces the target, gdal_translate does not\n",
                startUp[0].seconds);
    if (rgbSide > 0) {
        const std::string rgb = folder.path("rgb.tif");
        if (!makeRgb(rgb, rgbSide))
            return 1;
        writeWorldFile(rgb, 500000, 6000000, rgbSide);
        std::printf("RGB image %u x %u, uncompressed strips\n", rgbSide, rgbSide);
        for (int factor : {2, 4, 8})
            subSampleRow(folder, rgb, "rgb", factor, false);
        std::filesystem::remove(rgb);
    }
    if (bitonalSide > 0) {
        const std::string sheet = folder.path("bitonal.tif");
        if (!makeG4Sheet(sheet, bitonalSide, 3))
            return 1;
        writeWorldFile(sheet, 500000, 6000000, bitonalSide);
        std::printf("bitonal image %u x %u, G4 strips of 256 rows\n", bitonalSide, bitonalSide);
        for (int factor : {2, 4, 8})
            subSampleRow(folder, sheet, "bitonal", factor, true);
        std::filesystem::remove(sheet);
    }
    if (sheetSide > 0)
        mergeRow(folder, sheetSide);
    if (tiles > 0) {
        // In memory the run's own work shows; on the disk its syncs weigh
        // most, and replacing an output syncs once more than a new one.
        if (std::filesystem::is_directory("/dev/shm")) {
            const TempFolder memory("cataloguetoolsbench", "/dev/shm");
            reRunRow(memory, tiles, "in memory (/dev/shm)");
        }
        reRunRow(folder, tiles, "in the work folder");
    }
    return 0;
}
