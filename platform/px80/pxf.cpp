#include "pxf.h"

PxfRep::~PxfRep() = default;

std::shared_ptr<PxfRep> PxfRep::atWidth(int32_t) {
    return nullptr;
}
