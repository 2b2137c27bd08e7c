#pragma once

#include <cstring>

// Whole sets of vector lanes (GCC vector types) to and from memory of any
// alignment, for the limiter's vector passes. Inlined always, so that each
// pass's AVX2 and plain versions build them for their own instruction set.
// The 32-byte lanes are passed by value only into and out of these
// always-inlined functions, so the ABI note about them does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace laneMemory
{
template <typename Lanes>
__attribute__((always_inline)) inline Lanes load(const void* p) noexcept
{
    Lanes lanes;
    std::memcpy(&lanes, p, sizeof lanes);
    return lanes;
}

template <typename Lanes>
__attribute__((always_inline)) inline void store(void* p, Lanes lanes) noexcept
{
    std::memcpy(p, &lanes, sizeof lanes);
}
} // namespace laneMemory
#pragma GCC diagnostic pop
