#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/sdk/provider.h"

// A device plug-in loaded into this process, as the host loads it: with
// dlopen, every symbol resolved at once, and its entry point get_providers.
// Release every provider and device of the plug-in before the library.
class PluginLibrary {
public:
    // Throws std::runtime_error saying why the plug-in did not load.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    std::vector<std::shared_ptr<Provider>> Providers() const;

private:
    void* handle_;
    std::vector<std::shared_ptr<Provider>> (*getProviders_)();
};
