/*
 * Declares the BMP opener, which answers null when the file is refused.
 */
#pragma once

#include "image_source.h"

#include <memory>
#include <string>

std::shared_ptr<ImageSource> openBmpSource(const std::string& path);
