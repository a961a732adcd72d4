#include "Phrase.h"
#include "WavFile.h"

#include "KeyPhrases.h"
#include "OnsetVoices.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// zelvo-test-voices OUTPUT_DIR [SAMPLE_RATE...]: writes the generated test voices as
// mono 32-bit float WAV files, one set per rate (22050, 44100, 48000, 96000 and
// 192000 Hz unless rates are given), named VOICE-RATE.wav. They are the voices the
// tests and the accuracy tool sing, as files for the renderer: renders of them before
// and after a change show whether the sound moved (scripts/check-identical.sh).
namespace
{
    struct TestVoice
    {
        std::string name;
        std::vector<float> samples;
    };

    void append (std::vector<float>& into, const std::vector<float>& samples)
    {
        into.insert (into.end(), samples.begin(), samples.end());
    }

    std::vector<TestVoice> voicesAt (double sr)
    {
        using namespace onsetvoices;
        std::vector<TestVoice> voices;

        // Every held note of the onset table, hard and breathy, one after the other: each
        // starts from silence, so each restarts the analysis.
        TestVoice held { "held-notes", {} };
        for (double hz : { 81.0, 112.0, 145.0, 199.0, 258.0, 355.0, 460.0, 646.0, 870.0, 1000.0 })
            for (Onset o : { Onset::hard, Onset::breathy })
                append (held.samples, heldNote (hz, hz > 500.0 ? Vowel::a : Vowel::o, o, sr).voice.samples);
        voices.push_back (std::move (held));

        voices.push_back ({ "syllables-low", syllables (98.0, sr, 3).voice.samples });
        voices.push_back ({ "syllables-high", syllables (210.0, sr, 4).voice.samples });
        voices.push_back ({ "syllables-snapped", syllables (210.0, sr, 4, true).voice.samples });
        voices.push_back ({ "run-low", fastRun (150.0, sr, 5).voice.samples });
        voices.push_back ({ "run-high", fastRun (440.0, sr, 6).voice.samples });

        TestVoice keys { "key-phrases", {} };
        append (keys.samples, keyphrases::singKeyPhrase (keyphrases::makeKeyPhrase (9, true, 0, 21), sr));
        append (keys.samples, keyphrases::singKeyPhrase (keyphrases::makeKeyPhrase (2, false, 3, 22), sr));
        voices.push_back (std::move (keys));

        voices.push_back ({ "demo-phrase", pitchvoices::singPhrase (demoPhrase(), sr) });
        return voices;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 2 || std::string (argv[1]) == "--help")
    {
        std::fprintf (stderr, "Usage: zelvo-test-voices OUTPUT_DIR [SAMPLE_RATE...]\n"
                              "Writes the generated test voices as mono float WAV files, VOICE-RATE.wav,\n"
                              "at 22050, 44100, 48000, 96000 and 192000 Hz unless rates are given.\n");
        return 2;
    }
    std::vector<int> rates;
    for (int i = 2; i < argc; ++i)
    {
        char* end = nullptr;
        const long rate = std::strtol (argv[i], &end, 10);
        if (*end != '\0' || rate < 8000 || rate > 384000)
        {
            std::fprintf (stderr, "zelvo-test-voices: error: sample rate %s is not 8000 to 384000 Hz\n", argv[i]);
            return 2;
        }
        rates.push_back ((int) rate);
    }
    if (rates.empty())
        rates = { 22050, 44100, 48000, 96000, 192000 };

    const std::string folder = argv[1];
    for (int rate : rates)
    {
        for (const auto& voice : voicesAt (rate))
        {
            const std::string path = folder + "/" + voice.name + "-" + std::to_string (rate) + ".wav";
            if (! writeMonoWavFloat (path, voice.samples, rate))
            {
                std::fprintf (stderr, "zelvo-test-voices: error: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
