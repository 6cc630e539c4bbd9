/*
 * Finds the files named after an image path with another extension (its siblings) by matching the
 * names of a folder listing without regard to ASCII case, and probes fixed lower- and upper-case
 * names where no listing is available. existingSiblings and filesSharingSiblings get their listing
 * through folderListing, which lists the folder once per folder and limit while a
 * SiblingListingScope lives on the thread, and otherwise lists it anew for each call. Separately,
 * a process-wide list shared by all threads under a mutex remembers folders found too crowded to
 * list, so they are not read again while their times stay the same.
 */
#include "sibling_names.h"

#include "ascii_case.h"

#include <algorithm>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace pw {

namespace {

// The index of the last '.' in the last path component, or the path's size when there is none:
// "a.b/c" has its dot at 1, before the slash at 3, so the result is 5 and the extension is empty.
size_t extensionStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return path.size();
    return dot;
}

// The folder part of path, '/' included; empty for a bare name.
std::string folderPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string_view namePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Maps each byte through letterCase, so the result keeps the length of text.
std::string inLetterCase(std::string_view text, char (*letterCase)(char)) {
    std::string changed(text);
    for (char& c : changed)
        c = letterCase(c);
    return changed;
}

} // namespace

std::string withoutExtension(std::string_view path) {
    return std::string(path.substr(0, extensionStart(path)));
}

std::string_view extensionOf(std::string_view path) {
    return path.substr(extensionStart(path));
}

// The size test makes the two comparisons cover all of candidate: for name "x.tif" the base is
// "x", and "X.Tfw" (5 = 1 + 4) matches ".tfw" because "X" equals "x" and ".Tfw" equals ".tfw" once
// case is ignored.
bool isSiblingName(std::string_view name, std::string_view candidate, std::string_view extension) {
    const std::string_view base = name.substr(0, extensionStart(name));
    return candidate.size() == base.size() + extension.size() &&
           sameIgnoringAsciiCase(candidate.substr(0, base.size()), base) &&
           sameIgnoringAsciiCase(candidate.substr(base.size()), extension);
}

// Identical names are not counted as sharing; "x.tif" and "X.tiff" share because their bases "x"
// and "X" differ only in case.
bool shareSiblings(std::string_view name, std::string_view otherName) {
    return name != otherName &&
           sameIgnoringAsciiCase(name.substr(0, extensionStart(name)),
                                 otherName.substr(0, extensionStart(otherName)));
}

namespace {

using Listing = std::optional<std::vector<std::string>>;
// The listings of the thread's SiblingListingScope, by folder and limit.
using Listings = std::map<std::pair<std::string, size_t>, Listing>;
// A plain pointer: a thread-local object with a destructor would be
// destroyed at thread exit, after a module holding this code is unloaded.
thread_local Listings* scopeListings = nullptr;

// A folder found to hold too many names to list, as it was then: while its
// modification and change times stay, no name has come or gone, and it is
// not listed again (a folder of 20,000 images would be read for each).
struct CrowdedFolder {
    dev_t device;
    ino_t inode;
    size_t mostNames;
    timespec modified, changed;
};
// Caps the list at 16 entries; noteCrowded drops the oldest entry when the list is full.
constexpr size_t kCrowdedFoldersKept = 16;
std::mutex crowdedLock;
std::vector<CrowdedFolder> crowdedFolders; // the last found first

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The limit must match as well, because a folder too crowded under one limit may be listed under a
// larger one.
bool isKnownCrowded(const struct stat& st, size_t mostNames) {
    const std::lock_guard<std::mutex> lock(crowdedLock);
    return std::any_of(crowdedFolders.begin(), crowdedFolders.end(), [&](const CrowdedFolder& f) {
        return f.device == st.st_dev && f.inode == st.st_ino && f.mostNames == mostNames &&
               sameTime(f.modified, st.st_mtim) && sameTime(f.changed, st.st_ctim);
    });
}

// Any older entry for the same device and inode is erased first, so each folder appears at most
// once, and the new entry goes to the front.
void noteCrowded(const struct stat& st, size_t mostNames) {
    const std::lock_guard<std::mutex> lock(crowdedLock);
    std::erase_if(crowdedFolders, [&](const CrowdedFolder& f) {
        return f.device == st.st_dev && f.inode == st.st_ino;
    });
    if (crowdedFolders.size() == kCrowdedFoldersKept)
        crowdedFolders.pop_back();
    crowdedFolders.insert(crowdedFolders.begin(),
                          {st.st_dev, st.st_ino, mostNames, st.st_mtim, st.st_ctim});
}

Listing listFolder(const std::string& prefix, size_t mostNames) {
    const std::string path = prefix.empty() ? "." : prefix;
    // Taken before the listing: a name that comes meanwhile changes the
    // times kept with a crowded folder.
    struct stat st {};
    // With no limit (SIZE_MAX) a folder is never crowded, so it is not stat'ed; when stat fails,
    // the folder is neither looked up nor recorded.
    const bool known = mostNames != SIZE_MAX && ::stat(path.c_str(), &st) == 0;
    if (known && isKnownCrowded(st, mostNames))
        return std::nullopt;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
    if (!folder)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder.get())) {
        // The test comes before the name is added, so the listing fails only when a name beyond
        // mostNames turns up; "." and ".." count toward the limit.
        if (names.size() == mostNames) {
            if (known)
                noteCrowded(st, mostNames);
            return std::nullopt;
        }
        names.emplace_back(entry->d_name);
    }
    return names;
}

} // namespace

