/*
 * Declares the JFIF opener, which answers null when the file is refused.
 */
#pragma once

#include "image_source.h"

#include <memory>
#include <string>

std::shared_ptr<ImageSource> openJpegSource(const std::string& path);
