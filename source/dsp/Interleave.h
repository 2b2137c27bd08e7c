#pragma once

#include "DspMath.h"

#include <algorithm>

// One or two channels to and from a block of interleaved frames (L R L R ...
// for two), as the limiter stage takes them. Each loop walks whole frames
// with a fixed stride, so that the compiler vectorises it (unpack and shuffle
// instructions for two channels); the values are the plain copies.
namespace dsp
{
    // Writes `length` frames of `frameChannels` (1 or 2) samples: the first
    // channel from `left`, the second from `right`, or silence where `right`
    // is null (a channel the host did not give). Infinities and NaN become 0.
    inline void interleaveFinite (const float* left, const float* right, float* frames, int frameChannels, int length) noexcept
    {
        if (frameChannels == 1)
        {
            for (int s = 0; s < length; ++s)
                frames[s] = finiteOrZero (left[s]);
        }
        else if (right != nullptr)
        {
            for (int s = 0; s < length; ++s)
            {
                frames[2 * s]     = finiteOrZero (left[s]);
                frames[2 * s + 1] = finiteOrZero (right[s]);
            }
        }
        else
        {
            for (int s = 0; s < length; ++s)
            {
                frames[2 * s]     = finiteOrZero (left[s]);
                frames[2 * s + 1] = 0.0f;
            }
        }
    }

    // The reverse: the first channel of `length` frames of `frameChannels`
    // (1 or 2) samples to `left`, the second to `right` unless that is null.
    inline void deinterleave (const float* frames, float* left, float* right, int frameChannels, int length) noexcept
    {
        if (frameChannels == 1)
        {
            std::copy (frames, frames + length, left);
        }
        else if (right != nullptr)
        {
            for (int s = 0; s < length; ++s)
            {
                left[s]  = frames[2 * s];
                right[s] = frames[2 * s + 1];
            }
        }
        else
        {
            for (int s = 0; s < length; ++s)
                left[s] = frames[2 * s];
        }
    }
}
