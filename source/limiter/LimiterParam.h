#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The ten integer parameters of the limiter engine, addressed by number.
// Levels are in hundredths of a decibel, switches are 0 or 1.
struct LimiterParam
{
    enum Id : std::size_t
    {
        threshold = 0,
        spareLevel = 1,
        release = 2,
        trim0 = 3,
        trim1 = 4,
        spareSwitch = 5,
        ceiling = 6,
        reconstruct = 7,
        ditherOff = 8,
        spareMode = 9
    };

    static constexpr std::size_t count = 10;

    struct Row
    {
        const char* name;
        std::int32_t minimum;
        std::int32_t maximum;
        std::int32_t defaultValue;
    };

    static constexpr std::array<Row, count> rows {{
        { "threshold", -3000, 0, -200 },
        { "spareLevel", -3000, 0, -200 },
        { "release", 1, 100000, 100 },
        { "trim0", -3000, 0, 0 },
        { "trim1", -3000, 0, 0 },
        { "spareSwitch", 0, 1, 1 },
        { "ceiling", -3000, 0, 0 },
        { "reconstruct", 0, 1, 0 },
        { "ditherOff", 0, 1, 1 },
        { "spareMode", 0, 11, 0 },
    }};

    using Values = std::array<std::int32_t, count>;

    static constexpr Values defaults() noexcept
    {
        Values values {};
        for (std::size_t id = 0; id < count; ++id)
            values[id] = rows[id].defaultValue;
        return values;
    }

    // The value limited to the range of row `id` (which must be below count).
    static constexpr std::int32_t clamp(std::size_t id, int value) noexcept
    {
        const Row& row = rows[id];
        if (value < row.minimum)
            return row.minimum;
        if (value > row.maximum)
            return row.maximum;
        return static_cast<std::int32_t>(value);
    }
};
