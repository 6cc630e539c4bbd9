/*
 * Holds the process's plug-in modules. pxEnter makes the one PxRepository in pxRep and counts
 * entries; the first entry loads each file-service module of the folder, and the last leave
 * deletes the repository. loadModule and unloadModule count further uses per path. Entries keep
 * modules as shared pointers, so a Service or decoder handed out keeps its library loaded after
 * its entry is erased.
 */
#include "px_repository.h"

#include "ascii_case.h"
#include "executable_folder.h"
#include "px_codec_interface.h"
#include "px_format.h"
#include "px_module.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <mutex>

PxRepository* pxRep = nullptr;

namespace {

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& chosenFolder() {
    static std::string folder;
    return folder;
}

// "name.dll" -> "name.so"; a name with a folder part is refused.
std::string moduleFileName(const char* fileName) {
    // Any slash or backslash, and "." or "..", refuse the name, so only files directly inside the
    // plug-in folder can be reached.
    if (!fileName || !*fileName || std::strchr(fileName, '/') || std::strchr(fileName, '\\'))
        return {};
    std::string name(fileName);
    if (name == "." || name == "..")
        return {};
    // Example: "Codec.DLL" gives "Codec.so", "x.so" stays "x.so", and a bare ".dll" strips to
    // empty and is refused.
    if (pw::endsWithIgnoringAsciiCase(name, ".dll"))
        name.resize(name.size() - 4);
    else if (pw::endsWithIgnoringAsciiCase(name, ".so"))
        name.resize(name.size() - 3);
    return name.empty() ? std::string() : name + ".so";
}

} // namespace

void pxSetModuleFolder(const std::string& folder) {
    std::lock_guard guard(folderMutex());
    chosenFolder() = folder;
}

std::string pxModuleFolder() {
    std::lock_guard guard(folderMutex());
    if (!chosenFolder().empty())
        return chosenFolder();
    const std::string exe = pw::executableFolder();
    return exe.empty() ? std::string() : exe + "/plugins";
}

PxRepository::PxRepository() : folder_(pxModuleFolder()) {}

PxRepository::~PxRepository() = default;

void PxRepository::enter() {
    // Later entries only count; the count rises even with no folder, so every leave stays
    // balanced.
    if (entered_++ > 0 || folder_.empty())
        return;
    // Every file service of the folder joins at the first entry; codec
    // modules wait for loadModule.
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 3 && pw::endsWithIgnoringAsciiCase(name, ".so"))
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir returns names in no set order; sorting fixes the load order and so the order of
    // fileServices.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        auto module = load(folder_ + "/" + name);
        // A codec module opened here is not kept, so it unloads when module goes out of scope.
        if (module && module->analyzer())
            modules_.push_back({module, 1});
    }
}

std::shared_ptr<PxModule> PxRepository::load(const std::string& path) {
    for (const auto& loaded : modules_)
        if (loaded.module->path() == path)
            return loaded.module;
    return PxModule::open(path);
}

PxModule* PxRepository::loadModule(const char* fileName, int) {
    const std::string name = moduleFileName(fileName);
    if (name.empty() || folder_.empty())
        return nullptr;
    const std::string path = folder_ + "/" + name;
    // A path already held only gains a count, so each successful loadModule needs its own
    // unloadModule.
    for (auto& loaded : modules_) {
        if (loaded.module->path() == path) {
            ++loaded.count;
            return loaded.module.get();
        }
    }
    auto module = PxModule::open(path);
    if (!module)
        return nullptr;
    modules_.push_back({module, 1});
    return module.get();
}

void PxRepository::unloadModule(PxModule* module) {
    const auto it = std::find_if(modules_.begin(), modules_.end(),
                                 [&](const Loaded& l) { return l.module.get() == module; });
    // Erasing drops only the repository's reference; a pointer not in the list is ignored.
    if (it != modules_.end() && --it->count == 0)
        modules_.erase(it);
}

void PxRepository::leave() {
    if (--entered_ > 0)
        return;
    // Clearing pxRep lets the next pxEnter build a fresh repository, which reads the folder again.
    if (pxRep == this)
        pxRep = nullptr;
    delete this;
}

std::vector<PxRepository::Service> PxRepository::fileServices() const {
    std::vector<Service> services;
    for (const auto& loaded : modules_)
        if (loaded.module->analyzer())
            services.push_back({loaded.module, loaded.module->analyzer()});
    return services;
}

std::shared_ptr<PxCodecInterface> PxRepository::newDecoder(const char* variantName) const {
    constexpr unsigned kVariantsTried = 16;
    for (const auto& loaded : modules_) {
        const PxNewCodecInterfaceFn factory = loaded.module->codecFactory();
        if (!factory)
            continue;
        // Each codec module is asked for variants 0 to 15 with flag 1; every codec that is not the
        // wanted decoder is deleted at once.
        for (unsigned variant = 0; variant < kVariantsTried; ++variant) {
            PxCodecInterface* codec = factory(1, variant);
            if (!codec)
                continue;
            const char* name = codec->name();
            if (codec->isDecoder() && name && std::strcmp(name, variantName) == 0) {
                std::shared_ptr<PxModule> module = loaded.module;
                // The deleter keeps a copy of the module pointer and drops it only after deleting
                // the codec, so the library stays mapped while the codec's destructor runs.
                return std::shared_ptr<PxCodecInterface>(codec,
                                                         [module](PxCodecInterface* c) mutable {
                                                             delete c;
                                                             module.reset();
                                                         });
            }
            delete codec;
        }
    }
    return nullptr;
}

int pxEnter(int memoryKilobytes, int, int) {
    // Example: 2048 gives a budget of 2,097,152 bytes; the 64-bit product cannot overflow.
    if (memoryKilobytes > 0)
        pxSetMemoryBudget(uint64_t(memoryKilobytes) * 1024);
    if (!pxRep)
        pxRep = new PxRepository;
    pxRep->enter();
    return 1;
}
