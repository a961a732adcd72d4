/*
 * Measures what each effect stage costs by itself on one second of loud stereo input. Each
 * benchmark picks a stage type and its settings and hands both to runStage, which builds the
 * input, prepares one stage object and passes a per-block callback to
 * benchloop::runSecondInBlocks. Only that callback and the block copying around it are timed. The
 * registrations at the end supply the rate and block size that runStage reads from the state.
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
    // Both channels must have the same length, because runSecondInBlocks takes the sample count
    // from left and reads as many from right.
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
            // The right channel gets the same noise backwards and a little quieter, so the two
            // sides differ without a second noise run: at 44100, sample 0 takes noise[44099].
            in.right[(size_t) i] += 0.8f * noise[(size_t) (n - 1 - i)];
        }
        return in;
    }

    // Stage cannot be deduced from Stage::Settings, so callers name it explicitly. The stage is
    // set up once and keeps its state across iterations. Whatever beforeBlock does counts towards
    // the measured time.
    template <typename Stage, typename BeforeBlock>
    void runStage (benchmark::State& state, const typename Stage::Settings& settings, BeforeBlock&& beforeBlock)
    {
        const double sr = (double) state.range (0);
        const int blockSize = (int) state.range (1);
        const auto in = loudInput (sr);
        Stage stage;
        stage.prepare (sr, blockSize);
        stage.setSettings (settings);
        benchloop::runSecondInBlocks (state, in.left, in.right, blockSize, [&] (float* l, float* r, int len) {
            beforeBlock (stage);
            // len can be shorter than blockSize: 44100 samples in blocks of 512 give 86 full
            // blocks and a last one of 68.
            stage.process (l, r, len);
        });
    }

    template <typename Stage>
    void runStage (benchmark::State& state, const typename Stage::Settings& settings)
    {
        runStage<Stage> (state, settings, [] (Stage&) {});
    }

    // Redesigned every block, as while the engine's smoothed settings glide.
    void BM_EqAllBandsGliding (benchmark::State& state)
    {
        bool up = false;
        runStage<EqStage> (state, busystages::allBandsActive(), [&up] (EqStage& eq) {
            auto settings = busystages::allBandsActive();
            // Starts from fresh settings each block, so the frequency alternates between +0.5 and
            // +0 and never drifts, yet always differs from the block before.
            settings.bellHz[0] += (up = ! up) ? 0.5f : 0.0f;
            eq.setSettings (settings);
        });
    }

    void BM_EqAllBandsSteady (benchmark::State& state) { runStage<EqStage> (state, busystages::allBandsActive()); }
    void BM_DeEsserCutting (benchmark::State& state) { runStage<DeEsserStage> (state, busystages::cutting()); }
    void BM_CompressorCompressing (benchmark::State& state)
    {
        runStage<CompressorStage> (state, busystages::compressing());
    }
    void BM_SaturationShaping (benchmark::State& state) { runStage<SaturationStage> (state, busystages::shaping()); }

    void BM_DoublerFourVoices (benchmark::State& state)
    {
        auto settings = busystages::fullDoubler();
        // The only difference from BM_DoublerFourVoicesAndOctave, so comparing the two shows what
        // the octave mix adds.
        settings.octaveMix01 = 0.0f;
        runStage<DoublerStage> (state, settings);
    }

    void BM_DoublerFourVoicesAndOctave (benchmark::State& state)
    {
        runStage<DoublerStage> (state, busystages::fullDoubler());
    }
    void BM_Delay (benchmark::State& state) { runStage<DelayStage> (state, busystages::busyDelay()); }
    void BM_Reverb (benchmark::State& state) { runStage<ReverbStage> (state, busystages::busyReverb()); }
    void BM_LimiterLimiting (benchmark::State& state) { runStage<LimiterStage> (state, busystages::limiting()); }
}

// Apply registers twelve runs, three rates by four block sizes.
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
