#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace benchloop
{
    // One iteration runs the whole signal (one second of audio) through process in
    // blocks, with fresh input every block: the stages add to their input, so feeding
    // the output back would grow without bound. The Time column is then the cost of one
    // second of audio and "x_realtime" how many seconds of audio one second of CPU time
    // processes.
    template <typename Process>
    void runSecondInBlocks (benchmark::State& state, const std::vector<float>& left, const std::vector<float>& right,
                            int blockSize, Process&& process)
    {
        const int n = (int) left.size();
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        for (auto _ : state)
        {
            for (int offset = 0; offset < n; offset += blockSize)
            {
                const int len = std::min (blockSize, n - offset);
                std::memcpy (l.data(), left.data() + offset, sizeof (float) * (size_t) len);
                std::memcpy (r.data(), right.data() + offset, sizeof (float) * (size_t) len);
                process (l.data(), r.data(), len);
                benchmark::DoNotOptimize (l.data());
                benchmark::DoNotOptimize (r.data());
                benchmark::ClobberMemory();
            }
        }
        state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
        state.SetLabel ("per second of audio");
    }
}
