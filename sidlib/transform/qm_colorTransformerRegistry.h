#pragma once

#include "qm_colorTransformer.h"
#include "qm_colorTransformerFactory.h"
#include "qm_pixelLayout.h"

#include <memory>
#include <string>

namespace Quillmark {

// The process-wide registry of colour-transformer factories, keyed by
// source and destination colour-space code, with a default factory for
// equal colour spaces and Grayscale from YIQ or YIQK. Lookups may run on
// several threads while a module registers.

// Stores the factory under "<source>.to.<destination>", freeing the one it
// replaces. Registering the factory already stored there does nothing.
void registerColorTransformerFactory(std::unique_ptr<ColorTransformerFactory> factory);

// Replaces (and frees) the default factory; the one already installed is
// kept as it is.
void setDefaultColorTransformerFactory(std::unique_ptr<ColorTransformerFactory> factory);

// A new transformer from source to destination layout, or null.
std::unique_ptr<ColorTransformer> findColorTransformer(const PixelLayout& destination,
                                                       const PixelLayout& source);

// Registers the ten conversions and the default factory, replacing those of
// an earlier call.
void registerColorTransformers();

// The registry key of a pair of colour-space codes, "2.to.0" for CMYK to RGB.
std::string colorTransformerKey(int32_t sourceCode, int32_t destinationCode);

// Factories held: keyed ones plus the default one.
size_t registeredColorTransformerFactories();

} // namespace Quillmark
