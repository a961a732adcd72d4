#pragma once

#include <algorithm>
#include <vector>

// A stereo signal as two sample vectors, and one way to run a stage (anything with
// process (left, right, numSamples)) over it, for the tests and benchmarks.
namespace testsignals
{
    struct Stereo
    {
        std::vector<float> left, right;

        size_t size() const { return left.size(); }
        static Stereo mono (const std::vector<float>& x) { return { x, x }; }
    };

    // The signal through the stage in blocks of at most maxBlock samples, in place on a copy.
    template <typename Stage>
    Stereo run (Stage& stage, Stereo s, int maxBlock = 512)
    {
        const int n = (int) s.size();
        for (int offset = 0; offset < n; offset += maxBlock)
            stage.process (s.left.data() + offset, s.right.data() + offset, std::min (maxBlock, n - offset));
        return s;
    }
}
