/*
 * Maps the Stream interface onto a C FILE opened through openCFile, so opening never blocks and
 * reading requires a regular file. C streams require a positioning call between a read and a
 * write. last_ records which kind of transfer came last: turnTo inserts the positioning call when
 * the direction changes, and seek resets the record. Every operation reports failure as false.
 */
#include "qm_fileStream.h"

#include "qm_fileDescriptor.h"
#include "qm_fileSpecification.h"

namespace Quillmark {

FileStream::FileStream(const FileSpecification& file, const char* mode) {
    open(file.path(), mode, nullptr);
}

FileStream::~FileStream() {
    close();
}

bool FileStream::open(const char* path, const char* mode, const void*) {
    // The old FILE is closed first. If fclose fails, open stops there and returns false. Name and
    // mode are recorded only after the new file is open.
    if (!close())
        return false;
    FILE* file = openCFile(path, mode);
    if (!file)
        return false;
    file_ = file;
    last_ = Transfer::none;
    setNameAndMode(path, mode);
    markOpened();
    return true;
}

bool FileStream::close() {
    if (!file_)
        return true;
    // file_ is kept when fclose reports an error, so isOpen stays true in that case.
    if (std::fclose(file_) != 0)
        return false;
    file_ = nullptr;
    return true;
}

bool FileStream::flush() {
    return file_ && std::fflush(file_) == 0;
}

bool FileStream::seek(int32_t offset, int32_t origin) {
    int whence;
    switch (origin) {
    case seekFromBeginning:
        whence = SEEK_SET;
        break;
    case seekFromCurrent:
        whence = SEEK_CUR;
        break;
    case seekFromEnd:
        whence = SEEK_END;
        break;
    default:
        return false;
    }
    if (!file_ || ::fseeko(file_, offset, whence) != 0)
        return false;
    last_ = Transfer::none;
    return true;
}

bool FileStream::tell(int32_t& position) {
    if (!file_)
        return false;
    const off_t at = ::ftello(file_);
    if (at < 0 || at > INT32_MAX)
        return false;
    position = int32_t(at);
    return true;
}

bool FileStream::turnTo(Transfer direction) {
    // fseeko(file_, 0, SEEK_CUR) is a positioning call that moves nothing. It is issued only on a
    // change of direction, so a run of reads or a run of writes pays nothing extra.
    if (last_ != direction && last_ != Transfer::none && ::fseeko(file_, 0, SEEK_CUR) != 0)
        return false;
    last_ = direction;
    return true;
}

bool FileStream::read(void* buffer, size_t count) {
    if (!file_ || !turnTo(Transfer::read))
        return false;
    const size_t got = std::fread(buffer, 1, count, file_);
    if (got == count)
        return true;
    // Put back what a short read consumed, so that a failed read moves nothing.
    std::clearerr(file_);
    ::fseeko(file_, -off_t(got), SEEK_CUR);
    // last_ is reset because the fseeko above already served as the positioning call.
    last_ = Transfer::none;
    return false;
}

bool FileStream::write(const void* buffer, size_t count) {
    // Unlike read, a short write is not undone: the bytes written stay in the file and the
    // position has moved.
    return file_ && turnTo(Transfer::write) && std::fwrite(buffer, 1, count, file_) == count;
}

} // namespace Quillmark
