#pragma once

#include <memory>
#include <vector>

#include "framework/sdk/provider.h"

#if defined(__clang__)
// The host looks the entry point up by its plain name and calls it as a C++
// function; the C++ result type is part of that contract.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

// The plug-in's entry point: a new provider list on every call. The one
// symbol of the plug-in's own code that it exports.
extern "C" __attribute__((visibility("default"))) std::vector<std::shared_ptr<Provider>>
get_providers();

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
