/*
 * Measures three time-based stages, each configured first, then prepared, then run over one second
 * of stereo input by the shared runSeconds template. The same stage object serves all iterations
 * of a run, so whatever it still holds at the end of one pass feeds into the start of the next.
 */
#include "Delay.h"
#include "Doubler.h"
#include "Reverb.h"
#include "TestSignals.h"

#include "BenchLoop.h"

#include <benchmark/benchmark.h>

#include <vector>

// Time per second of audio for the doubler, the delay and the reverb at the settings of
// the "5 - ZELVO PRO MAX" preset, in 512-sample blocks.
namespace
{
    constexpr int blockSize = 512;

    // Works with any type that has process (float*, float*, int). The caller must have prepared
    // the stage at the same sampleRate, since nothing here does so.
    template <typename Stage>
    void runSeconds (benchmark::State& state, Stage& stage, double sampleRate)
    {
        const int n = (int) sampleRate;
        const auto left = testsignals::noise (n, 0.3f, 1u);
        // The channels differ but stay related: left is plain noise, right is a tone plus a fifth
        // of that noise.
        auto right = testsignals::sine (220.0, sampleRate, n, 0.3f);
        for (int i = 0; i < n; ++i)
            right[(size_t) i] += left[(size_t) i] * 0.2f;

        benchloop::runSecondInBlocks (state, left, right, blockSize,
                                      [&] (float* l, float* r, int len) { stage.process (l, r, len); });
    }

    // Shared body of the two doubler benchmarks, which differ only in octave, so the gap between
    // their times is the cost of mixing in the octave.
    void bmDoubler (benchmark::State& state, float octave)
    {
        const double sr = (double) state.range (0);
        DoublerStage d;
        d.amount01 = 0.38f;
        d.voices = 4;
        d.delayMs = 24.0f;
        d.detuneCents = 12.0f;
        d.width01 = 1.0f;
        d.toneHz = 10000.0f;
        d.octaveMix01 = octave;
        d.prepare (sr);
        runSeconds (state, d, sr);
    }

    void BM_DoublerFourVoices (benchmark::State& state) { bmDoubler (state, 0.0f); }
    void BM_DoublerFourVoicesAndOctave (benchmark::State& state) { bmDoubler (state, 0.6f); }

    void BM_Delay (benchmark::State& state)
    {
        const double sr = (double) state.range (0);
        DelayStage d;
        // A beat at 120 bpm lasts 500 ms, an eighth 250 ms, and the dot makes it 1.5 * 250 = 375
        // ms.
        d.timeMs = 375.0f; // "1/8 dotted" at 120 bpm
        d.feedback01 = 0.32f;
        d.toneHz = 4800.0f;
        d.lowCutHz = 180.0f;
        d.mix01 = 0.18f;
        d.pingPong = true;
        d.prepare (sr);
        runSeconds (state, d, sr);
    }

    void BM_Reverb (benchmark::State& state)
    {
        const double sr = (double) state.range (0);
        ReverbStage r;
        r.size01 = 0.62f;
        r.damping01 = 0.55f;
        r.preDelayMs = 28.0f;
        r.width01 = 1.0f;
        r.lowCutHz = 220.0f;
        r.highCutHz = 11000.0f;
        r.mix01 = 0.2f;
        r.prepare (sr);
        runSeconds (state, r, sr);
    }
}

// No Unit is given here, so times appear in the library's default, nanoseconds.
BENCHMARK (BM_DoublerFourVoices)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (BM_DoublerFourVoicesAndOctave)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (BM_Delay)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (BM_Reverb)->Arg (44100)->Arg (48000)->Arg (96000);
