#pragma once

#include <memory>
#include <string>
#include <vector>

class PxFileAnalyzer;
class PxCodecInterface;
class PxModule;

// The plug-in host: the modules loaded into the process, their analyzers
// and their codecs. Modules come from one plug-in folder, found beside the
// running executable ("<folder of the executable>/plugins") unless
// pxSetModuleFolder named another before pxEnter.
class PxRepository {
public:
    PxRepository();
    ~PxRepository();
    PxRepository(const PxRepository&) = delete;
    PxRepository& operator=(const PxRepository&) = delete;

    // Loads "name.so" for a file name given as "name.dll" (or "name.so")
    // from the plug-in folder. A module already loaded is counted once more
    // and answers the same handle. Null when the name holds a folder part,
    // the file is missing, or it is not a plug-in module. Flag 1 (the only
    // flag) registers its services.
    PxModule* loadModule(const char* fileName, int flag);
    // Drops one count of a handle from loadModule. Readers and codecs made
    // by the module keep it loaded until they are destroyed.
    void unloadModule(PxModule* module);
    // Ends one pxEnter; the last one releases every module.
    void leave();

    // The file-service analyzers of the loaded modules, in loading order,
    // each with the module that made it.
    struct Service {
        std::shared_ptr<PxModule> module;
        PxFileAnalyzer* analyzer;
    };
    std::vector<Service> fileServices() const;

    // A new decoder whose name() is `variantName`, from the first loaded
    // codec module that has one, or null. The codec keeps its module loaded.
    std::shared_ptr<PxCodecInterface> newDecoder(const char* variantName) const;

    // Called by pxEnter.
    void enter();
    int enterCount() const { return entered_; }

private:
    std::shared_ptr<PxModule> load(const std::string& path);

    std::string folder_;
    int entered_ = 0;
    struct Loaded {
        std::shared_ptr<PxModule> module;
        int count;
    };
    std::vector<Loaded> modules_;
};

// Null until pxEnter, null again after the last leave.
extern PxRepository* pxRep;

// Enters the library: the first call makes pxRep and loads every
// file-service module of the plug-in folder. memoryKilobytes bounds any
// single buffer the library holds; the two flags are accepted and unused.
int pxEnter(int memoryKilobytes, int, int);

// Names the plug-in folder instead of the one beside the executable; takes
// effect at the next first pxEnter. An empty text restores the default.
void pxSetModuleFolder(const std::string& folder);
// The folder the next first pxEnter uses.
std::string pxModuleFolder();
