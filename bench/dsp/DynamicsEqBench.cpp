/*
 * Measures the CPU cost of three stages on their own. Each benchmark fills in a stage's fields,
 * prepares it at the rate given as the benchmark's argument and passes a lambda around process to
 * runSeconds, which builds the stereo input and hands both to the shared block loop. Setup and
 * signal generation stay outside the timed loop, while the copy of each input block is inside it.
 * The stage outlives the iterations, so its state carries over from one pass to the next.
 */
#include "Compressor.h"
#include "DeEsser.h"
#include "Equalizer.h"
#include "TestSignals.h"

#include "BenchLoop.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

// Time per second of audio for the equalizer (all seven bands running, redesigned every
// block as the engine asks), the de-esser (cutting all the time) and the compressor
// (compressing all the time), in 512-sample blocks.
namespace
{
    constexpr int blockSize = 512;

    // A loud, bright input: noise (which keeps the de-esser's detector busy) over a tone.
    void runSeconds (benchmark::State& state, double sampleRate, const std::function<void (float*, float*, int)>& process)
    {
        // One second rarely divides evenly into blocks: 44100 samples make 86 full blocks (44032
        // samples) and a last one of 68, so process must accept a shorter length.
        const int n = (int) sampleRate;
        const auto noise = testsignals::noise (n, 0.3f, 1u);
        auto left = testsignals::sine (220.0, sampleRate, n, 0.3f);
        auto right = testsignals::sine (330.0, sampleRate, n, 0.3f);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] += noise[(size_t) i];
            // Reading the noise backwards gives the right channel a different sequence from the
            // same buffer; at i = 0 it takes noise[n - 1].
            right[(size_t) i] += 0.8f * noise[(size_t) (n - 1 - i)];
        }

        benchloop::runSecondInBlocks (state, left, right, blockSize, process);
    }

    void BM_EqAllBands (benchmark::State& state)
    {
        const double sr = (double) state.range (0);
        EqStage eq;
        eq.prepare (sr);
        eq.lowCutHz = 95.0f;
        eq.lowShelfHz = 120.0f;
        eq.lowShelfDb = 2.5f;
        eq.bellDb[0] = -3.0f;
        eq.bellDb[1] = 1.5f;
        eq.bellDb[2] = 2.5f;
        eq.highShelfHz = 12000.0f;
        eq.highShelfDb = 4.5f;
        eq.highCutHz = 16000.0f;

        runSeconds (state, sr, [&] (float* l, float* r, int n) {
            // Raised inside the lambda, so the flag is set again before each block and the work it
            // triggers is part of the measured time.
            eq.coefficientsDirty = true;
            eq.process (l, r, n);
        });
    }

    void BM_DeEsserCutting (benchmark::State& state)
    {
        const double sr = (double) state.range (0);
        DeEsserStage ds;
        ds.frequencyHz = 7200.0f;
        ds.thresholdDb = -40.0f;
        ds.amount01 = 0.65f;
        ds.prepare (sr);

        runSeconds (state, sr, [&] (float* l, float* r, int n) { ds.process (l, r, n); });
        // Read once after the loop, so this is the value left by the last block and not an
        // average.
        state.counters["cut_dB"] = ds.reductionDb;
    }

    void BM_CompressorCompressing (benchmark::State& state)
    {
        const double sr = (double) state.range (0);
        CompressorStage comp;
        comp.thresholdDb = -24.0f;
        comp.ratio = 4.0f;
        comp.kneeDb = 10.0f;
        comp.makeupDb = 4.0f;
        comp.mix01 = 0.85f;
        comp.prepare (sr);

        runSeconds (state, sr, [&] (float* l, float* r, int n) { comp.process (l, r, n); });
        state.counters["gain_change_dB"] = comp.gainChangeDb;
    }
}

BENCHMARK (BM_EqAllBands)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DeEsserCutting)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CompressorCompressing)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
