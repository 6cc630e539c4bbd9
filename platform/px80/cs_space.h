#pragma once

#include "px_lock.h"

#include <atomic>

// Colour spaces by id: 1 bitonal, 2 indexed, 3 grey, 4 RGB.
class CsSpaceRep {
public:
    explicit CsSpaceRep(int id) : id_(id) {}
    std::atomic<int>* refCount() { return &count_; }
    int id() const { return id_; }

private:
    std::atomic<int> count_{1};
    int id_;
};

// Handle to a colour space. The four spaces are owned by the library and
// live for the whole process; handles count their users all the same.
class CsSpace {
public:
    CsSpace() = default;
    explicit CsSpace(CsSpaceRep* rep); // adds a reference
    CsSpace(const CsSpace& other);
    CsSpace& operator=(const CsSpace& other);
    ~CsSpace();

    // 0 for a null handle.
    int id() const;
    void release();
    friend bool operator==(const CsSpace& a, const CsSpace& b) { return a.id() == b.id(); }

    static CsCriticalSection msLock;

private:
    CsSpaceRep* rep_ = nullptr;
};

// The space with the given id (1 to 4); a null handle for any other id.
CsSpace csSpaceOf(int id);

extern const CsSpace csBitonal;
extern const CsSpace csIndexed;
extern const CsSpace csGray;
extern const CsSpace csRgb;

// The colour-space system: entered by csInit, counted by its users.
class CsRepository {
public:
    using Callback = int (*)();

    std::atomic<int>* refCount() { return &users_; }
    // Stores the callback and answers the previous one. While an image is
    // written the library asks it once per band; 0 cancels the write.
    Callback setCallback(Callback callback);
    // 1 when there is no callback or it answers nonzero.
    int keepGoing() const;

private:
    std::atomic<int> users_{0};
    std::atomic<Callback> callback_{nullptr};
};

// Null until csInit, null again after csExit.
extern CsRepository* csRep;
void csInit();
void csExit();
