#pragma once

// The code paths of the limiter's vector passes: plain x86-64 (SSE2), and
// AVX2 where the processor has it. Every pass gives the same bits on both.
// The AVX2 versions are built on x86-64 with GCC or Clang unless
// VELMAR_PORTABLE_ONLY asks for the plain ones alone.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(VELMAR_PORTABLE_ONLY)
#define VELMAR_LIMITER_AVX2 1
#else
#define VELMAR_LIMITER_AVX2 0
#endif

enum class LimiterInstructionSet { plain, avx2 };

// Whether this processor runs the set (plain always; AVX2 where the processor
// has it and the AVX2 versions are built).
bool limiterInstructionSetAvailable(LimiterInstructionSet set) noexcept;
