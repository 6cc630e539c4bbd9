/*
 * Converts one pixel value between layouts. It runs a registered colour transformer over a 1x1
 * image whose row stride is the pixel's size in bytes. Window and level are passed on only when a
 * value holds something other than the unset markers. Otherwise the pair keeps its own defaults.
 */
#include "qm_pixelValueConversion.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"

namespace Quillmark {

namespace {

int64_t pixelBytes(const PixelLayout& layout) {
    return int64_t(layout.bandCount()) * layout.bytesPerSample();
}

} // namespace

PixelValue& convertTo(const PixelValue& source, PixelValue& destination) {
    // A destination without samples goes through setSamples(nullptr) before samples() is handed on
    // as the buffer. A null buffer would make transform() throw NullPointerException.
    if (!destination.hasSamples())
        destination.setSamples(nullptr);
    const std::unique_ptr<ColorTransformer> transformer =
        findColorTransformer(destination.layout(), source.layout());
    // The message names both colour spaces.
    if (!transformer)
        throw Exception(formatMessage(Message::noTransformer, source.layout().colorSpace().name(),
                                      destination.layout().colorSpace().name())
                            .c_str());
    const Dimensions onePixel(1, 1);
    // The stride is bands times bytes per sample, for example 3 for 8-bit RGB.
    transformer->setDestination(destination.samples(), onePixel, pixelBytes(destination.layout()),
                                destination.layout());
    if (destination.window() != PixelValue::unsetWindow)
        transformer->setDestinationWindow(destination.window());
    if (destination.level() != PixelValue::unsetLevel)
        transformer->setDestinationLevel(destination.level());
    transformer->setSource(source.samples(), onePixel, pixelBytes(source.layout()),
                           source.layout());
    if (source.window() != PixelValue::unsetWindow)
        transformer->setSourceWindow(source.window());
    if (source.level() != PixelValue::unsetLevel)
        transformer->setSourceLevel(source.level());
    // Exceptions from the checks propagate, and the unique_ptr frees the transformer either way.
    transformer->transform();
    return destination;
}

} // namespace Quillmark
