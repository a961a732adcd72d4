#include "CrossSums.h"
#include "PitchCorrector.h"
#include "PitchTestVoices.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

// Time per second of audio for the pitch corrector alone on a sung phrase: four notes
// 25 ... 40 cents off a C major scale with glides and 20-cent vibrato, so every grain is
// shifted. Second argument: 0 = a low voice around 110 Hz (long periods, the widest
// grain alignment), 1 = a high voice around 440 Hz (the most grains per second).
// One iteration processes one second of audio.
namespace
{
    std::vector<float> phrase (double sampleRate, bool high)
    {
        using namespace pitchvoices;
        const double base = high ? 6900.0 : 4500.0;
        std::vector<SungNote> notes;
        for (double step : { 40.0, 225.0, 470.0, 170.0 })
        {
            SungNote n;
            n.cents = base + step;
            n.seconds = 0.25;
            n.glideSeconds = notes.empty() ? 0.0 : 0.05;
            notes.push_back (n);
        }
        VoiceStyle style;
        style.vowel = high ? Vowel::e : Vowel::a;
        style.vibratoDepthCents = 20.0;
        style.vibratoDelaySeconds = 0.05;
        style.breathNoise = 0.05;
        auto voice = renderPhrase (notes, style, sampleRate).samples;
        voice.resize ((size_t) sampleRate, 0.0f);
        return voice;
    }

    void BM_PitchCorrector (benchmark::State& state)
    {
        const double sr = (double) state.range (0);
        const auto input = phrase (sr, state.range (1) != 0);

        PitchCorrector corrector;
        corrector.prepare (sr);
        PitchParams params;
        params.scale = 1;
        corrector.setParams (params, false);

        for (auto _ : state)
        {
            float last = 0.0f;
            for (float x : input)
                last = corrector.processSample (x);
            benchmark::DoNotOptimize (last);
        }
        state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
        state.SetLabel (state.range (1) != 0 ? "per second of audio, high voice" : "per second of audio, low voice");
    }
}

BENCHMARK (BM_PitchCorrector)
    ->Args ({ 44100, 0 })
    ->Args ({ 48000, 0 })
    ->Args ({ 96000, 0 })
    ->Args ({ 44100, 1 })
    ->Args ({ 48000, 1 })
    ->Args ({ 96000, 1 })
    ->Unit (benchmark::kMillisecond);

// The cross sums of one difference function at 48 kHz (160 samples against 152 lags,
// twice per analysis, 400 analyses per second) at each vector level this processor
// runs (SimdLevel.h). One iteration is one such sum; the label names the form.
namespace
{
    void BM_CrossSums (benchmark::State& state)
    {
        const auto level = (SimdLevel) state.range (0);
        const SimdLevel previous = simd::level();
        if (! simd::setLevel (level))
        {
            state.SkipWithError ("level not available here");
            return;
        }
        constexpr int n = 160, lags = 152;
        std::vector<double> x ((size_t) (n + lags + 8));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin (0.05 * (double) i) + 0.3 * std::sin (0.37 * (double) i);
        std::vector<double> out ((size_t) lags);
        for (auto _ : state)
        {
            crossSumsInto (x.data(), x.data() + 1, n, lags, out.data());
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }
        state.SetLabel (std::string (simd::levelName (level)) + ": " + crossSumsFormName (level));
        simd::setLevel (previous);
    }
}

BENCHMARK (BM_CrossSums)->DenseRange ((int) SimdLevel::scalar, (int) SimdLevel::avx512);
