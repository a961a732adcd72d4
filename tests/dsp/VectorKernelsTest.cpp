#include "CrossSums.h"
#include "FactoryPresets.h"
#include "Fixtures.h"
#include "GrainContent.h"
#include "LiveCorrector.h"
#include "ParamTable.h"
#include "SimdLevel.h"
#include "Stereo.h"
#include "SungPhrase.h"
#include "TestSignals.h"
#include "VocalEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// A level by its name in the test's messages.
void PrintTo (SimdLevel level, std::ostream* os)
{
    *os << simd::levelName (level);
}

namespace
{
    // The plain loop every form must match to the last bit.
    double plainCrossSum (const double* ref, const double* y, int n)
    {
        double c = 0.0;
        for (int j = 0; j < n; ++j)
            c += ref[j] * y[j];
        return c;
    }

    // The grain's sample k as written out: Catmull-Rom through the four samples around
    // the read position, times the weight, rounded to float.
    float plainGrainSample (const GrainRead& r, int k)
    {
        const double position = r.analysisPosition + ((r.firstIndex + k) - r.centreFraction);
        const double positionFloor = std::floor (position);
        const double mu = position - positionFloor;
        const double* s = r.input + ((int64_t) positionFloor - r.firstRead);
        const double sm1 = s[-1], s0 = s[0], s1 = s[1], s2 = s[2];
        const double c3 = 0.5 * (s2 - sm1) + 1.5 * (s0 - s1);
        const double c2 = sm1 - 2.5 * s0 + 2.0 * s1 - 0.5 * s2;
        const double c1 = 0.5 * (s1 - sm1);
        const double weight = r.scaled ? r.gain * r.weights[k] : r.weights[k];
        return (float) ((((c3 * mu + c2) * mu + c1) * mu + s0) * weight);
    }

    template <typename T>
    bool sameBits (T a, T b)
    {
        return std::memcmp (&a, &b, sizeof (T)) == 0;
    }

    std::string formsAt (SimdLevel level)
    {
        return std::string ("cross sums ") + crossSumsFormName (level) + ", grain content "
             + grainContentFormName (level);
    }

    // Runs the kernels at one level for the scope's life.
    class AtLevel
    {
    public:
        explicit AtLevel (SimdLevel level) : previous (simd::level()), ok (simd::setLevel (level)) {}
        ~AtLevel() { simd::setLevel (previous); }
        AtLevel (const AtLevel&) = delete;
        AtLevel& operator= (const AtLevel&) = delete;
        bool runs() const { return ok; }

    private:
        SimdLevel previous;
        bool ok;
    };

    class EveryLevel : public testing::TestWithParam<SimdLevel>
    {
    protected:
        void SetUp() override
        {
            if (GetParam() > simd::machineLevel())
                GTEST_SKIP() << simd::levelName (GetParam()) << " (" << formsAt (GetParam())
                             << "): this processor has only " << simd::levelName (simd::machineLevel());
        }
    };

    std::string levelParamName (const testing::TestParamInfo<SimdLevel>& info)
    {
        return simd::levelName (info.param);
    }

    void setEnvironment (const char* name, const char* value)
    {
#if defined(_WIN32)
        _putenv_s (name, value == nullptr ? "" : value);
#else
        if (value == nullptr)
            unsetenv (name);
        else
            setenv (name, value, 1);
#endif
    }
}