// Only the first scope on a thread creates the map; scopes nested inside it share that map and
// leave it alone when they are destroyed.
SiblingListingScope::SiblingListingScope() : outermost_(!scopeListings) {
    if (outermost_)
        scopeListings = new Listings;
}

SiblingListingScope::~SiblingListingScope() {
    if (outermost_) {
        delete scopeListings;
        scopeListings = nullptr;
    }
}

namespace {

// The names of the folder holding path, in the order it lists them ("."
// and ".." too); nothing when it cannot be listed or holds more than
// mostNames names. Outside a scope the listing is made into unscoped.
const Listing& folderListing(const std::string& path, size_t mostNames, Listing& unscoped) {
    const std::string prefix = folderPrefix(path);
    if (!scopeListings)
        return unscoped = listFolder(prefix, mostNames);
    // The limit is part of the key, because the same folder can fail to list under one limit and
    // succeed under another; a failed listing (nullopt) is cached like a successful one.
    const auto key = std::make_pair(prefix, mostNames);
    auto found = scopeListings->find(key);
    if (found == scopeListings->end())
        found = scopeListings->emplace(key, listFolder(prefix, mostNames)).first;
    return found->second;
}

} // namespace

std::vector<std::string> existingSiblings(const std::string& path,
                                          const std::vector<std::string>& extensions) {
    const std::string prefix = folderPrefix(path);
    const std::string_view name = namePart(path);
    std::vector<std::string> found;
    const auto take = [&](std::string candidate) {
        if (isRegularFile(candidate))
            found.push_back(std::move(candidate));
    };
    Listing unscoped;
    const Listing& listing = folderListing(path, kMostNamesListedForSiblings, unscoped);
    const std::string base = withoutExtension(path);
    // Each extension scans the whole listing, so results come grouped by extension in the order
    // given, and in folder order within each group.
    for (const std::string& extension : extensions) {
        // With no listing, only the exact base plus the lower-case and then the upper-case
        // extension are tried, so a mixed-case sibling is not found.
        if (!listing) {
            take(base + inLetterCase(extension, asciiLower));
            take(base + inLetterCase(extension, asciiUpper));
            continue;
        }
        for (const std::string& other : *listing) {
            if (isSiblingName(name, other, extension))
                take(prefix + other);
        }
    }
    return found;
}

std::vector<std::string> existingSiblings(const std::string& path, std::string_view extension) {
    return existingSiblings(path, std::vector<std::string>{std::string(extension)});
}

std::string existingSibling(const std::string& path, std::string_view extension) {
    std::vector<std::string> found = existingSiblings(path, extension);
    return found.empty() ? std::string() : std::move(found.front());
}

// For "x.tif" with ".tfw" and ".wld" the result is ".tfw", ".tifw", ".wld"; for "x.tf" the derived
// ".tfw" matches the first extension and is skipped.
std::vector<std::string> worldFileExtensions(std::string_view path,
                                             std::string_view formatExtension,
                                             std::string_view lastExtension) {
    std::vector<std::string> extensions;
    const auto add = [&](std::string extension) {
        if (std::none_of(extensions.begin(), extensions.end(),
                         [&](const std::string& e) { return sameIgnoringAsciiCase(e, extension); }))
            extensions.push_back(std::move(extension));
    };
    add(std::string(formatExtension));
    const std::string_view own = extensionOf(path);
    // A size of at most 1 means no extension or a bare ".", so no derived extension is added.
    if (own.size() > 1)
        add(std::string(own) + "w");
    add(std::string(lastExtension));
    return extensions;
}

std::vector<std::string> filesSharingSiblings(const std::string& path) {
    const std::string prefix = folderPrefix(path);
    const std::string_view name = namePart(path);
    std::vector<std::string> files;
    Listing unscoped;
    // Uses no limit, so a crowded folder is still listed in full here.
    if (const Listing& listing = folderListing(path, SIZE_MAX, unscoped)) {
        for (const std::string& other : *listing) {
            std::string otherPath = prefix + other;
            if (shareSiblings(name, other) && isRegularFile(otherPath))
                files.push_back(std::move(otherPath));
        }
    }
    return files;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both paths must exist; with links followed, a link and the file it names count as one file.
bool isSameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace pw
