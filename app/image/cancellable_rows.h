#pragma once

#include "pxf.h"

#include <functional>

// Passes the source's rows through and asks cancelled before every band a
// writer pulls: once it answers true the read fails, and so does the
// write, which then leaves no output behind.
Pxf CancellableRows(const Pxf& source, std::function<bool()> cancelled);
