#pragma once

// The imaging library: colour spaces, file descriptors, images, filters and
// the plug-in host.
#include "cs_space.h"
#include "px_file_desc.h"
#include "px_img.h"
#include "px_lock.h"
#include "px_repository.h"
#include "px_types.h"
#include "pxf.h"
