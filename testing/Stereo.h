#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// A stereo signal as two sample vectors, and one way to run a stage (anything with
// process (left, right, numSamples)) or an engine over it, block by block, for the
// tests and benchmarks.
namespace testsignals
{
    struct Stereo
    {
        std::vector<float> left, right;

        size_t size() const { return left.size(); }
        static Stereo mono (const std::vector<float>& x) { return { x, x }; }
    };

    // The signal through processBlock (left, right, numSamples) in blocks of at most
    // maxBlock samples, in place on a copy: for an engine or a processor that takes more
    // than the two channels.
    template <typename ProcessBlock>
    Stereo runBlocks (Stereo s, int maxBlock, ProcessBlock&& processBlock)
    {
        const int n = (int) s.size();
        for (int offset = 0; offset < n; offset += maxBlock)
            processBlock (s.left.data() + offset, s.right.data() + offset, std::min (maxBlock, n - offset));
        return s;
    }

    // The signal through the stage in blocks of at most maxBlock samples, in place on a copy.
    template <typename Stage>
    Stereo run (Stage& stage, Stereo s, int maxBlock = 512)
    {
        return runBlocks (std::move (s), maxBlock, [&stage] (float* l, float* r, int n) { stage.process (l, r, n); });
    }
}
