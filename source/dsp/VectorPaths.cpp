/*
 * Finds out whether the AVX2 code can run and whether the environment forces the plain code;
 * function-local statics keep both answers, so setting the variable after the first query changes
 * nothing.
 */
#include "VectorPaths.h"

#include <cstdlib>
#include <cstring>

namespace vectorPaths
{
    bool processorHasAvx2() noexcept
    {
       #if VELMAR_AVX2_PATHS
        static const bool avx2 = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
        }();
        return avx2;
       #else
        return false;
       #endif
    }

    bool plainForced() noexcept
    {
        static const bool forced = []
        {
            const char* value = std::getenv ("VELMAR_SIGNAL_CORE");
            return value != nullptr && std::strcmp (value, "plain") == 0;
        }();
        return forced;
    }
}
