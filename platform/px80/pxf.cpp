#include "pxf.h"

PxfRep::~PxfRep() = default;

// Default answers: no coarser level, and no rows held in memory.
std::shared_ptr<PxfRep> PxfRep::atWidth(int32_t) {
    return nullptr;
}

const uint8_t* PxfRep::rowInMemory(int32_t) {
    return nullptr;
}
