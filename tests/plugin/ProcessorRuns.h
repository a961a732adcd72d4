#pragma once

// Running audio through a real processor the way a host does, block by block, for the
// robustness, matrix and burst tests.

#include "Stereo.h"
#include "ZelvoGruskProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace processorruns
{
    using testsignals::Stereo;

    inline Stereo tone (double frequencyHz, double sampleRate, int numSamples, float amplitude = 0.5f)
    {
        Stereo s { std::vector<float> ((size_t) numSamples), {} };
        for (int i = 0; i < numSamples; ++i)
            s.left[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / sampleRate);
        s.right = s.left;
        return s;
    }

    // Counts the processor's reports of a changed latency.
    struct LatencyListener : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyChanges;
        }
    };

    // Runs blocks of `blockSize` up to `total` samples with an impulse of 0.5 at `at`;
    // a block starting where `bypassedAt` says so goes through the host's bypass.
    // Returns the left channel.
    inline std::vector<float> runImpulse (ZelvoGruskProcessor& p, int blockSize, int total, int at,
                                          const std::function<bool (int)>& bypassedAt = nullptr)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockSize)
        {
            buffer.clear();
            if (at >= start && at < start + blockSize)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, at - start, 0.5f);
            if (bypassedAt != nullptr && bypassedAt (start))
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    // What happens before a block that starts at `start`: parameter moves, bypass.
    using BlockHook = std::function<void (int start, bool& bypassed)>;

    // Feeds `input` in blocks whose lengths come from `nextBlockSize` (called with the
    // start of each block) and returns the output.
    inline Stereo render (ZelvoGruskProcessor& p, Stereo signal, const std::function<int (int)>& nextBlockSize,
                          const BlockHook& beforeBlock = nullptr)
    {
        juce::MidiBuffer midi;
        const int total = (int) signal.size();
        for (int start = 0; start < total;)
        {
            const int n = std::min (std::max (nextBlockSize (start), 1), total - start);
            float* channels[2] { signal.left.data() + start, signal.right.data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            bool bypassed = false;
            if (beforeBlock != nullptr)
                beforeBlock (start, bypassed);
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            start += n;
        }
        return signal;
    }

    inline Stereo render (ZelvoGruskProcessor& p, Stereo signal, int blockSize, const BlockHook& beforeBlock = nullptr)
    {
        const auto fixedSize = [blockSize] (int) { return blockSize; };
        return render (p, std::move (signal), fixedSize, beforeBlock);
    }

    inline float largestStep (const std::vector<float>& v, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = std::max (from, (size_t) 1); i < std::min (to, v.size()); ++i)
            step = std::max (step, std::abs (v[i] - v[i - 1]));
        return step;
    }

    // The quietest stretch of `window` samples in v[from ... to), as its peak.
    inline float quietestWindowPeak (const std::vector<float>& v, size_t from, size_t to, size_t window)
    {
        float quietest = INFINITY;
        for (size_t s = from; s + window <= std::min (to, v.size()); s += window / 2)
        {
            float peak = 0.0f;
            for (size_t i = s; i < s + window; ++i)
                peak = std::max (peak, std::abs (v[i]));
            quietest = std::min (quietest, peak);
        }
        return quietest;
    }

    // Largest magnitude of either channel from sample `from` on.
    inline float peakOf (const Stereo& s, size_t from = 0)
    {
        float peak = 0.0f;
        for (const auto* channel : { &s.left, &s.right })
            for (auto it = channel->begin() + (std::ptrdiff_t) std::min (from, channel->size()); it != channel->end(); ++it)
                peak = std::max (peak, std::abs (*it));
        return peak;
    }

    inline bool allFinite (const Stereo& s)
    {
        const auto finite = [] (float x) { return std::isfinite (x); };
        return std::all_of (s.left.begin(), s.left.end(), finite) && std::all_of (s.right.begin(), s.right.end(), finite);
    }
}