// Values spread over many binary orders, so that any other order of the additions or
// a fused multiply-add changes the last bits. The lagged data ends exactly where the
// last lag stops reading, so a form reading past it (a vector load of lanes beyond
// the last lag) is caught by the address sanitizer.
TEST_P (EveryLevel, CrossSumsAreThePlainLoopsValueForEveryLagCountAndLength)
{
    AtLevel at (GetParam());
    ASSERT_TRUE (at.runs());
    std::mt19937 rng (testsignals::testSeed());
    std::uniform_real_distribution<double> mantissa (-1.0, 1.0);
    std::uniform_int_distribution<int> exponent (-30, 30);
    auto value = [&] { return std::ldexp (mantissa (rng), exponent (rng)); };

    for (int n : { 1, 7, 160, 641 })
    {
        for (int count : { 1, 2, 3, 4, 5, 7, 8, 9, 13, 15, 16, 17, 31, 32, 33, 63, 64, 65, 77, 152, 256 })
        {
            std::vector<double> ref ((size_t) n), y ((size_t) (n + count - 1));
            for (auto& r : ref)
                r = value();
            for (auto& v : y)
                v = value();
            SCOPED_TRACE (testing::Message() << crossSumsFormName (GetParam()) << " n " << n << " count " << count);
            std::vector<double> out ((size_t) count + 1, -7.0);
            crossSumsInto (ref.data(), y.data(), n, count, out.data());
            for (int k = 0; k < count; ++k)
                ASSERT_TRUE (sameBits (out[(size_t) k], plainCrossSum (ref.data(), y.data() + k, n)))
                    << "lag " << k << ": " << out[(size_t) k];
            EXPECT_EQ (out[(size_t) count], -7.0) << "wrote past the last lag";

            // The same with the energies summed in the pass.
            std::vector<double> withEnergies ((size_t) count + 1, -7.0);
            CrossSumEnergies energies;
            crossSumsAndEnergiesInto (ref.data(), y.data(), n, count, withEnergies.data(), energies);
            for (int k = 0; k < count; ++k)
                ASSERT_TRUE (sameBits (withEnergies[(size_t) k], out[(size_t) k])) << "lag " << k << " with energies";
            EXPECT_EQ (withEnergies[(size_t) count], -7.0) << "wrote past the last lag with energies";
            EXPECT_TRUE (sameBits (energies.ref, plainCrossSum (ref.data(), ref.data(), n))) << energies.ref;
            EXPECT_TRUE (sameBits (energies.first, plainCrossSum (y.data(), y.data(), n))) << energies.first;
        }
    }
}

// Grains read anywhere in a long take (positions up to 2^40 samples, where a position
// keeps only a few bits of fraction), with and without the content gain, of every
// length up to a long low-voice grain. The input ends where the last position's cubic
// stops reading, so a masked lane that reads anyway is caught by the address sanitizer.
TEST_P (EveryLevel, GrainContentIsThePlainCubicsFloatForAnyPositionAndLength)
{
    AtLevel at (GetParam());
    ASSERT_TRUE (at.runs());
    std::mt19937 rng (testsignals::testSeed() + 1);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (double origin : { 0.0, 48000.0 * 3600.0, 1099511627776.0 })
    {
        for (int count : { 1, 3, 4, 5, 7, 8, 9, 15, 17, 64, 255, 1203 })
        {
            const double analysisPosition = origin + 5000.0 + 1000.0 * unit (rng);
            const double centreFraction = unit (rng);
            const int firstIndex = -(count / 2);
            const auto firstRead = (int64_t) std::floor (analysisPosition + (firstIndex - centreFraction)) - 1;
            const auto lastRead = (int64_t) std::floor (analysisPosition + (firstIndex + count - 1 - centreFraction)) + 2;
            std::vector<double> input ((size_t) (lastRead - firstRead + 1)), weights ((size_t) count);
            for (auto& x : input)
                x = (double) (float) (2.0 * unit (rng) - 1.0);
            for (auto& w : weights)
                w = unit (rng);

            for (bool scaled : { false, true })
            {
                GrainRead read;
                read.input = input.data();
                read.firstRead = firstRead;
                read.analysisPosition = analysisPosition;
                read.centreFraction = centreFraction;
                read.firstIndex = firstIndex;
                read.count = count;
                read.weights = weights.data();
                read.gain = 1.0 + 0.25 * unit (rng);
                read.scaled = scaled;

                std::vector<float> out ((size_t) count + 1, -7.0f);
                grainContent (read, out.data());
                SCOPED_TRACE (testing::Message() << grainContentFormName (GetParam()) << " origin " << origin
                                                 << " count " << count << (scaled ? " scaled" : ""));
                for (int k = 0; k < count; ++k)
                    ASSERT_TRUE (sameBits (out[(size_t) k], plainGrainSample (read, k)))
                        << "sample " << k << ": " << out[(size_t) k] << " vs " << plainGrainSample (read, k);
                EXPECT_EQ (out[(size_t) count], -7.0f) << "wrote past the grain";
            }
        }
    }
}

namespace
{
    // "5 - ZELVO PRO MAX" (tuning, doubler, delay, reverb ...) over a sung phrase in
    // blocks of 512.
    testsignals::Stereo proMaxChain (const std::vector<float>& voice, double sampleRate)
    {
        auto snapshot = defaultSnapshot();
        blendFactoryPreset (5, 1.0f, snapshot);
        VocalEngine engine;
        engine.prepare (sampleRate, 512);
        auto s = testsignals::Stereo::mono (voice);
        for (size_t i = 0; i < s.right.size(); ++i)
            s.right[i] *= 0.8f;
        for (size_t offset = 0; offset < voice.size(); offset += 512)
        {
            const int n = (int) std::min<size_t> (512, voice.size() - offset);
            engine.process (s.left.data() + offset, s.right.data() + offset, n, snapshot, 120.0);
        }
        return s;
    }

