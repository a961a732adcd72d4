#include "Compressor.h"

void CompressorStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void CompressorStage::process (float*, float*, int)
{
}
