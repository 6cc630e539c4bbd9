#pragma once

#include "px_size.h"

// One opened file of a file service. The host owns it and destroys it
// through the virtual destructor. Every operation but open and close has a
// default; the positional extras keep their places and default answers.
class PxFileReader {
public:
    virtual ~PxFileReader();
    virtual int open(int mode) = 0; // 0 read, 1 write; 1 on success
    virtual void close() = 0;
    virtual int beginAccess();
    virtual void endAccess();
    virtual int extra5();
    virtual int extra6();
    virtual int extra7(int);
    virtual int extra8(int, void*);
    // Fills 128 rows of 128 pixels, SamplesPerPixel bytes a pixel, for the
    // tile numbered row by row at the current resolution; 1 on success.
    virtual int readTile(int tileIndex, void* buffer);
    // value points to a PxAttributeValue; 1 answered, 0 not (slot untouched).
    virtual int getAttribute(int id, void* value);
    virtual int extra11(int, void*);
    virtual int extra12(int, int, int);
    virtual int setAttribute(int id, const void* value);
    virtual int extra14(int);
    virtual PxSize extra15();
};
