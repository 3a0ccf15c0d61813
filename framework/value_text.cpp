/*
 * Converts through boost::lexical_cast, with digits enough to restore the float.
 */
#include "framework/value_text.h"

#include <boost/lexical_cast.hpp>

std::string floatText(float value)
{
    return boost::lexical_cast<std::string>(value);
}
