#pragma once

#include "qm_stream.h"

#include <optional>
#include <string>

namespace Quillmark {

// Common ground of the file streams and the sub-stream: the name and mode a
// stream was opened with, the "file" protocol, and duplicate and reopen on
// the same name.
class NamedStream : public Stream {
public:
    bool capability() const override { return true; }
    bool isDuplicable() const override { return true; }
    bool isSeekable() const override { return true; }
    // The name and mode, or "[4][4013]Unknown" when there is none.
    const char* streamName() const override;
    const char* streamMode() const override;
    const char* protocol() const override { return "file"; }
    // Null unless opened; the new stream is opened on the same name with
    // mode (null: the own mode, without truncating) and takes this stream's
    // byte order.
    Stream* duplicate(const char* mode, const void* parameters) override;
    // When opened: close, then open on the same name with mode (null: the
    // own mode, without truncating); true only when both succeed.
    bool reopen(const char* mode, const void* parameters) override;

protected:
    // A closed stream of the same class, for duplicate.
    virtual NamedStream* createEmpty() const = 0;
    void setNameAndMode(const char* name, const char* mode);

private:
    std::optional<std::string> secondOpenMode(const char* mode) const;

    std::optional<std::string> name_;
    std::optional<std::string> mode_;
};

} // namespace Quillmark
