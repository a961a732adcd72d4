#include "FactoryPresets.h"
#include "ParamTable.h"
#include "TestSignals.h"
#include "VocalEngine.h"

#include "BenchLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Time per second of audio for the whole VocalEngine with every stage working: the
// values of the "5 - ZELVO PRO MAX" preset on top of the defaults, tuning on, a voiced
// input with vibrato so the pitch corrector really retunes. BM_VocalEngineProMax runs
// at 44.1 / 48 / 96 kHz in blocks of 1, 32, 64 and 512 samples (arguments: rate, block
// size); BM_VocalEngineProMaxBlockTimes times each block of 20 s of audio at 48 kHz
// in five passes (the analysis every 2.5 ms falls into some blocks and not others).
// BM_VocalEngineProMaxSilent feeds the same settings silence, the way a plug-in idles
// on a track between takes: from the start (second argument 0) or after two seconds of
// the voice and 30 s of silence in which every tail has rung out (1).
namespace
{
    ParamSnapshot proMaxSnapshot()
    {
        auto s = defaultSnapshot();
        blendFactoryPreset (5, 1.0f, s); // "5 - ZELVO PRO MAX" as the preset bar applies it; it switches tuning on
        return s;
    }

    // A sung A3 a little flat, with 5.5 Hz vibrato and ten harmonics, plus some breath.
    std::vector<float> voice (double sampleRate, int n, uint32_t seed)
    {
        auto breath = testsignals::noise (n, 0.01f, seed);
        std::vector<float> out ((size_t) n);
        double phase = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = i / sampleRate;
            const double hz = 216.0 * std::pow (2.0, 0.4 / 12.0 * std::sin (2.0 * testsignals::pi * 5.5 * t));
            phase += 2.0 * testsignals::pi * hz / sampleRate;
            double v = 0.0;
            for (int h = 1; h <= 10; ++h)
                v += std::sin (h * phase) / h;
            out[(size_t) i] = (float) (0.25 * v) + breath[(size_t) i];
        }
        return out;
    }

    void BM_VocalEngineProMax (benchmark::State& state)
    {
        const double sr = (double) state.range (0);
        const int blockSize = (int) state.range (1);
        const int n = (int) sr;
        const auto left = voice (sr, n, 3u);
        const auto right = voice (sr, n, 4u);
        const auto snapshot = proMaxSnapshot();

        VocalEngine engine;
        engine.prepare (sr, blockSize);

        benchloop::runSecondInBlocks (state, left, right, blockSize, [&] (float* l, float* r, int len) {
            engine.process (l, r, len, snapshot, 120.0);
        });
    }

    void BM_VocalEngineProMaxSilent (benchmark::State& state)
    {
        const double sr = 48000.0;
        constexpr int blockSize = 512;
        const std::vector<float> silence ((size_t) sr, 0.0f);
        const auto snapshot = proMaxSnapshot();

        VocalEngine engine;
        engine.prepare (sr, blockSize);
        if (state.range (0) != 0)
        {
            auto left = voice (sr, (int) (32.0 * sr), 3u);
            auto right = voice (sr, (int) (32.0 * sr), 4u);
            std::fill (left.begin() + (std::ptrdiff_t) (2.0 * sr), left.end(), 0.0f);
            std::fill (right.begin() + (std::ptrdiff_t) (2.0 * sr), right.end(), 0.0f);
            for (size_t offset = 0; offset + blockSize <= left.size(); offset += blockSize)
                engine.process (left.data() + offset, right.data() + offset, blockSize, snapshot, 120.0);
        }

        benchloop::runSecondInBlocks (state, silence, silence, blockSize, [&] (float* l, float* r, int len) {
            engine.process (l, r, len, snapshot, 120.0);
        });
        state.SetLabel (state.range (0) != 0 ? "per second of silence after a voice, blocks of 512"
                                             : "per second of silence from the start, blocks of 512");
    }

    void BM_VocalEngineProMaxBlockTimes (benchmark::State& state)
    {
        const double sr = 48000.0;
        const int blockSize = (int) state.range (0);
        const int n = (int) (20.0 * sr);
        const auto left = voice (sr, n, 3u);
        const auto right = voice (sr, n, 4u);
        const auto snapshot = proMaxSnapshot();

        VocalEngine engine;
        benchloop::timeEachBlock (
            state, left, right, blockSize, sr, [&] { engine.prepare (sr, blockSize); },
            [&] (float* l, float* r, int len) { engine.process (l, r, len, snapshot, 120.0); });
    }
}

BENCHMARK (BM_VocalEngineProMax)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VocalEngineProMaxSilent)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VocalEngineProMaxBlockTimes)->Arg (64)->Arg (512)->Iterations (5)->Unit (benchmark::kMillisecond);
