#pragma once

#include "raster_catalogue.h"

#include <string>
#include <string_view>
#include <unordered_set>

// Path operations on catalogues and their images. Paths are native '/'
// paths; stored paths written on Windows are understood as well.

// The path of "to" relative to the folder of "from" (both file paths),
// built from their longest common prefix compared with case: one "../"
// for every folder of "from" below that prefix, then the rest of "to".
// "to" unchanged when the two share no folder.
std::string RelativePath(std::string_view from, std::string_view to);

// Creates the folder with every missing folder above it; the path is
// trimmed of blanks first. True when the folder exists at the end.
bool CreateDirectoryChain(std::string_view path);

// The path made absolute against the working folder of this moment,
// without "." or ".." folders or doubled '/'; empty stays empty. A path
// kept for later (a catalogue's) is made absolute where it enters, so that
// a later change of the working folder (the folder pickers make one) does
// not move it.
std::string AbsolutePath(const std::string& path);

// True when the two paths name the same file, compared as cleaned
// absolute paths without regard to letter case.
bool SamePathIgnoringCase(const std::string& a, const std::string& b);
// True when a and b name one file or folder: SamePathIgnoringCase, or,
// when both exist, the same one on disk (links, other spellings).
bool IsSameFile(const std::string& a, const std::string& b);
// True when a and b name one catalogue file as far as the file system
// tells: when both exist, exactly when they are the same file on disk
// (names that differ in case are two files where the file system tells
// them apart); when only one exists, never (a file system that folds case
// would find both); when neither exists, SamePathIgnoringCase.
bool NameOneFile(const std::string& a, const std::string& b);
// The cleaned absolute path with its ASCII letters in lower case: two paths
// have the same key exactly when SamePathIgnoringCase holds for them.
std::string PathIdentityKey(const std::string& path);
// The identity keys of the catalogue's full paths (entries without one
// left out): a path is unique among the entries exactly when its key is not
// among them.
std::unordered_set<std::string> FullPathKeys(const CRasterCatalogue& catalogue);

// True when path is empty, there is no catalogue, or no entry other than
// the one at exclude (-1 for none) has this full path (SamePathIgnoringCase).
// Entries without a full path never match.
bool IsPathUnique(const CRasterCatalogue* catalogue, const std::string& path, int exclude);

// Looks for the image of a stored path: an absolute one where it says; a
// relative one in each folder of searchPath (separated by ';', relative
// folders taken from catalogueFolder), then in catalogueFolder. The path as
// written is tried first, then its Windows reading ('\' and "X:" as
// separators). The found path, or empty.
std::string FindImageFile(std::string_view storedPath, const std::string& catalogueFolder,
                          std::string_view searchPath);

// The absolute folder of the catalogue's file, against which its relative
// entries resolve.
std::string CatalogueFolder(const CRasterCatalogue& catalogue);
// The absolute folder of a file path (the working folder for a bare name).
std::string AbsoluteFolderOf(std::string_view filePath);

// Makes the catalogue's folder the working folder (it stays so), then gives
// every entry an existing full path: one that exists already stays, the
// others are found by FindImageFile from the catalogue's folder. Stops
// at the first entry that cannot be found, storing its index in
// unresolvedIndex (when given) and returning false; later entries stay
// as they were.
bool ResolveOnSearchPath(CRasterCatalogue& catalogue, std::string_view searchPath,
                         int* unresolvedIndex = nullptr);
