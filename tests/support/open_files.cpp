/*
 * Counts the entries of /proc/self/fd, or returns 0 when it cannot be opened.
 */
#include "open_files.h"

#include <dirent.h>

int openFiles() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr)
            ++count;
        closedir(folder);
    }
    return count;
}
