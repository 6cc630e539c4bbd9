#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rules of the write path, kept in this one place:
//
// - Where files go. A writer's temporary file, and any old copy it keeps,
//   sit beside the file it replaces (the file a symbolic link names, so
//   that the link stays). Files that go with a path (a world file and the
//   like) are named from the path as given, in its folder, never beside a
//   link's target (sibling_names.h).
// - What a temporary is called. Where the file system has them, it has no
//   name until it is complete (O_TMPFILE). Elsewhere it is called
//   temporaryNameFor(target): "." + the target's name + ".~" + six random
//   letters or digits + six more that check the rest. A name a user gives
//   a file does not check out but by a chance of one in 62^6.
// - Under a target's name there is always the old file or the new one: a
//   plain rename replaces it in one step; an old copy kept aside for undo
//   is a hard link or, where the file system has none, a copy.
// - What may ever be removed, and when:
//   * a commit's own temporaries and old copies, once the new files hold
//     their names (or the commit is undone);
//   * a file a commit is asked to remove, unless it is one of the commit's
//     targets: the same name, the same file, or a name the folder does not
//     list as such (letter case ignored there, so it reaches another name);
//   * a dead writer's temporary: a name that checks out for the target, a
//     plain file no live writer holds locked, and only once a commit has
//     put its new file under the target's name (never while the name is
//     empty: it may be the only old copy).
//   Nothing else: no leftover that this program cannot prove its own.
namespace pw {

// A hidden name for a temporary file beside the file called `name`, as
// above, the name cut short (at a character boundary) where that is needed
// to keep within the longest name a folder holds. Names in use are not
// known here, so callers create with O_EXCL or rename without replacing and
// try again on a clash.
std::string temporaryNameFor(const std::string& name);
inline constexpr int kHiddenNameAttempts = 100;

// True when candidate is a name temporaryNameFor can give for some name.
bool isTemporaryName(std::string_view candidate);
// True when candidate is a name temporaryNameFor(name) can give.
bool isTemporaryNameFor(std::string_view candidate, const std::string& name);

// True when the file `name` in the folder may be removed by a commit that
// replaces the files `targets` there.
bool mayRemoveBeside(int folderFd, const std::string& name,
                     const std::vector<std::string>& targets);

// Removes the temporary `candidate` of the file `target` in the folder when
// it is a dead writer's, as above. True when the name is gone.
bool removeIfStale(int folderFd, const std::string& candidate, const std::string& target);

} // namespace pw
