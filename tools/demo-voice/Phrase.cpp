#include "Phrase.h"

#include <cstddef>

using pitchvoices::Phrase;
using pitchvoices::Vowel;

namespace
{
    struct Step
    {
        int midiNote;
        double offCents;
        double beats;
        Vowel vowel;
    };

    constexpr double beatSeconds = 60.0 / 92.0;

    // A3 = 57, C4 = 60, E4 = 64 ... every note is in A natural minor; the cents say
    // how far off the singer lands, never more than 45 so the meant note stays the
    // nearest one of the scale.
    const Step lineOne[] = {
        { 57, 0.0, 1.0, Vowel::a },
        { 60, 35.0, 1.0, Vowel::o },
        { 64, -30.0, 1.5, Vowel::i },
        { 62, 25.0, 0.5, Vowel::e },
        { 60, 0.0, 1.0, Vowel::o },
        { 59, -40.0, 1.0, Vowel::a },
        { 57, 20.0, 2.0, Vowel::a },
    };

    const Step lineTwo[] = {
        { 64, -25.0, 1.0, Vowel::u },
        { 67, 30.0, 1.0, Vowel::a },
        { 69, 0.0, 1.5, Vowel::a },
        { 67, -35.0, 0.5, Vowel::e },
        { 65, 40.0, 1.0, Vowel::o },
        { 64, -20.0, 1.0, Vowel::i },
        { 62, 30.0, 0.5, Vowel::a },
        { 60, 0.0, 0.5, Vowel::a },
        { 57, -30.0, 2.0, Vowel::o },
    };

    template <size_t N>
    double appendLine (Phrase& phrase, const Step (&steps)[N], double start)
    {
        double t = start;
        for (size_t i = 0; i < N; ++i)
        {
            const double length = steps[i].beats * beatSeconds;
            phrase.notes.push_back ({ t, length, steps[i].midiNote, steps[i].offCents, steps[i].vowel, i == 0, i + 1 == N });
            t += length;
        }
        return t;
    }
}

Phrase demoPhrase()
{
    Phrase phrase;
    const double endOne = appendLine (phrase, lineOne, 0.35);
    const double endTwo = appendLine (phrase, lineTwo, endOne + 0.6);
    phrase.lengthSeconds = endTwo + 0.7;
    return phrase;
}
