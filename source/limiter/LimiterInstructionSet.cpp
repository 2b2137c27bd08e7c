/*
 * Reports whether a code path can run, asking the processor about AVX2 once and keeping the
 * answer.
 */
#include "LimiterInstructionSet.h"

bool limiterInstructionSetAvailable(LimiterInstructionSet set) noexcept
{
    if (set == LimiterInstructionSet::plain)
        return true;
#if VELMAR_LIMITER_AVX2
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}
