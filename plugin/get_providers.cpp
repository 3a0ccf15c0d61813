/*
 * Builds the provider list, with one newly made qzd470Provider in it.
 */
#include "plugin/get_providers.h"

#include "plugin/qzd470_provider.h"

extern "C" std::vector<std::shared_ptr<Provider>>
get_providers()
{
    return {std::make_shared<qzd470Provider>()};
}
