#pragma once

#include "file_exists_question.h"

// The string of the question asked before an output replaces or changes
// what exists, to be filled with %1 = existing.path, %2 = existing.reader:
// `plainString` (such as "The file %1 already exists. Overwrite?") when
// nothing else reads the file; for a world file that another existing
// image reads, a text that names the world file and that image.
int ExistingOutputString(const ExistingOutput& existing, int plainString);
