#include "PitchTestVoices.h"
#include "ProcessorRuns.h"
#include "ZelvoGruskProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace pitchvoices;

namespace
{
    // 0.2 s of silence, a G3 segment of 0.4 s, then an A4 20 cents sharp for 0.8 s
    // (straight on, or after a glide), and 0.2 s of silence.
    std::vector<float> leapToA4 (ToneShape shape, double sr)
    {
        std::vector<float> x ((size_t) std::lround (0.2 * sr), 0.0f);
        const auto g3 = harmonicTone (shape, hzFromCents (5500.0), sr, (int) std::lround (0.4 * sr));
        const auto a4 = harmonicTone (shape, hzFromCents (6920.0), sr, (int) std::lround (0.8 * sr));
        x.insert (x.end(), g3.begin(), g3.end());
        x.insert (x.end(), a4.begin(), a4.end());
        x.insert (x.end(), (size_t) std::lround (0.2 * sr), 0.0f);
        return x;
    }
}

// Live at 44.1 kHz in blocks of 512, a voice that leaps from G3 to A4 + 20 cents: the
// tuner's detected pitch never shows the A4 an octave low (within 100 cents of A3 +
// 20) for more than one block, wherever the analysis grid falls (every lead-in from 0 to
// one hop - 1 samples), for a band-limited sawtooth and a glottal-pulse voice.
TEST (TunerOctave, ALeapUpToA4IsNeverShownAnOctaveLowForMoreThanABlock)
{
    constexpr double sr = 44100.0;
    constexpr int blockSize = 512;
    for (ToneShape shape : { ToneShape::sawtooth, ToneShape::glottalPulse })
    {
        const auto voice = leapToA4 (shape, sr);
        const int hop = (int) std::lround (0.0025 * sr);
        for (int lead = 0; lead < hop; ++lead)
        {
            SCOPED_TRACE ((shape == ToneShape::sawtooth ? std::string ("sawtooth") : std::string ("glottal pulse"))
                          + ", lead-in " + std::to_string (lead));
            ZelvoGruskProcessor p;
            p.prepareToPlay (sr, blockSize);
            processorruns::Stereo signal;
            signal.left.assign ((size_t) lead, 0.0f);
            signal.left.insert (signal.left.end(), voice.begin(), voice.end());
            signal.right = signal.left;
            int run = 0, longest = 0;
            processorruns::render (p, std::move (signal), blockSize, [&] (int, bool&) {
                // What the tuner would show after the block before this one.
                const bool low = p.pitchValidDisplay.load() && std::fabs (p.detectedPitchDisplay.load() - 5720.0f) < 100.0f;
                run = low ? run + 1 : 0;
                longest = std::max (longest, run);
            });
            EXPECT_LE (longest, 1);
        }
    }
}
