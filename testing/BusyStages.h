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
    // Some settings of a stage changed, the rest kept:
    // change (eq, [] (EqStage::Settings& s) { s.on = false; }).
    template <typename Stage, typename Edit>
    void change (Stage& stage, Edit&& edit)
    {
        auto settings = stage.getSettings();
        edit (settings);
        stage.setSettings (settings);
    }

    // Every band active with audible settings.
    inline EqStage::Settings allBandsActive()
    {
        EqStage::Settings s;
        s.lowCutHz = 90.0f;
        s.lowShelfHz = 200.0f;
        s.lowShelfDb = 4.0f;
        s.bellHz[0] = 400.0f;
        s.bellDb[0] = -5.0f;
        s.bellHz[1] = 2500.0f;
        s.bellDb[1] = 3.0f;
        s.bellHz[2] = 7000.0f;
        s.bellDb[2] = 15.0f;
        s.bellQ[2] = 8.0f;
        s.highShelfHz = 12000.0f;
        s.highShelfDb = 6.0f;
        s.highCutHz = 16000.0f;
        return s;
    }

    // Tuned low and sensitive, so the cut works on any loud broadband signal.
    inline DeEsserStage::Settings cutting()
    {
        DeEsserStage::Settings s;
        s.frequencyHz = 7200.0f;
        s.thresholdDb = -40.0f;
        s.amount01 = 0.65f;
        return s;
    }

    // Compresses hard.
    inline CompressorStage::Settings compressing()
    {
        CompressorStage::Settings s;
        s.thresholdDb = -30.0f;
        s.ratio = 8.0f;
        s.kneeDb = 6.0f;
        s.attackMs = 2.0f;
        s.releaseMs = 50.0f;
        s.makeupDb = 6.0f;
        s.mix01 = 0.8f;
        return s;
    }

    inline SaturationStage::Settings shaping()
    {
        SaturationStage::Settings s;
        s.on = true;
        s.drive01 = 0.22f;
        s.mix01 = 0.7f;
        return s;
    }

    // Four voices, detune, octave voice.
    inline DoublerStage::Settings fullDoubler()
    {
        DoublerStage::Settings s;
        s.amount01 = 0.38f;
        s.voices = 4;
        s.delayMs = 24.0f;
        s.detuneCents = 12.0f;
        s.width01 = 1.0f;
        s.toneHz = 10000.0f;
        s.octaveMix01 = 0.6f;
        return s;
    }

    inline DelayStage::Settings busyDelay()
    {
        DelayStage::Settings s;
        s.timeMs = 180.0f;
        s.feedback01 = 0.6f;
        s.toneHz = 4800.0f;
        s.lowCutHz = 180.0f;
        s.mix01 = 0.5f;
        s.pingPong = true;
        return s;
    }

    inline ReverbStage::Settings busyReverb()
    {
        ReverbStage::Settings s;
        s.size01 = 0.62f;
        s.damping01 = 0.55f;
        s.preDelayMs = 28.0f;
        s.width01 = 0.8f;
        s.lowCutHz = 220.0f;
        s.highCutHz = 11000.0f;
        s.mix01 = 0.2f;
        return s;
    }

    // A ceiling low enough that a loud input is limited all the time.
    inline LimiterStage::Settings limiting()
    {
        LimiterStage::Settings s;
        s.on = true;
        s.ceilingDb = -6.0f;
        return s;
    }
}
