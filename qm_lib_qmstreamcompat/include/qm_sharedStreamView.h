#pragma once

#include "qm_namedStream.h"

#include <memory>

namespace Quillmark {

// Readers of one file that share a single open stream: every view keeps its
// own position and reads there under the shared stream's lock, moving the
// stream only when it stands elsewhere. Views, and the views their
// duplicates make, hold one open file between them however many there are.
// Read only.
class SharedStreamView final : public NamedStream {
public:
    // An open view at the start of a duplicate of stream; the duplicate is
    // closed when its last view goes. Null when stream gives no duplicate.
    static std::unique_ptr<SharedStreamView> ofDuplicate(Stream& stream);
    ~SharedStreamView() override;

    // Any arguments: open again, at the start.
    bool open(const char* path, const char* mode, const void* parameters) override;
    bool close() override;
    bool isOpen() const override;
    bool seek(int32_t offset, int32_t origin) override { return seek64(offset, origin); }
    bool tell(int32_t& position) override;
    bool has64BitOffsets() const override { return true; }
    // Any position from 0 on; moves nothing when it fails.
    bool seek64(int64_t offset, int32_t origin) override;
    bool tell64(int64_t& position) override;
    bool read(void* buffer, size_t count) override;
    // False: nothing is written through a view.
    bool write(const void* buffer, size_t count) override;

protected:
    NamedStream* createEmpty() const override;

private:
    class Shared;
    explicit SharedStreamView(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    int64_t position_ = 0;
    bool open_ = false;
};

} // namespace Quillmark
