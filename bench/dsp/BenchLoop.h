#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace benchloop
{
    // The sample rates and block sizes every benchmark runs at.
    inline void rateAndBlockArgs (benchmark::internal::Benchmark* b)
    {
        for (int rate : { 44100, 48000, 96000 })
            for (int block : { 1, 32, 64, 512 })
                b->Args ({ rate, block });
    }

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
        state.SetLabel ("per second of audio, blocks of " + std::to_string (blockSize));
    }

    // CPU time of this thread in microseconds where the system has such a clock (other
    // programs on the machine then do not show up as slow blocks), wall time otherwise.
    inline double blockClockMicros()
    {
#if defined(CLOCK_THREAD_CPUTIME_ID)
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return 1e6 * (double) t.tv_sec + 1e-3 * (double) t.tv_nsec;
#else
        return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
    }

    // Times every block of the signal on its own (blockClockMicros). Each iteration
    // is one pass over the whole signal after restart(), so every pass does the same
    // work block for block; a block's cost is its fastest time over the passes. A
    // spike of the code (an analysis, a grain, a redesign) is in that block in every
    // pass, while the machine's own interruptions (timer ticks, the hypervisor) hit a
    // block in one pass only: on this kind of virtual machine a loop of fixed cost
    // shows a 99.9th percentile five times its median when timed once.
    // Reports, from the per-block costs, the median, the 99th and 99.9th percentiles
    // and the slowest block in microseconds, the ratio of the 99.9th percentile to the
    // median and the slowest block as a share of the block's real-time budget (its
    // length in seconds); and the same ratio over every single timing ("raw_...").
    template <typename Restart, typename Process>
    void timeEachBlock (benchmark::State& state, const std::vector<float>& left, const std::vector<float>& right,
                        int blockSize, double sampleRate, Restart&& restart, Process&& process)
    {
        const int n = (int) left.size();
        const auto numBlocks = (size_t) (n / blockSize);
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        std::vector<double> fastest (numBlocks, 1e30), every;
        every.reserve (numBlocks * 8);
        for (auto _ : state)
        {
            restart();
            for (size_t block = 0; block < numBlocks; ++block)
            {
                const auto offset = block * (size_t) blockSize;
                std::memcpy (l.data(), left.data() + offset, sizeof (float) * (size_t) blockSize);
                std::memcpy (r.data(), right.data() + offset, sizeof (float) * (size_t) blockSize);
                const double start = blockClockMicros();
                process (l.data(), r.data(), blockSize);
                benchmark::ClobberMemory();
                const double micros = blockClockMicros() - start;
                fastest[block] = std::min (fastest[block], micros);
                every.push_back (micros);
            }
        }
        if (every.empty())
            return;

        auto percentile = [] (const std::vector<double>& sorted, double p) {
            return sorted[std::min (sorted.size() - 1, (size_t) (p * (double) sorted.size()))];
        };
        std::sort (fastest.begin(), fastest.end());
        std::sort (every.begin(), every.end());
        const double budget = 1e6 * blockSize / sampleRate;
        state.counters["p50_us"] = percentile (fastest, 0.5);
        state.counters["p99_us"] = percentile (fastest, 0.99);
        state.counters["p99.9_us"] = percentile (fastest, 0.999);
        state.counters["worst_us"] = fastest.back();
        state.counters["p99.9_over_p50"] = percentile (fastest, 0.999) / percentile (fastest, 0.5);
        state.counters["worst_of_budget_%"] = 100.0 * fastest.back() / budget;
        state.counters["raw_p99.9_over_p50"] = percentile (every, 0.999) / percentile (every, 0.5);
        state.counters["raw_worst_of_budget_%"] = 100.0 * every.back() / budget;
        state.SetLabel (std::to_string (numBlocks) + " blocks of " + std::to_string (blockSize) + ", fastest of "
                        + std::to_string (state.iterations()) + " passes");
    }
}
