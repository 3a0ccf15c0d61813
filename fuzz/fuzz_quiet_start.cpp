// The start of the targets that need nothing but a quiet standard output.

#include "fuzz_host.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceStandardOutput();
    return 0;
}
