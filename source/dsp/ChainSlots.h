#pragma once

// Processing slots of the signal core: input gain, the five sections in
// processing order, output gain.
namespace Slot
{
    inline constexpr int inputGain  = 0;
    inline constexpr int gorm       = 1;
    inline constexpr int mireth     = 2;
    inline constexpr int vessa      = 3;
    inline constexpr int lumo       = 4;
    inline constexpr int krisp      = 5;
    inline constexpr int outputGain = 6;
    inline constexpr int count      = 7;
}
