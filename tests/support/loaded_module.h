#pragma once

#include <string>

// A plug-in module opened with dlopen(RTLD_NOW | RTLD_LOCAL) for the
// lifetime of the object, as the host opens it.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    void* symbol(const char* name) const;

    template <class Fn> Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Path of a module built into the test plug-in folder or the product's one.
std::string testModulePath(const std::string& name);
std::string productModulePath(const std::string& name);
