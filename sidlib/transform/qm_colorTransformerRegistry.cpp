/*
 * Keeps one process-wide map from "source.to.destination" keys to factories, plus a default
 * factory, behind a shared mutex. Registration takes the mutex exclusively, while lookups and
 * counts share it. findColorTransformer tries the exact key first. It falls back on the default
 * only for equal colour spaces, or for Grayscale from YIQ or YIQK. The transformer is created
 * while the shared lock is still held. A replaced factory is moved out of its slot under the lock
 * and destroyed after the lock is released.
 */
#include "qm_colorTransformerRegistry.h"

#include <charconv>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace Quillmark {

namespace {

struct Registry {
    std::shared_mutex lock;
    std::map<std::string, std::unique_ptr<ColorTransformerFactory>> factories;
    std::unique_ptr<ColorTransformerFactory> defaultFactory;
};

Registry& registry() {
    // A function-local static is initialised once, and that initialisation is thread-safe.
    static Registry instance;
    return instance;
}

// Keeps factory in slot unless it is already there; the replaced factory is
// freed by the caller once the lock is released.
std::unique_ptr<ColorTransformerFactory>
replaceFactory(std::unique_ptr<ColorTransformerFactory>& slot,
               std::unique_ptr<ColorTransformerFactory> factory) {
    // Registering the pointer that is already stored would leave two unique_ptrs owning it.
    // Releasing the incoming one keeps a single owner.
    if (slot.get() == factory.get()) {
        (void)factory.release();
        return nullptr;
    }
    // After the swap the slot holds the new factory, and the old one, possibly null, is returned
    // to the caller to free.
    slot.swap(factory);
    return factory;
}

bool defaultCovers(int32_t sourceCode, int32_t destinationCode) {
    return sourceCode == destinationCode ||
           (destinationCode == ColorSpace::grayscale &&
            (sourceCode == ColorSpace::yiq || sourceCode == ColorSpace::yiqk));
}

} // namespace

std::string colorTransformerKey(int32_t sourceCode, int32_t destinationCode) {
    char text[32];
    // An int32 needs at most 11 characters, so two codes and ".to." take at most 26 of the 32. For
    // example, codes 2 and 0 give "2.to.0".
    char* end = std::to_chars(text, text + sizeof text, sourceCode).ptr;
    for (char c : std::string_view(".to."))
        *end++ = c;
    end = std::to_chars(end, text + sizeof text, destinationCode).ptr;
    return std::string(text, end);
}

void registerColorTransformerFactory(std::unique_ptr<ColorTransformerFactory> factory) {
    if (!factory)
        return;
    Registry& r = registry();
    const std::string key =
        colorTransformerKey(factory->sourceColorSpace(), factory->destinationColorSpace());
    // Declaring this outside the block makes the old factory's destructor run after the guard
    // releases the lock.
    std::unique_ptr<ColorTransformerFactory> replaced;
    {
        std::unique_lock guard(r.lock);
        // operator[] creates an empty slot when the key is new.
        replaced = replaceFactory(r.factories[key], std::move(factory));
    }
}

void setDefaultColorTransformerFactory(std::unique_ptr<ColorTransformerFactory> factory) {
    Registry& r = registry();
    std::unique_ptr<ColorTransformerFactory> replaced;
    {
        std::unique_lock guard(r.lock);
        replaced = replaceFactory(r.defaultFactory, std::move(factory));
    }
}

std::unique_ptr<ColorTransformer> findColorTransformer(const PixelLayout& destination,
                                                       const PixelLayout& source) {
    Registry& r = registry();
    const int32_t sourceCode = source.colorSpace().code();
    const int32_t destinationCode = destination.colorSpace().code();
    const std::string key = colorTransformerKey(sourceCode, destinationCode);
    std::shared_lock guard(r.lock);
    const auto found = r.factories.find(key);
    // A null slot counts as absent and falls through to the default.
    if (found != r.factories.end() && found->second)
        return found->second->create(destination, source);
    // A pair the default does not cover, such as RGB to YIQK, yields null even when a default is
    // set.
    if (!defaultCovers(sourceCode, destinationCode) || !r.defaultFactory)
        return nullptr;
    return r.defaultFactory->create(destination, source);
}

size_t registeredColorTransformerFactories() {
    Registry& r = registry();
    std::shared_lock guard(r.lock);
    // Only slots that hold a factory are counted, so an empty map with a default gives 1.
    size_t count = r.defaultFactory ? 1 : 0;
    for (const auto& [key, factory] : r.factories)
        count += factory ? 1 : 0;
    return count;
}

} // namespace Quillmark
