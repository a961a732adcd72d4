/*
 * Turns the command line into a WAV file: the arguments are checked first, then the phrase is
 * built, rendered to samples and written, so a bad argument never touches the output file. The
 * exit status is 2 for usage errors and --help, 1 when writing fails and 0 on success.
 */
#include "Phrase.h"
#include "WavFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// zelvo-demo-voice OUTPUT.wav [SAMPLE_RATE]: sings the demo phrase (A minor, some
// notes off key) into a mono 16-bit WAV file; 44100 Hz unless a rate is given.
int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3 || std::string (argv[1]) == "--help")
    {
        std::fprintf (stderr, "Usage: zelvo-demo-voice OUTPUT.wav [SAMPLE_RATE]\n"
                              "Sings a short phrase in A minor, some notes 20 to 40 cents off key,\n"
                              "into a mono 16-bit WAV file (44100 Hz by default).\n");
        return 2;
    }

    int sampleRate = 44100;
    if (argc == 3)
    {
        char* end = nullptr;
        const long rate = std::strtol (argv[2], &end, 10);
        // Parsing stops at the first non-digit, so "48000Hz" leaves end at 'H' and is refused; an
        // empty argument parses as 0 and fails the range.
        if (*end != '\0' || rate < 8000 || rate > 192000)
        {
            std::fprintf (stderr, "zelvo-demo-voice: error: sample rate %s is not 8000 to 192000 Hz\n", argv[2]);
            return 2;
        }
        sampleRate = (int) rate;
    }

    const auto phrase = demoPhrase();
    const auto samples = pitchvoices::singPhrase (phrase, sampleRate);
    if (! writeMonoWav16 (argv[1], samples, sampleRate))
    {
        std::fprintf (stderr, "zelvo-demo-voice: error: cannot write %s\n", argv[1]);
        return 1;
    }

    int offKey = 0;
    // On-key notes hold exactly 0.0, so the exact comparison works: 12 of the 16 notes count.
    for (const auto& note : phrase.notes)
        if (note.offCents != 0.0)
            ++offKey;
    std::printf ("wrote %s (%.2f s, %d Hz, mono; %d notes in A minor, %d of them off key)\n", argv[1],
                 (double) samples.size() / sampleRate, sampleRate, (int) phrase.notes.size(), offKey);
    return 0;
}
