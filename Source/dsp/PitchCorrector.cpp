#include "PitchCorrector.h"

#include "Filters.h"

void PitchCorrector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sizes = computePitchSizes (sampleRate);
    inputRing.assign ((size_t) nextPowerOfTwo (4.0 * sizes.latency + 8192.0), 0.0f);
    inputMask = inputRing.size() - 1;
    reset();
    setParams (PitchParams {}, true);
}

void PitchCorrector::reset()
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    inputCount = 0;
    detectedPitch = 0.0;
    outputPitch = 0.0;
    grainActive = false;
}

void PitchCorrector::setParams (const PitchParams& newParams, bool)
{
    params = newParams;
}

float PitchCorrector::processSample (float x)
{
    inputRing[(uint64_t) inputCount & inputMask] = x;
    ++inputCount;
    const int64_t o = inputCount - 1 - sizes.latency;
    if (o < 0)
        return 0.0f;
    return inputRing[(uint64_t) o & inputMask];
}
