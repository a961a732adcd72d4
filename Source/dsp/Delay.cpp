#include "Delay.h"

void DelayStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void DelayStage::process (float*, float*, int)
{
}
