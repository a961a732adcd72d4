#include "ZelvoGruskProcessor.h"

void ZelvoGruskProcessor::applyFactoryPreset (int index, float amount)
{
    presetIndex.store (index);
    presetAmount.store (amount);
}

void ZelvoGruskProcessor::applyDoublerMode (int mode)
{
    setParameterPlain (Param::dblMode, (float) mode);
}
