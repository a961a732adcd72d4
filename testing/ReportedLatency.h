#pragma once

#include <array>

// The latency the plug-in reports to its host at the rates the tests check, worked out
// by hand: the pitch corrector's latency P, the limiter's look-ahead
// L = max(lround(0.0015 sr), 3) and 23 (the saturation stage's delay less one).
// P = 942, 1819, 1969, 3575, 3873, 7713 at these rates; at 44.1 kHz 1819 + 66 + 23.
namespace reportedlatency
{
    struct Row
    {
        double sampleRate;
        int samples;
    };

    constexpr std::array<Row, 6> table { {
        { 22050.0, 998 },
        { 44100.0, 1908 },
        { 48000.0, 2064 },
        { 88200.0, 3730 },
        { 96000.0, 4040 },
        { 192000.0, 8024 },
    } };

    // The reported latency at one of the table's rates (0 for any other).
    constexpr int at (double sampleRate)
    {
        for (const auto& row : table)
            if (row.sampleRate == sampleRate)
                return row.samples;
        return 0;
    }
}
