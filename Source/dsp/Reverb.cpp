#include "Reverb.h"

void ReverbStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void ReverbStage::process (float*, float*, int)
{
}
