/*
 * Runs each effect stage through one common template: runStage builds the input, prepares the
 * stage, applies a settings function from busystages and times process block by block. An optional
 * hook runs before each block for stages that need something changed while they play. Each
 * benchmark is therefore little more than a choice of stage type, settings and hook, and the
 * registrations at the end supply the rate and block size that runStage reads back.
 */
#include "BusyStages.h"
#include "TestSignals.h"

#include "BenchLoop.h"

#include <benchmark/benchmark.h>

#include <vector>

// Time per second of audio for each effect stage on its own, with every part of it at
// work (the shared busy settings of the stage tests), at 44.1 / 48 / 96 kHz in blocks
// of 1, 32, 64 and 512 samples. Arguments: sample rate, block size.
namespace
{
    // Both channels must have the same length: the block loop takes its sample count from left
    // alone and reads right at the same offsets.
    struct Input
    {
        std::vector<float> left, right;
    };

    // A loud, bright input: noise (which keeps the de-esser's detector busy) over a tone.
    Input loudInput (double sampleRate)
    {
        const int n = (int) sampleRate;
        const auto noise = testsignals::noise (n, 0.3f, 1u);
        Input in { testsignals::sine (220.0, sampleRate, n, 0.3f), testsignals::sine (330.0, sampleRate, n, 0.3f) };
        for (int i = 0; i < n; ++i)
        {
            in.left[(size_t) i] += noise[(size_t) i];
            // The reversed, slightly quieter noise keeps the two channels from carrying the same
            // samples without generating a second sequence.
            in.right[(size_t) i] += 0.8f * noise[(size_t) (n - 1 - i)];
        }
        return in;
    }

    // Stage cannot be deduced from the arguments, so callers name it explicitly. Configure runs
    // once, after prepare and before the timed loop; beforeBlock runs inside the loop, so its cost
    // is counted.
    template <typename Stage, typename Configure, typename BeforeBlock>
    void runStage (benchmark::State& state, Configure&& configure, BeforeBlock&& beforeBlock)
    {
        const double sr = (double) state.range (0);
        // The smaller the block, the more the fixed cost per call weighs: at 48 kHz one iteration
        // calls process 48000 times with blocks of 1, but 94 times with blocks of 512.
        const int blockSize = (int) state.range (1);
        const auto in = loudInput (sr);
        Stage stage;
        stage.prepare (sr);
        configure (stage);
        benchloop::runSecondInBlocks (state, in.left, in.right, blockSize, [&] (float* l, float* r, int len) {
            beforeBlock (stage);
            stage.process (l, r, len);
        });
    }

    // Overload for stages that need no hook; it passes an empty one on to the three-argument form.
    template <typename Stage, typename Configure>
    void runStage (benchmark::State& state, Configure&& configure)
    {
        runStage<Stage> (state, configure, [] (Stage&) {});
    }

    // Redesigned every block, as while the engine's smoothed settings glide.
    void BM_EqAllBandsGliding (benchmark::State& state)
    {
        runStage<EqStage> (state, busystages::setAllBandsActive, [] (EqStage& eq) { eq.coefficientsDirty = true; });
    }

    // Same settings as the gliding run but without raising the flag before each block, so
    // comparing the two shows what the repeated redesign costs, most of all at block size 1, where
    // the flag is raised for every sample.
    void BM_EqAllBandsSteady (benchmark::State& state) { runStage<EqStage> (state, busystages::setAllBandsActive); }
    void BM_DeEsserCutting (benchmark::State& state) { runStage<DeEsserStage> (state, busystages::setCutting); }
    void BM_CompressorCompressing (benchmark::State& state)
    {
        runStage<CompressorStage> (state, busystages::setCompressing);
    }
    void BM_SaturationShaping (benchmark::State& state) { runStage<SaturationStage> (state, busystages::setShaping); }

    void BM_DoublerFourVoices (benchmark::State& state)
    {
        runStage<DoublerStage> (state, [] (DoublerStage& d) {
            busystages::setFullDoubler (d);
            // Set after the shared settings, so that they cannot overwrite it; this leaves the
            // four voices without the octave.
            d.octaveMix01 = 0.0f;
        });
    }

    void BM_DoublerFourVoicesAndOctave (benchmark::State& state)
    {
        runStage<DoublerStage> (state, busystages::setFullDoubler);
    }
    void BM_Delay (benchmark::State& state) { runStage<DelayStage> (state, busystages::setBusyDelay); }
    void BM_Reverb (benchmark::State& state) { runStage<ReverbStage> (state, busystages::setBusyReverb); }
    void BM_LimiterLimiting (benchmark::State& state) { runStage<LimiterStage> (state, busystages::setLimiting); }
}

// rateAndBlockArgs registers 3 rates times 4 block sizes, so each of these lines yields 12 runs.
BENCHMARK (BM_EqAllBandsGliding)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EqAllBandsSteady)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DeEsserCutting)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CompressorCompressing)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SaturationShaping)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DoublerFourVoices)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DoublerFourVoicesAndOctave)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Delay)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Reverb)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LimiterLimiting)->Apply (benchloop::rateAndBlockArgs)->Unit (benchmark::kMicrosecond);
