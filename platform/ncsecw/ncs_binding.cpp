/*
 * Forwards the six C decoder calls to a library loaded at run time. Decoder, a function-local
 * static, holds the dlopen handle and the resolved pointers. It publishes loaded_ with release
 * only after calls_ and handle_ are set, so a reader that sees the pointer with acquire sees
 * complete calls without taking the lock. Only NCScbmOpenFileView, through decoderAvailable, may
 * load the library. The other calls use loadedCalls, which never loads, so they answer
 * NcsErrorNoDecoder until an open has succeeded in loading.
 */
#include "ncs_binding.h"

#include "library_file.h"
#include "ncs_ecw.h"
#include "settings_file.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace ncsecw {

namespace {

// Each pointer takes its type from the declaration in ncs_ecw.h, so a mismatch does not compile.
struct DecoderCalls {
    decltype(&NCScbmOpenFileView) open;
    decltype(&NCScbmGetViewFileInfo) info;
    decltype(&NCScbmSetFileView) setView;
    decltype(&NCScbmReadViewLineBIL) readBil;
    decltype(&NCScbmReadViewLineRGB) readRgb;
    decltype(&NCScbmCloseFileViewEx) close;
};

// The loaded library: written once under the lock, then only read.
class Decoder {
public:
    ~Decoder() {
        if (handle_)
            ::dlclose(handle_);
    }

    // The calls, loading the library first when none is loaded yet.
    const DecoderCalls* calls(bool mayLoad) {
        // Once the library is loaded, this is the only path taken: no lock is needed.
        if (const DecoderCalls* loaded = loaded_.load(std::memory_order_acquire))
            return loaded;
        if (!mayLoad)
            return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        // This is checked again under the lock because another thread may have loaded the library
        // between the first check and the lock.
        if (!loaded_.load(std::memory_order_relaxed))
            load();
        return loaded_.load(std::memory_order_relaxed);
    }

private:
    template <class Fn> bool resolve(void* handle, const char* name, Fn& fn) {
        ::dlerror();
        // A null symbol value counts as missing, so such a library is refused.
        fn = reinterpret_cast<Fn>(::dlsym(handle, name));
        return fn != nullptr;
    }

    void load() {
        // The loader maps what it is given without checking that the file
        // holds what its headers claim: a damaged library would crash or
        // hang it, so only a file that passes the checks is handed on.
        const std::string path = libraryFileFor(configuredLibrary());
        if (path.empty() || !isLoadableLibraryFile(path))
            return;
        // RTLD_NOW binds every symbol now, so a library with a missing dependency fails to load
        // here, not at its first call.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        DecoderCalls calls{};
        // The chain stops at the first missing call. The handle is then closed and nothing is
        // stored, so the next open tries again.
        const bool complete = resolve(handle, "NCScbmOpenFileView", calls.open) &&
                              resolve(handle, "NCScbmGetViewFileInfo", calls.info) &&
                              resolve(handle, "NCScbmSetFileView", calls.setView) &&
                              resolve(handle, "NCScbmReadViewLineBIL", calls.readBil) &&
                              resolve(handle, "NCScbmReadViewLineRGB", calls.readRgb) &&
                              resolve(handle, "NCScbmCloseFileViewEx", calls.close);
        if (!complete) {
            ::dlclose(handle);
            return;
        }
        // These are set before loaded_ publishes them; in the other order, a reader could see
        // calls_ half written.
        handle_ = handle;
        calls_ = calls;
        loaded_.store(&calls_, std::memory_order_release);
    }

    std::mutex lock_;
    std::atomic<const DecoderCalls*> loaded_{nullptr};
    DecoderCalls calls_{};
    void* handle_ = nullptr;
};

// The instance is built on first use and destroyed at exit, which closes the library.
Decoder& decoder() {
    static Decoder instance;
    return instance;
}

const DecoderCalls* loadedCalls() {
    return decoder().calls(false);
}

} // namespace

bool decoderAvailable() {
    return decoder().calls(true) != nullptr;
}

std::string configuredLibrary() {
    std::string path = pw::settings::readString(kSettingsKey, kLibraryValue, {});
    const bool absolute = !path.empty() && path.front() == '/';
    const bool bareName = path.find('/') == std::string::npos;
    // "libdecoder.so" and "/opt/x.so" are kept; "lib/x.so" is neither, so it gives an empty
    // string.
    return absolute || bareName ? path : std::string();
}

} // namespace ncsecw

using ncsecw::loadedCalls;

extern "C" {

NcsError NCScbmOpenFileView(const char* path, NcsFileView** view, NcsRefreshCallback refresh) {
    // Arguments are checked before any attempt to load.
    if (!path || !view)
        return NcsErrorBadArgument;
    *view = nullptr;
    const auto* calls = ncsecw::decoderAvailable() ? loadedCalls() : nullptr;
    if (!calls)
        return NcsErrorNoDecoder;
    const NcsError result = calls->open(path, view, refresh);
    // On failure the view is cleared, so a caller never keeps one the library may have half made.
    if (result != NcsSuccess)
        *view = nullptr;
    return result;
}

NcsError NCScbmGetViewFileInfo(NcsFileView* view, NcsFileInfo** info) {
    const auto* calls = loadedCalls();
    // Unlike open, these calls check for the library first: without one, even null arguments give
    // NcsErrorNoDecoder.
    if (!calls)
        return NcsErrorNoDecoder;
    if (!view || !info)
        return NcsErrorBadArgument;
    *info = nullptr;
    const NcsError result = calls->info(view, info);
    // Success with a null info becomes NcsErrorBadArgument, so on success callers can rely on
    // *info being set.
    return result == NcsSuccess && !*info ? NcsErrorBadArgument : result;
}

NcsError NCScbmSetFileView(NcsFileView* view, uint32_t bandCount, uint32_t* bandList,
                           uint32_t topLeftX, uint32_t topLeftY, uint32_t bottomRightX,
                           uint32_t bottomRightY, uint32_t width, uint32_t height) {
    const auto* calls = loadedCalls();
    if (!calls)
        return NcsErrorNoDecoder;
    if (!view || !bandList || bandCount == 0)
        return NcsErrorBadArgument;
    return calls->setView(view, bandCount, bandList, topLeftX, topLeftY, bottomRightX, bottomRightY,
                          width, height);
}

NcsError NCScbmReadViewLineBIL(NcsFileView* view, uint8_t** lines) {
    const auto* calls = loadedCalls();
    if (!calls)
        return NcsErrorNoDecoder;
    return view && lines ? calls->readBil(view, lines) : NcsErrorBadArgument;
}

NcsError NCScbmReadViewLineRGB(NcsFileView* view, uint8_t* rgb) {
    const auto* calls = loadedCalls();
    if (!calls)
        return NcsErrorNoDecoder;
    return view && rgb ? calls->readRgb(view, rgb) : NcsErrorBadArgument;
}

NcsError NCScbmCloseFileViewEx(NcsFileView* view, int freeCache) {
    const auto* calls = loadedCalls();
    if (!calls)
        return NcsErrorNoDecoder;
    return view ? calls->close(view, freeCache) : NcsErrorBadArgument;
}

} // extern "C"
