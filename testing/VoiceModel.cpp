/*
 * Looks up the first three formant frequencies, in Hz, for a vowel sung by a man or a woman. The
 * lookup keeps no state, so calls may come in any order.
 */
#include "VoiceModel.h"

namespace pitchvoices
{
    std::array<double, 3> vowelFormantsHz (Vowel vowel, Speaker speaker)
    {
        const bool man = speaker == Speaker::man;
        switch (vowel)
        {
            case Vowel::e: return man ? std::array<double, 3> { 530, 1840, 2480 } : std::array<double, 3> { 610, 2330, 2990 };
            case Vowel::i: return man ? std::array<double, 3> { 270, 2290, 3010 } : std::array<double, 3> { 310, 2790, 3310 };
            case Vowel::o: return man ? std::array<double, 3> { 570, 840, 2410 } : std::array<double, 3> { 590, 920, 2710 };
            case Vowel::u: return man ? std::array<double, 3> { 300, 870, 2240 } : std::array<double, 3> { 370, 950, 2670 };
            // Sharing the default label gives a value outside the enumeration the /a/ formants.
            case Vowel::a:
            default: return man ? std::array<double, 3> { 730, 1090, 2440 } : std::array<double, 3> { 850, 1220, 2810 };
        }
    }
}
