/*
 * Makes a qzd470 on the heap and returns it as a raw pointer.
 */
#include "plugin/qzd470_provider.h"

#include "driver/qzd470.h"

XRBSPDevice* qzd470Provider::create() const
{
    return new qzd470();
}
