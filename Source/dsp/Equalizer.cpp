#include "Equalizer.h"

void EqStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void EqStage::process (float*, float*, int)
{
}
