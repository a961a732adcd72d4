#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// The largest value of the last few tens of milliseconds, for a meter that is read less
// often than audio arrives: the window keeps the maxima of eight equal sections and the
// one being filled, so a reader that looks at least once per window length sees every
// block's peak. Audio thread only; nothing allocates.
class PeakWindow
{
public:
    static constexpr int numSections = 8;

    void prepare (double sampleRate, double windowSeconds) noexcept
    {
        sectionLength = std::max (1, (int) std::lround (sampleRate * windowSeconds / numSections));
        reset();
    }

    void reset() noexcept
    {
        sections.fill (0.0f);
        current = 0.0f;
        filled = 0;
        next = 0;
    }

    // A block's peak (not negative), counted over its whole length: a block longer than
    // a section lends its peak to every section it covers.
    void add (float blockPeak, int numSamples) noexcept
    {
        const float peak = std::isfinite (blockPeak) ? std::max (blockPeak, 0.0f) : 0.0f;
        current = std::max (current, peak);
        filled += std::max (numSamples, 0);
        while (filled >= sectionLength)
        {
            sections[(size_t) next] = current;
            next = (next + 1) % numSections;
            filled -= sectionLength;
            current = filled > 0 ? peak : 0.0f;
        }
    }

    float get() const noexcept { return std::max (current, *std::max_element (sections.begin(), sections.end())); }

    int getWindowLength() const noexcept { return sectionLength * numSections; }

private:
    std::array<float, numSections> sections {};
    float current = 0.0f;
    int sectionLength = 1;
    int filled = 0;
    int next = 0;
};
