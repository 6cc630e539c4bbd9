/*
 * Keeps the four colour spaces as process-lifetime objects behind reference-counted handles, next
 * to the repository that holds the band callback. Counts change atomically, and assignment and
 * release also take msLock.
 */
#include "cs_space.h"

CsCriticalSection CsSpace::msLock;
CsRepository* csRep = nullptr;

namespace {

// The library's four spaces; their first reference is the library's own.
CsSpaceRep* builtinSpace(int id) {
    static CsSpaceRep spaces[4] = {CsSpaceRep(1), CsSpaceRep(2), CsSpaceRep(3), CsSpaceRep(4)};
    return id >= 1 && id <= 4 ? &spaces[id - 1] : nullptr;
}

} // namespace

CsSpace::CsSpace(CsSpaceRep* rep) : rep_(rep) {
    if (rep_)
        rep_->refCount()->fetch_add(1);
}

CsSpace::CsSpace(const CsSpace& other) : CsSpace(other.rep_) {}

CsSpace& CsSpace::operator=(const CsSpace& other) {
    if (this != &other) {
        CsLock lock(msLock);
        CsSpace copy(other);
        std::swap(rep_, copy.rep_);
    }
    return *this;
}

CsSpace::~CsSpace() {
    release();
}

int CsSpace::id() const {
    CsLock lock(msLock);
    return rep_ ? rep_->id() : 0;
}

void CsSpace::release() {
    CsLock lock(msLock);
    // The spaces themselves are never destroyed: the library holds the
    // first reference for the life of the process.
    if (rep_)
        rep_->refCount()->fetch_sub(1);
    rep_ = nullptr;
}

CsSpace csSpaceOf(int id) {
    return CsSpace(builtinSpace(id));
}

// These are defined after msLock in this file, so they are destroyed before it and their release
// can still take the lock. builtinSpace's local static makes their construction independent of
// initialisation order.
const CsSpace csBitonal = csSpaceOf(1);
const CsSpace csIndexed = csSpaceOf(2);
const CsSpace csGray = csSpaceOf(3);
const CsSpace csRgb = csSpaceOf(4);

CsRepository::Callback CsRepository::setCallback(Callback callback) {
    return callback_.exchange(callback);
}

int CsRepository::keepGoing() const {
    // The callback is loaded once, so a concurrent setCallback cannot change it between the test
    // and the call.
    const Callback callback = callback_.load();
    return !callback || callback() != 0;
}

void csInit() {
    if (!csRep)
        csRep = new CsRepository;
}

void csExit() {
    delete csRep;
    csRep = nullptr;
}
