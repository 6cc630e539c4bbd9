/*
 * Picks the question's string: the plain one when no other image reads the file, else one of two
 * chosen by whether the path exists.
 */
#include "existing_output_question.h"

#include "path_names.h"

namespace {

constexpr int kReadWorldFileString = 20112;
constexpr int kNewWorldFileString = 20113;

} // namespace

int ExistingOutputString(const ExistingOutput& existing, int plainString) {
    if (existing.reader.empty())
        return plainString;
    return catalogue::PathExists(existing.path) ? kReadWorldFileString : kNewWorldFileString;
}
