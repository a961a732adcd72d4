#pragma once

#include <array>

// The latency the plug-in reports to its host, at every rate from 8 to 384 kHz. Host
// sessions store it with the track (and delay-compensate recorded takes by it), so these
// values are frozen: a change to the corrector's sizes must leave them as they are.
// They are the pitch corrector's latency, the limiter's look-ahead and the saturation
// stage's delay less one; at 44.1 kHz 1819 + 66 + 23.
namespace reportedlatency
{
    struct Row
    {
        double sampleRate;
        int samples;
    };

    constexpr std::array<Row, 15> table { {
        { 8000.0, 421 },
        { 11025.0, 545 },
        { 16000.0, 743 },
        { 22050.0, 998 },
        { 24000.0, 1076 },
        { 32000.0, 1398 },
        { 44100.0, 1908 },
        { 48000.0, 2064 },
        { 64000.0, 2719 },
        { 88200.0, 3730 },
        { 96000.0, 4040 },
        { 176400.0, 7369 },
        { 192000.0, 8024 },
        { 352800.0, 14649 },
        { 384000.0, 15960 },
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
