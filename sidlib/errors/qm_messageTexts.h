#pragma once

#include <span>

namespace Quillmark {

// The text table of one message group, indexed by slot (null for an empty
// slot); empty for a group that has none.
std::span<const char* const> messageGroup(unsigned group);

} // namespace Quillmark
