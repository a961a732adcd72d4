#pragma once

#include "Compressor.h"
#include "DeEsser.h"
#include "Delay.h"
#include "Doubler.h"
#include "Equalizer.h"
#include "Limiter.h"
#include "Reverb.h"
#include "Saturation.h"

// Settings that keep every part of a stage at work, shared by the stage tests (their
// block-split, prepare-again and extreme-input contracts) and the stage benchmarks.
namespace busystages
{
    // Every band active with audible settings.
    inline void setAllBandsActive (EqStage& eq)
    {
        eq.lowCutHz = 90.0f;
        eq.lowShelfHz = 200.0f;
        eq.lowShelfDb = 4.0f;
        eq.bellHz[0] = 400.0f;
        eq.bellDb[0] = -5.0f;
        eq.bellHz[1] = 2500.0f;
        eq.bellDb[1] = 3.0f;
        eq.bellHz[2] = 7000.0f;
        eq.bellDb[2] = 15.0f;
        eq.bellQ[2] = 8.0f;
        eq.highShelfHz = 12000.0f;
        eq.highShelfDb = 6.0f;
        eq.highCutHz = 16000.0f;
    }

    // Tuned low and sensitive, so the cut works on any loud broadband signal.
    inline void setCutting (DeEsserStage& ds)
    {
        ds.frequencyHz = 7200.0f;
        ds.thresholdDb = -40.0f;
        ds.amount01 = 0.65f;
    }

    // Compresses hard.
    inline void setCompressing (CompressorStage& c)
    {
        c.thresholdDb = -30.0f;
        c.ratio = 8.0f;
        c.kneeDb = 6.0f;
        c.attackMs = 2.0f;
        c.releaseMs = 50.0f;
        c.makeupDb = 6.0f;
        c.mix01 = 0.8f;
    }

    inline void setShaping (SaturationStage& s)
    {
        s.on = true;
        s.drive01 = 0.22f;
        s.mix01 = 0.7f;
    }

    // Four voices, detune, octave voice.
    inline void setFullDoubler (DoublerStage& d)
    {
        d.amount01 = 0.38f;
        d.voices = 4;
        d.delayMs = 24.0f;
        d.detuneCents = 12.0f;
        d.width01 = 1.0f;
        d.toneHz = 10000.0f;
        d.octaveMix01 = 0.6f;
    }

    inline void setBusyDelay (DelayStage& d)
    {
        d.timeMs = 180.0f;
        d.feedback01 = 0.6f;
        d.toneHz = 4800.0f;
        d.lowCutHz = 180.0f;
        d.mix01 = 0.5f;
        d.pingPong = true;
    }

    inline void setBusyReverb (ReverbStage& r)
    {
        r.size01 = 0.62f;
        r.damping01 = 0.55f;
        r.preDelayMs = 28.0f;
        r.width01 = 0.8f;
        r.lowCutHz = 220.0f;
        r.highCutHz = 11000.0f;
        r.mix01 = 0.2f;
    }

    // A ceiling low enough that a loud input is limited all the time.
    inline void setLimiting (LimiterStage& l)
    {
        l.on = true;
        l.ceilingDb = -6.0f;
    }
}
