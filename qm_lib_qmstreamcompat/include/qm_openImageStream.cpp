/*
 * Measures the file with a 64-bit probe stream, then picks the stream class by size. The probe is
 * destroyed at the end of its block, before the chosen stream opens the file again.
 */
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "qm_messageCatalogue.h"

namespace Quillmark {

Stream* openImageStream(const FileSpecification& file) {
    int64_t size = -1;
    {
        LargeFileStream probe(file, "rb");
        if (!probe.seek64(0, seekFromEnd) || !probe.tell64(size))
            throw Exception(lookupMessage(Message::cannotOpenImageFile));
    }
    if (size > 0x7fffffff)
        return new LargeFileStream(file, "rb");
    return new FileStream(file, "rb");
}

} // namespace Quillmark
