// The renderer's loudness meter against the recommendation's own numbers and against
// libebur128 (Debian's implementation of EBU R 128) on the EBU test signals that can be
// generated, sung voices and noise at 44.1, 48 and 96 kHz.

#include "Loudness.h"
#include "PitchTestVoices.h"
#include "TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Signal = juce::AudioBuffer<float>;

    // Each channel carries the same sine, with dbfs as its peak level: -23 dBFS gives an amplitude
    // of 0.0708. Two such channels at 1 kHz sum to a loudness of the same number, -23 LUFS, which
    // is why the tone cases can use their level as the expected figure.
    Signal stereoSine (double hz, double dbfs, double seconds, double sampleRate, double phase = 0.0)
    {
        // Rounded, not truncated: a product such as 20.1 s times the rate may land just below a
        // whole number and would lose a sample.
        const int n = (int) std::lround (seconds * sampleRate);
        const auto amplitude = std::pow (10.0, dbfs / 20.0);
        Signal s (2, n);
        float* left = s.getWritePointer (0);
        for (int i = 0; i < n; ++i)
            left[i] = (float) (amplitude * std::sin (2.0 * testsignals::pi * hz * i / sampleRate + phase));
        s.copyFrom (1, 0, s, 0, 0, n);
        return s;
    }

    // Puts stereo parts end to end with no crossfade. A part needs two channels, since both are
    // read from it.
    Signal joined (std::initializer_list<Signal> parts)
    {
        int total = 0;
        for (const auto& p : parts)
            total += p.getNumSamples();
        // The new buffer's samples start out uninitialised. The copies below cover them all,
        // because the offset ends at exactly this total.
        Signal out (2, total);
        int at = 0;
        for (const auto& p : parts)
        {
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, at, p, ch, 0, p.getNumSamples());
            at += p.getNumSamples();
        }
        return out;
    }

    // A sine burst at a quarter, a sixth or an eighth of the rate whose samples miss its
    // crests, faded in and out over 50 ms so that neither edge rings above it.
    Signal crestsBetweenSamples (double fractionOfRate, double phase, double truePeakDb, double sampleRate)
    {
        // truePeakDb sets the height of the continuous wave, not of its samples. At a quarter of
        // the rate and 45 degrees each sample sits at 0.707 of the crest, so a -6 dB burst has
        // samples at about -9 dB.
        auto s = stereoSine (fractionOfRate * sampleRate, truePeakDb, 1.0, sampleRate, phase);
        const int n = s.getNumSamples(), fade = (int) (0.05 * sampleRate);
        for (int ch = 0; ch < s.getNumChannels(); ++ch)
        {
            float* x = s.getWritePointer (ch);
            for (int i = 0; i < fade; ++i)
            {
                // A raised cosine from 0 towards 1, applied from both ends at once. The two fades
                // take 0.1 s of the 1 s burst and never overlap, so 0.9 s stays at full height for
                // the peak to be found in.
                const auto g = (float) (0.5 - 0.5 * std::cos (testsignals::pi * i / fade));
                x[i] *= g;
                x[n - 1 - i] *= g;
            }
        }
        return s;
    }

    // A repeatable voice-like signal: the seed fixes the notes, the rests and the gains. The
    // random draws are made in sequence from one generator, so adding or reordering a draw changes
    // everything after it.
    Signal sungPhrase (double sampleRate, double seconds, uint32_t seed)
    {
        using namespace pitchvoices;
        std::vector<SungNote> notes;
        std::mt19937 rng (seed);
        // One note for each half second asked for, 40 for a 20 s phrase. Rests are requested on
        // top of that, for about one note in four.
        for (double t = 0.0; t < seconds; t += 0.5)
        {
            SungNote note;
            note.cents = 4200.0 + 100.0 * std::uniform_int_distribution<int> (0, 24) (rng);
            note.seconds = 0.5;
            note.glideSeconds = 0.05;
            note.restAfterSeconds = std::uniform_int_distribution<int> (0, 3) (rng) == 0 ? 0.3 : 0.0;
            notes.push_back (note);
        }
        VoiceStyle style;
        style.breathNoise = 0.05;
        auto voice = renderPhrase (notes, style, sampleRate).samples;
        // Phrases 20 dB apart and everything between, half a second at a time.
        const auto step = (size_t) (0.5 * sampleRate);
        for (size_t start = 0; start < voice.size(); start += step)
        {
            // Between 0.1 and 1.41 in amplitude, drawn evenly in decibels. These level changes
            // give the gates and the loudness range something to work on.
            const auto gain = (float) std::pow (10.0, std::uniform_real_distribution<double> (-20.0, 3.0) (rng) / 20.0);
            for (size_t i = start; i < std::min (voice.size(), start + step); ++i)
                voice[i] *= gain;
        }
        Signal s (2, (int) voice.size());
        for (int i = 0; i < s.getNumSamples(); ++i)
        {
            s.setSample (0, i, voice[(size_t) i]);
            // The right channel is the voice played backwards at 0.6, so the channels differ at
            // nearly every moment and a meter that read one channel twice would give other
            // figures.
            s.setSample (1, i, 0.6f * voice[(size_t) (s.getNumSamples() - 1 - i)]);
        }
        return s;
    }

    // Noise with nothing above 16 kHz worth measuring (a true peak of full-band noise
    // depends on the interpolator's filter near half the rate): eight low-pass
    // sections at 15 kHz.
    Signal noise (double sampleRate, double seconds, uint32_t seed)
    {
        const int n = (int) (seconds * sampleRate);
        Signal s (2, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Each channel has its own seed, so the two are not copies of each other.
            auto x = testsignals::noise (n, 1.5f, seed + (uint32_t) ch);
            Biquad lowPass;
            designBiquad (lowPass, BiquadType::LowPass, sampleRate, 15000.0, butterworthQ, 0.0);
            for (int section = 0; section < 8; ++section)
            {
                // One filter serves all eight passes. Without the reset, the state left at the end
                // of one pass would leak into the start of the next.
                lowPass.clear();
                for (auto& v : x)
                    v = (float) lowPass.process (v);
            }
            s.copyFrom (ch, 0, x.data(), n);
        }
        return s;
    }

    // Runs the meter under test over the signal in blocks, the last one cut to what remains, and
    // asks for the result once all samples are in.
    LoudnessMeter::Result ours (const Signal& s, double sampleRate, int blockSize = 4096)
    {
        LoudnessMeter meter (s.getNumChannels(), sampleRate);
        for (int start = 0; start < s.getNumSamples(); start += blockSize)
            meter.add (s, start, std::min (blockSize, s.getNumSamples() - start));
        return meter.result();
    }

    // Measures the same signal with libebur128 and returns it in the meter's own Result, so that
    // the tests can compare field by field. A figure the library refuses or returns as not finite
    // keeps the Result's default.
    LoudnessMeter::Result reference (const Signal& s, double sampleRate)
    {
        const auto channels = (unsigned int) s.getNumChannels();
        ebur128_state* meter = ebur128_init (channels, (unsigned long) std::lround (sampleRate),
                                             EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        // Dual mono makes libebur128 count a single channel twice, as if it played from both
        // speakers.
        if (channels == 1)
            ebur128_set_channel (meter, 0, EBUR128_DUAL_MONO);
        // The library takes interleaved frames while JUCE keeps each channel apart. The length
        // passed on below counts frames, not single values.
        std::vector<float> interleaved ((size_t) s.getNumSamples() * channels);
        for (int i = 0; i < s.getNumSamples(); ++i)
            for (unsigned int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) i * channels + ch] = s.getSample ((int) ch, i);
        ebur128_add_frames_float (meter, interleaved.data(), (size_t) s.getNumSamples());
        LoudnessMeter::Result r;
        double value = 0.0, peak = 0.0;
        if (ebur128_loudness_global (meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
            r.integratedLufs = value;
        if (ebur128_loudness_range (meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
            r.rangeLu = value;
        for (unsigned int ch = 0; ch < channels; ++ch)
            if (ebur128_true_peak (meter, ch, &value) == EBUR128_SUCCESS)
                peak = std::max (peak, value);
        // The library reports a linear peak per channel; the loudest channel counts. Zero is
        // mapped to minus infinity by hand, in place of a logarithm of zero.
        r.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
        ebur128_destroy (&meter);
        return r;
    }

    // Marks a figure a case has no expectation for, and is tested by equality. Plus infinity is no
    // possible reading, and it leaves minus infinity free to mean silence.
    constexpr double none = HUGE_VAL;

    // With the EBU's expected values where the signal is one of its test cases
    // (tolerances: integrated +-0.1 LU, range +-1 LU, true peak +0.2 / -0.4 dB).
    struct Case
    {
        std::string what;
        // A recipe, not a buffer: the signal is built at the rate the test asks for, and the long
        // ones need not all be in memory together.
        std::function<Signal (double sampleRate)> make;
        double lufs = none, rangeLu = none, truePeakDbtp = none;
    };

    std::vector<Case> signals()
    {
        auto tones = [] (std::vector<std::pair<double, double>> levelsAndSeconds) {
            // Captured by copy, because the returned function outlives the call that was given the
            // list.
            return [levelsAndSeconds] (double sr) {
                Signal out;
                for (const auto& [dbfs, seconds] : levelsAndSeconds)
                {
                    const auto part = stereoSine (1000.0, dbfs, seconds, sr);
                    // The first part is taken as it is: a default buffer has no channels, and
                    // joined would read two from it.
                    out = out.getNumSamples() == 0 ? part : joined ({ out, part });
                }
                return out;
            };
        };
        const double quarter = 0.25 * testsignals::pi;
        // The expected figures follow from energy and gating. Case 3341-5 averages 40 s at -26 and
        // 20.1 s at -20 to -23.0. In 3341-3 the whole signal averages about -24.2, so the gate 10
        // LU below drops the -36 parts and leaves -23. In 3342-4 the gate lies 20 LU below about
        // -26.7, which drops the -50 parts and leaves -35 to -20, a range of 15.
        return {
            { "EBU 3341-1: 1 kHz at -23 dBFS, 20 s", tones ({ { -23.0, 20.0 } }), -23.0 },
            { "EBU 3341-2: 1 kHz at -33 dBFS, 20 s", tones ({ { -33.0, 20.0 } }), -33.0 },
            { "EBU 3341-3: -36, -23, -36 dBFS for 10, 60, 10 s", tones ({ { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }), -23.0 },
            { "EBU 3341-4: -72, -36, -23, -36, -72 dBFS for 10, 10, 60, 10, 10 s",
              tones ({ { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }), -23.0 },
            { "EBU 3341-5: -26, -20, -26 dBFS for 20, 20.1, 20 s", tones ({ { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }), -23.0 },
            { "EBU 3342-1: -20 then -30 dBFS, 20 s each", tones ({ { -20.0, 20.0 }, { -30.0, 20.0 } }), none, 10.0 },
            { "EBU 3342-2: -20 then -15 dBFS, 20 s each", tones ({ { -20.0, 20.0 }, { -15.0, 20.0 } }), none, 5.0 },
            { "EBU 3342-3: -40 then -20 dBFS, 20 s each", tones ({ { -40.0, 20.0 }, { -20.0, 20.0 } }), none, 20.0 },
            { "EBU 3342-4: -50, -35, -20, -35, -50 dBFS, 20 s each",
              tones ({ { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }), none, 15.0 },
            { "true peak -6 dBTP, a quarter of the rate, 45 degrees",
              [quarter] (double sr) { return crestsBetweenSamples (0.25, quarter, -6.0, sr); }, none, none, -6.0 },
            { "true peak -6 dBTP, a sixth of the rate, 0 degrees", [] (double sr) { return crestsBetweenSamples (1.0 / 6.0, 0.0, -6.0, sr); },
              none, none, -6.0 },
            { "true peak -6 dBTP, an eighth of the rate, 22.5 degrees",
              [quarter] (double sr) { return crestsBetweenSamples (0.125, 0.5 * quarter, -6.0, sr); }, none, none, -6.0 },
            { "true peak +3 dBTP, a quarter of the rate, 45 degrees",
              [quarter] (double sr) { return crestsBetweenSamples (0.25, quarter, 3.0, sr); }, none, none, 3.0 },
            { "a sung phrase, 20 s", [] (double sr) { return sungPhrase (sr, 20.0, 7u); } },
            { "another sung phrase, 40 s", [] (double sr) { return sungPhrase (sr, 40.0, 8u); } },
            { "noise below 15 kHz, 5 s", [] (double sr) { return noise (sr, 5.0, 11u); } },
        };
    }

    // Exact equality on purpose: the callers claim identical results, not close ones. Two minus
    // infinities pass, while a NaN on either side fails.
    void expectSame (const LoudnessMeter::Result& a, const LoudnessMeter::Result& b)
    {
        EXPECT_EQ (a.integratedLufs, b.integratedLufs);
        EXPECT_EQ (a.rangeLu, b.rangeLu);
        EXPECT_EQ (a.truePeakDbtp, b.truePeakDbtp);
    }
}

TEST (Loudness, KWeightingAt48kHzIsTheRecommendationsTable)
{
    // BS.1770-4, table 1 (the shelf) and table 2 (the high-pass), 48 kHz.
    const auto k = loudness::kWeighting (48000.0);
    // In the order b0, b1, b2, a1, a2, with a0 taken as 1; the array built from each section below
    // must keep that order.
    const double shelf[] { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    const double highPass[] { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    for (int s = 0; s < 2; ++s)
    {
        const double* table = s == 0 ? shelf : highPass;
        const auto& d = k[(size_t) s];
        const double got[] { d.b0, d.b1, d.b2, d.a1, d.a2 };
        // The table has 14 decimals, so its own rounding accounts for up to 0.5e-14 of the allowed
        // difference.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (got[i], table[i], 5e-14) << "section " << s << " coefficient " << i;
    }
}

TEST (Loudness, AgreesWithTheEbuTestCasesAndWithLibebur128)
{
    // The table above covers 48 kHz alone; the other two rates check the filters and the block
    // lengths where they must be derived anew.
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : signals())
        {
            SCOPED_TRACE (c.what + " at " + std::to_string ((int) sr) + " Hz");
            const auto s = c.make (sr);
            const auto got = ours (s, sr), libebur128 = reference (s, sr);
            if (c.lufs != none)
            {
                EXPECT_NEAR (got.integratedLufs, c.lufs, 0.1);
            }
            if (c.rangeLu != none)
            {
                EXPECT_NEAR (got.rangeLu, c.rangeLu, 1.0);
            }
            if (c.truePeakDbtp != none)
            {
                EXPECT_LE (got.truePeakDbtp, c.truePeakDbtp + 0.2);
                EXPECT_GE (got.truePeakDbtp, c.truePeakDbtp - 0.4);
            }
            // The same gating and filters: the same figures to far below their printed
            // precision. The interpolators differ (libebur128's has 49 taps at the 4x
            // rate), and stay within a few hundredths of a decibel of each other.
            EXPECT_NEAR (got.integratedLufs, libebur128.integratedLufs, 0.001);
            EXPECT_NEAR (got.rangeLu, libebur128.rangeLu, 0.001);
            EXPECT_NEAR (got.truePeakDbtp, libebur128.truePeakDbtp, 0.05);
        }
}

TEST (Loudness, AnyBlockSplitGivesTheSameFigures)
{
    // A chunk of the true-peak search is skipped when its samples cannot reach the
    // peak found so far; where the chunks fall depends on the blocks.
    const double sr = 48000.0;
    // The burst follows the voice, so its peak is searched for when an earlier peak is already on
    // record.
    const auto s = joined ({ sungPhrase (sr, 6.0, 3u), crestsBetweenSamples (0.25, 0.25 * testsignals::pi, -1.0, sr) });
    const auto whole = ours (s, sr, s.getNumSamples());
    // With 256 or 4095 samples a block, some 100 ms gating steps (4800 samples here) end inside a
    // block; single samples are the other extreme.
    for (int blockSize : { 1, 3, 64, 256, 4095 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        expectSame (ours (s, sr, blockSize), whole);
    }
    LoudnessMeter meter (2, sr);
    std::mt19937 rng (testsignals::testSeed());
    for (int start = 0; start < s.getNumSamples();)
    {
        // At least 1, so the loop ends, and at most what is left, so the last block stays inside
        // the buffer.
        const int n = std::min (std::uniform_int_distribution<int> (1, 700) (rng), s.getNumSamples() - start);
        meter.add (s, start, n);
        start += n;
    }
    SCOPED_TRACE ("random blocks");
    expectSame (meter.result(), whole);
}

TEST (Loudness, APeakBetweenQuieterSamplesAfterALouderToneCounts)
{
    // The tone's samples (0.8) are louder than the burst's (0.71), whose crests between
    // them reach 1.0: a search that skipped the burst for its samples would say 0.8.
    const double sr = 48000.0;
    // 0.8 turned into decibels, about -1.94, since stereoSine takes a level. At 48 samples a cycle
    // the tone has a sample right on its crest, so its sample peak is 0.8 too.
    const auto tone = stereoSine (1000.0, 20.0 * std::log10 (0.8), 1.0, sr);
    const auto burst = crestsBetweenSamples (0.25, 0.25 * testsignals::pi, 0.0, sr);
    const auto both = joined ({ tone, burst });
    float burstSamplePeak = 0.0f;
    for (int ch = 0; ch < both.getNumChannels(); ++ch)
        for (int i = tone.getNumSamples(); i < both.getNumSamples(); ++i)
            burstSamplePeak = std::max (burstSamplePeak, std::abs (both.getReadPointer (ch)[i]));
    // Checks the premise: if the burst's samples rose above the tone's 0.8, the test would pass
    // without proving anything about skipping.
    EXPECT_LT (burstSamplePeak, 0.75f);
    // Equal to the burst measured alone, so the peak comes from the burst and neither the tone nor
    // the join adds to it.
    EXPECT_NEAR (ours (both, sr).truePeakDbtp, ours (burst, sr).truePeakDbtp, 1e-9);
    EXPECT_NEAR (ours (both, sr).truePeakDbtp, 0.0, 0.05);
}

TEST (Loudness, SilenceAndSamplesThatAreNotFiniteMeasureAsSilence)
{
    const double sr = 44100.0;
    Signal silence (2, (int) sr * 5);
    // A sized buffer is not zeroed by its constructor.
    silence.clear();
    const auto silent = ours (silence, sr);
    // With no block above the gate there is nothing to average: the loudness is minus infinity,
    // not NaN, while the range is a plain 0.
    EXPECT_EQ (silent.integratedLufs, -HUGE_VAL);
    EXPECT_EQ (silent.rangeLu, 0.0);
    EXPECT_EQ (silent.truePeakDbtp, -HUGE_VAL);

    auto voice = sungPhrase (sr, 5.0, 5u);
    auto broken = voice;
    for (int i = 1000; i < 1100; ++i)
    {
        voice.setSample (i % 2, i, 0.0f);
        // Even positions go left and odd ones right, with the kind chosen by i % 3: 1000 puts plus
        // infinity left, 1001 minus infinity right, 1002 NaN left. Within six samples both
        // channels meet all three kinds. The twin signal has zeros in the same places.
        broken.setSample (i % 2, i, i % 3 == 0 ? std::nanf ("") : (i % 3 == 1 ? HUGE_VALF : -HUGE_VALF));
    }
    // A single NaN or infinity kept in a recursive filter's state would spoil all later output, so
    // exact equality shows that each bad sample counted as zero and left nothing behind.
    expectSame (ours (broken, sr), ours (voice, sr));
}
