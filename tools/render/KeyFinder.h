#pragma once

#include "SungNotes.h"

#include <string>
#include <vector>

// Key and scale of a sung line from its notes: a pitch-class profile (each note
// adds its voiced time to the class of its median pitch; 24 quarter-tone classes
// when a quarter-tone scale is a candidate) correlated with a key profile of every
// candidate scale in all twelve keys.

struct KeyCandidate
{
    int key = 0;              // 0 = C ... 11 = B
    int scale = 1;            // row of the scale table
    double correlation = 0.0; // Pearson correlation of the profiles, -1 ... 1
    double confidence = 0.0;  // share of the evidence among all candidates, 0 ... 1
};

struct KeyEstimate
{
    std::vector<KeyCandidate> ranked; // best first; empty when nothing was sung
    int numNotes = 0;
    double voicedSeconds = 0.0;

    bool found() const { return ! ranked.empty(); }
    // The first two are too close to call, or the first is weak.
    bool isTie() const;
    bool isLowConfidence() const;
};

// Scales a key can be detected for: every row but "Chromatic" and the note map.
bool isDetectableScale (int scale);

// The scales --detect-key considers unless told otherwise: major and natural minor.
std::vector<int> defaultKeyScales();

// keys: the keys to try (all twelve when empty); scales: rows of the scale table.
KeyEstimate estimateKey (const std::vector<FoundNote>& notes, const std::vector<int>& scales,
                         const std::vector<int>& keys = {});

// The profile of one scale in one key, 12 or 24 classes from C (for tests and help).
std::vector<double> keyProfile (int key, int scale, int classes);

// "A minor", "C major", "D Dorian", "E Maqam Rast (quarter-tone)".
std::string keyName (int key, int scale);

// "A minor, confidence 0.83", "A minor or C major, 0.51", "A minor (low confidence, 0.31)".
std::string describeKeyEstimate (const KeyEstimate& estimate);
