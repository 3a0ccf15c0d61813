/*
 * Holds a dlopen handle for the object's lifetime and calls the entry point that the constructor
 * looked up once.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>

#include <stdexcept>


PluginLibrary::PluginLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)), getProviders_(nullptr)
{
    if (handle_ == nullptr)
        throw std::runtime_error("cannot load plug-in " + path + ": " + dlerror());
    void* entry = dlsym(handle_, "get_providers");
    if (entry == nullptr) {
        // Copied before dlclose, which may replace the dlerror text. The handle is closed here
        // because a constructor that throws gets no destructor call.
        const std::string why = dlerror();
        dlclose(handle_);
        throw std::runtime_error("plug-in " + path + " has no get_providers: " + why);
    }
    getProviders_ = reinterpret_cast<GetProvidersFunction>(entry);
}

PluginLibrary::~PluginLibrary()
{
    dlclose(handle_);
}

std::vector<std::shared_ptr<Provider>> PluginLibrary::Providers() const
{
    return getProviders_();
}
