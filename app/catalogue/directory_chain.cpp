#include "catalogue_paths.h"

#include "path_names.h"
#include "plain_text.h"

#include <algorithm>
#include <sys/stat.h>

bool CreateDirectoryChain(std::string_view path) {
    const std::string whole(catalogue::TrimBlanks(path));
    std::string candidate = whole;
    // Each folder made lets the next try start at the whole path again;
    // there can be no more of them than the path has levels.
    auto creationsLeft = std::count(whole.begin(), whole.end(), '/') + 1;
    for (;;) {
        if (catalogue::IsExistingFolder(candidate))
            return candidate == whole;
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            if (--creationsLeft < 0)
                return false;
            candidate = whole;
            continue;
        }
        const size_t slash = candidate.rfind('/');
        if (slash == std::string::npos)
            return false;
        candidate.resize(slash);
    }
}
