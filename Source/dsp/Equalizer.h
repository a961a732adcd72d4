#pragma once

#include "Filters.h"

// Seven-band stereo equalizer: low cut, low shelf, three bells, high shelf, high cut.
// Both channels share coefficients; bands at 0 dB and inactive cuts are skipped.
class EqStage
{
public:
    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    double sampleRate = 48000.0;
    bool on = true;
    float lowCutHz = 20.0f;
    float lowShelfHz = 150.0f;
    float lowShelfDb = 0.0f;
    float highShelfHz = 10000.0f;
    float highShelfDb = 0.0f;
    float highCutHz = 20000.0f;
    float bellHz[3] { 300.0f, 1500.0f, 4000.0f };
    float bellDb[3] { 0.0f, 0.0f, 0.0f };
    float bellQ[3] { 1.2f, 1.0f, 1.0f };
    bool coefficientsDirty = true;
    bool lowCutActive = false;
    bool highCutActive = false;
    Biquad sections[2][7];
};