    std::vector<float> liveCorrected (const std::vector<float>& voice, double sampleRate)
    {
        LiveCorrector corrector;
        corrector.prepare (sampleRate, 80.0);
        PitchParams params;
        params.retuneMs = 0.0f;
        corrector.setParams (params, false);
        std::vector<float> y (voice.size());
        for (size_t n = 0; n < voice.size(); ++n)
            y[n] = corrector.processSample (voice[n]);
        return y;
    }

    size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (! sameBits (a[i], b[i]))
                return i;
        return a.size();
    }

    pitchvoices::Phrase shortPhrase()
    {
        using pitchvoices::Vowel;
        return { { { 0.10, 0.55, 57, 30.0, Vowel::a, true, false },
                   { 0.65, 0.40, 60, -25.0, Vowel::o, false, false },
                   { 1.05, 0.60, 64, 40.0, Vowel::e, false, true } },
                 1.9 };
    }
}

// The whole chain and the live corrector at every level give the portable level's
// samples to the bit: on a sung phrase at 44.1, 48 and 96 kHz and on the soprano
// recording.
TEST_P (EveryLevel, ChainAndLiveCorrectorGiveThePortableSamples)
{
    struct Take
    {
        std::string name;
        std::vector<float> voice;
        double sampleRate;
    };
    std::vector<Take> takes;
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        takes.push_back ({ "phrase at " + std::to_string ((int) sr), pitchvoices::singPhrase (shortPhrase(), sr), sr });
    const auto soprano = fixtures::readWav (fixtures::dataPath ("soprano-e5-44k.wav"));
    takes.push_back ({ "soprano", soprano.samples, soprano.sampleRate });

    for (const auto& take : takes)
    {
        SCOPED_TRACE (take.name);
        testsignals::Stereo portable;
        std::vector<float> livePortable;
        {
            AtLevel at (SimdLevel::scalar);
            ASSERT_TRUE (at.runs());
            portable = proMaxChain (take.voice, take.sampleRate);
            livePortable = liveCorrected (take.voice, take.sampleRate);
        }
        AtLevel at (GetParam());
        ASSERT_TRUE (at.runs());
        const auto chain = proMaxChain (take.voice, take.sampleRate);
        EXPECT_EQ (firstDifference (chain.left, portable.left), chain.left.size()) << "left";
        EXPECT_EQ (firstDifference (chain.right, portable.right), chain.right.size()) << "right";
        const auto live = liveCorrected (take.voice, take.sampleRate);
        EXPECT_EQ (firstDifference (live, livePortable), live.size()) << "live corrector";
    }
}

INSTANTIATE_TEST_SUITE_P (SimdLevels, EveryLevel, testing::ValuesIn (allSimdLevels), levelParamName);

// ZG_SIMD names a level at or below the machine's; anything else leaves the machine's.
// The library starts at the level the environment asked for when it loaded (ctest runs
// this test again under ZG_SIMD=scalar and ZG_SIMD=sse2).
TEST (SimdLevel, TheEnvironmentChoosesALevelAtOrBelowTheMachines)
{
    EXPECT_EQ (simd::level(), simd::levelFromEnvironment());

    const char* before = std::getenv ("ZG_SIMD");
    const std::string saved = before == nullptr ? "" : before;
    const SimdLevel machine = simd::machineLevel();
    for (auto level : allSimdLevels)
    {
        setEnvironment ("ZG_SIMD", simd::levelName (level));
        EXPECT_EQ (simd::levelFromEnvironment(), level < machine ? level : machine) << simd::levelName (level);
        SimdLevel parsed = SimdLevel::scalar;
        EXPECT_TRUE (simd::parseLevel (simd::levelName (level), parsed));
        EXPECT_EQ (parsed, level);
    }
    for (const char* other : { "", "AVX2", "avx3", "sse4", " avx" })
    {
        setEnvironment ("ZG_SIMD", other);
        EXPECT_EQ (simd::levelFromEnvironment(), machine) << "'" << other << "'";
    }
    setEnvironment ("ZG_SIMD", nullptr);
    EXPECT_EQ (simd::levelFromEnvironment(), machine);
    setEnvironment ("ZG_SIMD", before == nullptr ? nullptr : saved.c_str());

    EXPECT_FALSE (simd::setLevel ((SimdLevel) ((int) machine + 1)));
    EXPECT_EQ (simd::level(), simd::levelFromEnvironment());
}
