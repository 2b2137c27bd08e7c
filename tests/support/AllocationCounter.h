#pragma once

#include <cstddef>

// Counts calls of the global operator new (all forms) made by this test binary.
namespace allocationcounter
{
std::size_t count() noexcept;
} // namespace allocationcounter
