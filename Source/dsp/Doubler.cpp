#include "Doubler.h"

void DoublerStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void DoublerStage::process (float*, float*, int)
{
}
