#pragma once

#include <type_traits>

// Runs f and answers its result; any exception becomes `fallback`. Every
// entry point and virtual operation that the host calls goes through this,
// so that no exception ever crosses the module boundary.
template <class F>
std::invoke_result_t<F&> pxNoThrow(F&& f, std::invoke_result_t<F&> fallback) noexcept {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// `new` that answers null instead of throwing, for the factories.
template <class T, class... Args> T* pxNewOrNull(Args&&... args) noexcept {
    try {
        return new T(static_cast<Args&&>(args)...);
    } catch (...) {
        return nullptr;
    }
}
