#pragma once

#include <cstdint>

// A row codec the host applies while reading or writing image strips.
//
// Decoder: begin, setData with the whole compressed strip, processRow once
// per row, end. Encoder: begin, setData with an output buffer of at least
// maxOutputSize bytes, processRow once per row, end, which flushes and
// answers the bytes left; a further setData continues into a new buffer.
class PxCodecInterface {
public:
    virtual ~PxCodecInterface() = default;
    // Row length in bytes = (widthPixels * bitsPerPixel + 7) / 8.
    virtual void begin(int widthPixels, int bitsPerPixel) = 0;
    // Decodes one row into, or encodes one row from, the buffer; 1 or 0.
    virtual int processRow(uint8_t* row) = 0;
    virtual int end() = 0;
    // Decoder: the compressed input. Encoder: the output buffer and its capacity.
    virtual void setData(uint8_t* data, int bytes) = 0;
    // Decoder: the input size given. Encoder: bytes left in the output buffer.
    virtual int byteCount() = 0;
    virtual const char* name() = 0;
    virtual int isDecoder() = 0;
    // Decoder 0; encoder: an output size that suffices for n input bytes.
    virtual int maxOutputSize(int n) = 0;
    virtual int extra9(int) = 0;
    // A new codec of the same direction and variant, nothing begun; or null.
    virtual PxCodecInterface* clone() = 0;
};
