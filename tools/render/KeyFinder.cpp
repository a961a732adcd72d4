#include "KeyFinder.h"

#include "Scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace
{
    // Temperley's major and minor profiles (Music and Probability, 2007), counted
    // from the Kostka-Payne corpus. They are used rather than Krumhansl and
    // Kessler's probe-tone ratings because they are nearly zero off the scale, so
    // the few passing and bent notes of a sung line weigh little, and because their
    // weights per role of a note (below) give the other scales profiles on the
    // same footing.
    constexpr std::array<double, 12> majorProfile { 0.748, 0.060, 0.488, 0.082, 0.670, 0.460,
                                                    0.096, 0.715, 0.104, 0.366, 0.057, 0.400 };
    constexpr std::array<double, 12> minorProfile { 0.712, 0.084, 0.474, 0.618, 0.049, 0.460,
                                                    0.105, 0.747, 0.404, 0.067, 0.133, 0.330 };

    // Every other scale gets a profile from its note set with the weight the two
    // profiles above give, on average, to each role of a note: tonic, fifth, third,
    // the other scale notes, and the notes outside the scale.
    constexpr double tonicWeight = 0.73, fifthWeight = 0.73, thirdWeight = 0.64, scaleWeight = 0.43,
                     outsideWeight = 0.09;

    // Softmax temperature of the confidence: a correlation 0.05 higher is e times
    // more likely.
    constexpr double confidenceTemperature = 0.05;
    constexpr double tieRatio = 0.6;       // the second has at least 60 % of the first's share
    constexpr double lowConfidence = 0.35; // the first has less than this share

    constexpr int majorScale = 1, minorScale = 2;

    bool hasQuarterTones (int scale)
    {
        const auto& row = scaleTable[(size_t) scale];
        for (int i = 0; i < row.numNotes; ++i)
            if (std::fmod (row.intervals[(size_t) i], 100.0) != 0.0)
                return true;
        return false;
    }

    double correlation (const std::vector<double>& x, const std::vector<double>& y)
    {
        const auto n = (double) x.size();
        double mx = 0, my = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            mx += x[i];
            my += y[i];
        }
        mx /= n;
        my /= n;
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
            syy += (y[i] - my) * (y[i] - my);
        }
        return sxx > 0 && syy > 0 ? sxy / std::sqrt (sxx * syy) : 0.0;
    }
}

bool isDetectableScale (int scale)
{
    return scale > 0 && scale < numScales && scale != customScaleIndex;
}

std::vector<int> defaultKeyScales()
{
    return { majorScale, minorScale };
}

std::vector<double> keyProfile (int key, int scale, int classes)
{
    const int step = 1200 / classes;
    std::vector<double> profile ((size_t) classes, outsideWeight);
    const auto rotate = [&] (int cents) { return (size_t) ((((key * 100 + cents) / step) % classes + classes) % classes); };

    if (scale == majorScale || scale == minorScale)
    {
        const auto& table = scale == majorScale ? majorProfile : minorProfile;
        double floorValue = 1.0;
        for (double v : table)
            floorValue = std::min (floorValue, v);
        std::fill (profile.begin(), profile.end(), floorValue);
        for (int i = 0; i < 12; ++i)
            profile[rotate (i * 100)] = table[(size_t) i];
        return profile;
    }

    const auto& row = scaleTable[(size_t) scale];
    for (int i = 0; i < row.numNotes; ++i)
    {
        const int v = (int) std::lround (row.intervals[(size_t) i]);
        double weight = scaleWeight;
        if (v == 0)
            weight = tonicWeight;
        else if (v == 700)
            weight = fifthWeight;
        else if (v >= 300 && v <= 400)
            weight = thirdWeight;
        profile[rotate (v)] = weight;
    }
    return profile;
}

bool KeyEstimate::isTie() const
{
    return ranked.size() > 1 && ranked[1].confidence >= tieRatio * ranked[0].confidence;
}

bool KeyEstimate::isLowConfidence() const
{
    return ! ranked.empty() && ranked[0].confidence < lowConfidence;
}

KeyEstimate estimateKey (const std::vector<FoundNote>& notes, const std::vector<int>& scales, const std::vector<int>& keys)
{
    KeyEstimate estimate;
    std::vector<int> candidateScales;
    for (int s : scales)
        if (isDetectableScale (s) && std::find (candidateScales.begin(), candidateScales.end(), s) == candidateScales.end())
            candidateScales.push_back (s);
    if (candidateScales.empty())
        return estimate;

    const bool quarterTones = std::any_of (candidateScales.begin(), candidateScales.end(), hasQuarterTones);
    const int classes = quarterTones ? 24 : 12;
    const double step = 1200.0 / classes;

    std::vector<double> histogram ((size_t) classes, 0.0);
    for (const auto& note : notes)
    {
        if (note.voicedSeconds <= 0.0)
            continue;
        const auto c = (long) std::lround (note.medianCents / step);
        histogram[(size_t) (((c % classes) + classes) % classes)] += note.voicedSeconds;
        estimate.voicedSeconds += note.voicedSeconds;
        ++estimate.numNotes;
    }
    if (estimate.voicedSeconds <= 0.0)
        return estimate;

    std::vector<int> candidateKeys = keys;
    if (candidateKeys.empty())
        for (int k = 0; k < 12; ++k)
            candidateKeys.push_back (k);

    for (int s : candidateScales)
        for (int k : candidateKeys)
            estimate.ranked.push_back ({ ((k % 12) + 12) % 12, s, correlation (histogram, keyProfile (k, s, classes)), 0.0 });

    std::stable_sort (estimate.ranked.begin(), estimate.ranked.end(),
                      [] (const KeyCandidate& a, const KeyCandidate& b) { return a.correlation > b.correlation; });

    const double best = estimate.ranked.front().correlation;
    double total = 0.0;
    for (auto& c : estimate.ranked)
        total += (c.confidence = std::exp ((c.correlation - best) / confidenceTemperature));
    for (auto& c : estimate.ranked)
        c.confidence /= total;
    return estimate;
}

std::string keyName (int key, int scale)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const std::string root = names[((key % 12) + 12) % 12];
    if (scale == majorScale)
        return root + " major";
    if (scale == minorScale)
        return root + " minor";
    if (scale >= 0 && scale < numScales)
        return root + " " + scaleTable[(size_t) scale].label;
    return root;
}

std::string describeKeyEstimate (const KeyEstimate& estimate)
{
    if (! estimate.found())
        return "no key";
    char number[32];
    const auto& first = estimate.ranked[0];
    std::snprintf (number, sizeof (number), "%.2f", first.confidence);
    if (estimate.isTie())
        return keyName (first.key, first.scale) + " or " + keyName (estimate.ranked[1].key, estimate.ranked[1].scale)
             + ", " + number;
    if (estimate.isLowConfidence())
        return keyName (first.key, first.scale) + " (low confidence, " + number + ")";
    return keyName (first.key, first.scale) + ", confidence " + number;
}
