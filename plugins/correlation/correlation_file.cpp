/*
 * Implements CorrelationFile, which turns the host's attribute get and set calls into calls on the
 * georeference sources. The client first sets the format name, and usually the image path, through
 * setAttribute. Until the format name is set, every source query except setTargetFile answers 0.
 * Records, writes and entry-name queries go to the source whose text name matches the given name,
 * found through findSource. The file also holds the per-image state that the sources record: world
 * and resource paths, TIFF findings and clip boundaries.
 */
#include "correlation_file.h"

#include "correlation_source.h"
#include "correlation_sources.h"
#include "correlation_texts.h"
#include "px_attributes.h"
#include "px_no_throw.h"
#include "px_stream.h"

#include "sibling_names.h"

namespace correlation {

namespace {

// Attribute slots carry const pointers; the codes that fill caller objects cast the const away
// here.
template <class T> T* slotObject(const PxAttributeValue& slot) {
    return static_cast<T*>(const_cast<void*>(slot.pointer));
}

const CorrelationSource* implementationOf(const std::string& name) {
    // A known name whose slot has no implementation gives null, just like an unknown name.
    const SourceSlot* slot = findSource(name);
    return slot ? slot->source : nullptr;
}

} // namespace

CorrelationFile::CorrelationFile(PxStream* stream) : stream_(stream) {}

int CorrelationFile::open(int mode) {
    return pxNoThrow(
        [&] {
            // mode_ is kept only after the stream has opened, so reopenStream repeats the last
            // successful mode.
            if (!stream_ || !stream_->open(mode))
                return 0;
            mode_ = mode;
            stream_->seek(0, 0);
            return 1;
        },
        0);
}

void CorrelationFile::close() {
    pxNoThrow(
        [&] {
            if (stream_)
                stream_->close();
            return 0;
        },
        0);
}

std::string CorrelationFile::streamPath() const {
    const char* path = stream_ ? stream_->path() : nullptr;
    return path ? std::string(path) : std::string();
}

// Closing before opening again lets the stream pick up the file now at its path; the mode is from
// the last successful open, or 0 if none succeeded.
bool CorrelationFile::reopenStream() {
    if (!stream_)
        return false;
    stream_->close();
    if (!stream_->open(mode_))
        return false;
    stream_->seek(0, 0);
    return true;
}

bool CorrelationFile::wantsUnnamedEntry(const CorrelationRecord& record) const {
    // An empty entry name and one equal to the image path both select the image's own record.
    return record.entryName.empty() || record.entryName == imagePath_;
}

int CorrelationFile::getAttribute(int id, void* value) {
    return pxNoThrow(
        [&] {
            if (!value)
                return 0;
            // A query only reads: each folder is listed once for all the
            // companion files it looks for.
            const pw::SiblingListingScope listingOnce;
            auto& slot = *static_cast<PxAttributeValue*>(value);
            switch (id) {
            case CorrelationImageFormat:
            case CorrelationImagePath:
                // A get with these two codes stores the slot's value, exactly as setAttribute
                // does.
                return setAttribute(id, value);
            case CorrelationSourceList:
                return getSourceList(slot);
            case CorrelationRecordData:
                // The slot's pointer is the caller's record to fill; without it the query fails.
                return slot.pointer ? getRecord(*slotObject<CorrelationRecord>(slot)) : 0;
            case CorrelationEntryNames:
                return slot.pointer ? getEntryNames(*slotObject<CorrelationNameList>(slot)) : 0;
            default:
                return 0;
            }
        },
        0);
}

int CorrelationFile::setAttribute(int id, const void* value) {
    return pxNoThrow(
        [&] {
            if (!value)
                return 0;
            const auto& slot = *static_cast<const PxAttributeValue*>(value);
            // Width and length arrive in the integer member, so they are taken before the pointer
            // check below.
            if (id == ImageWidth || id == ImageLength) {
                (id == ImageWidth ? requestedWidth_ : requestedLength_) = slot.integer;
                return 1;
            }
            if (!slot.pointer)
                return 0;
            switch (id) {
            case CorrelationImageFormat:
                // Copies the C string; a non-empty format name is what enables the source queries.
                formatName_ = static_cast<const char*>(slot.pointer);
                return 1;
            case CorrelationImagePath:
                imagePath_ = *static_cast<const std::string*>(slot.pointer);
                return 1;
            case CorrelationSourceList:
                return setSourceList(*slotObject<CorrelationNameList>(slot));
            case CorrelationRecordData:
                return setRecord(*static_cast<const CorrelationRecord*>(slot.pointer));
            case CorrelationTargetFile:
                // On entry the caller's string holds a source name; on success it is replaced with
                // the target path.
                return setTargetFile(*slotObject<std::string>(slot));
            case CorrelationWriteLimited:
                return writeLimited(*static_cast<const CorrelationRecord*>(slot.pointer));
            default:
                return 0;
            }
        },
        0);
}

int CorrelationFile::getSourceList(PxAttributeValue& slot) {
    if (formatName_.empty())
        return 0;
    // The slot receives a pointer to the file's own list, which stays valid while the file lives.
    slot.pointer = &sources_;
    bool found = false;
    for (const SourceSlot& source : correlationSources()) {
        // MrSID metadata counts only when no other source was found.
        if (!source.source || (source.nameId == MrSidFormatText && found))
            continue;
        // Presence tests may record what they find on this file, such as the world or resource
        // path.
        if (!source.source->isPresent(*this))
            continue;
        // found is set by any present source, so the MrSidFormatText slot, last in the table, is
        // skipped once another source is present.
        found = true;
        sources_.push_back(correlationText(source.nameId));
    }
    return 1;
}

// Appends the names of the sources that can write records for this image; the list is not cleared
// first.
int CorrelationFile::setSourceList(CorrelationNameList& names) const {
    if (formatName_.empty())
        return 0;
    for (const SourceSlot& source : correlationSources()) {
        if (source.source && source.source->canWrite(*this))
            names.push_back(correlationText(source.nameId));
    }
    return 1;
}

int CorrelationFile::getRecord(CorrelationRecord& record) {
    if (formatName_.empty())
        return 0;
    // clipCount is zeroed before the source runs, so a failed or missing read reports no
    // boundaries.
    record.clipCount = 0;
    const CorrelationSource* source = implementationOf(record.sourceName);
    return source && source->read(*this, record) ? 1 : 0;
}

int CorrelationFile::setRecord(const CorrelationRecord& record) {
    if (formatName_.empty())
        return 0;
    const CorrelationSource* source = implementationOf(record.sourceName);
    // A write needs both canWrite and write to succeed; a read-only source fails at canWrite by
    // default.
    return source && source->canWrite(*this) && source->write(*this, record) ? 1 : 0;
}

int CorrelationFile::getEntryNames(CorrelationNameList& names) {
    if (formatName_.empty() || names.empty())
        return 0;
    // The first name in the list selects the source; it is copied before the list is cleared to
    // receive the entry names.
    const std::string sourceName = names.front();
    names.clear();
    const CorrelationSource* source = implementationOf(sourceName);
    // An unknown source answers 1 with an empty list, not a failure.
    return !source || source->entryNames(*this, names) ? 1 : 0;
}

int CorrelationFile::setTargetFile(std::string& name) const {
    // Unlike the other source queries, this works without a format name; on failure the name is
    // left unchanged.
    const CorrelationSource* source = implementationOf(name);
    std::string path;
    if (!source || !source->targetFile(*this, path))
        return 0;
    name = std::move(path);
    return 1;
}

int CorrelationFile::writeLimited(const CorrelationRecord& record) const {
    if (formatName_.empty())
        return 0;
    const CorrelationSource* source = implementationOf(record.sourceName);
    // 1 means the source says a write of the record is impossible or partial; an unknown source
    // answers 0.
    return source && source->limitsWrite(*this, record) ? 1 : 0;
}

} // namespace correlation
