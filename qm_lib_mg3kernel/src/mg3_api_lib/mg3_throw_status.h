#pragma once

namespace Quillmark {

// Throws the exception that a non-zero kernel status stands for: Exception
// with the catalogue text of the status (2007 throws Interrupt). Never
// returns.
[[noreturn]] void throwStatus(int status);

} // namespace Quillmark
