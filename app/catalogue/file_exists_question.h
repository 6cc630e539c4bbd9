#pragma once

#include <string>

// What an output would replace or change: an existing file at its name, or
// the world file it writes (existing or not) that another existing image
// reads, and that image.
struct ExistingOutput {
    std::string path;   // the file Yes replaces or writes
    std::string reader; // the other image that reads it; empty when none
};

// Asks the user what to do when an output file name of a batch is already
// taken by an unrelated file. The file-exists dialog implements it; tests
// answer from a script.
class FileExistsQuestion {
public:
    // The answer codes of the question.
    enum Answer : int {
        Yes = 0,       // overwrite this file
        No = 1,        // skip this input
        YesToAll = 2,  // overwrite, and every later existing name of the batch
        NoToAll = 3,   // skip, and every later input whose name exists
        Cancel = 4,    // stop the batch now (also Escape and closing the window)
        Rename = 5,    // write to the first free numbered name instead
        RenameAll = 6, // rename this and every later colliding name
    };

    virtual ~FileExistsQuestion() = default;

    // Returns one of the answer codes; any other value skips the input.
    virtual int Ask(const ExistingOutput& existing) = 0;
};

// The answers that hold for the rest of one batch; a new batch starts with
// all of them cleared. They are tested in this order: overwrite-all,
// rename-all, skip-all.
struct OutputBatchFlags {
    bool overwriteAll = false;
    bool skipAll = false;
    bool renameAll = false;
};
