#pragma once

#include <cstdint>
#include <memory>

namespace Quillmark {

class FileSpecification;

// Base of every exception of the decoding library, thrown by value. It owns
// a private copy of its text, or no text at all.
class Exception {
public:
    Exception() = default;
    explicit Exception(const char* text);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    virtual ~Exception();

    // Replaces the text by a copy of text (null: no text).
    void setText(const char* text);
    // The text, or null.
    const char* text() const { return text_.get(); }

private:
    std::unique_ptr<char[]> text_;
};

// A required object or pointer is missing.
class NullPointerException : public Exception {
public:
    NullPointerException();
};

// A decode was interrupted through the process callbacks.
class Interrupt : public Exception {
public:
    Interrupt();
};

// An argument outside its allowed range; detail names it.
class InvalidArgumentException : public Exception {
public:
    explicit InvalidArgumentException(const char* detail);
};

// An operation that the class does not provide.
class UnimplementedException : public Exception {
public:
    UnimplementedException();
    UnimplementedException(const char* sourceFile, int line);
};

// A file or stream failure of a kind (kindNone ... kindFind).
class IOException : public Exception {
public:
    static constexpr int32_t kindNone = 0;
    static constexpr int32_t kindRead = 1;
    static constexpr int32_t kindWrite = 2;
    static constexpr int32_t kindOpen = 3;
    static constexpr int32_t kindClose = 4;
    static constexpr int32_t kindFind = 5;

    IOException();
    explicit IOException(int32_t kind);
    IOException(const FileSpecification& file, int32_t kind);
    IOException(const char* detail, int32_t kind);

    int32_t kind() const { return kind_; }
    // The catalogue text of a kind; empty for kindNone and unknown kinds.
    static const char* kindText(int32_t kind);

private:
    int32_t kind_ = kindNone;
};

// Data that does not follow the expected format.
class DataFormatException : public Exception {
public:
    DataFormatException();
    explicit DataFormatException(const char* detail);
};

// A format version that is not supported.
class UnsupportedVersionException : public DataFormatException {
public:
    explicit UnsupportedVersionException(const char* detail);
};

// An invalid rectangle, point or size; callers format the text.
class GeometryException : public Exception {
public:
    explicit GeometryException(const char* text);
};

} // namespace Quillmark
