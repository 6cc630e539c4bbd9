#pragma once

class PxStream;
class PxFileReader;

// The file-service analyzer: recognises files of one format and creates a
// reader per opened file. It holds no state.
class PxFileAnalyzer {
public:
    virtual ~PxFileAnalyzer();
    // The stream is positioned at the first byte; formatName is the format
    // the caller asked for, or null. 2 claims the file, 0 does not.
    virtual int identify(PxStream* stream, const char* formatName) = 0;
    virtual PxFileReader* createReader(PxStream* stream);
    virtual PxFileReader* createWriter(PxStream* stream);
    virtual const char* formatName() = 0;
    virtual const char* vendorName();
    virtual const char* description();
    // Null-terminated list of extensions without the dot, or null.
    virtual const char* const* extensions();
    virtual const char* legalNotice();
    // value points to a PxAttributeValue; 1 answered, 0 not (slot untouched).
    virtual int getAttribute(int id, void* value);
    virtual int extra10(int, void*);
    virtual int extra11(int, void*);
    virtual int extra12(int);
    virtual int extra13(int);
};
