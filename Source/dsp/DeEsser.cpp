#include "DeEsser.h"

void DeEsserStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void DeEsserStage::process (float*, float*, int)
{
}
