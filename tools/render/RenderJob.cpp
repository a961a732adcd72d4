#include "RenderJob.h"

#include "AudioFiles.h"
#include "ParamTable.h"
#include "ParameterValues.h"
#include "PitchPlot.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "RenderLoop.h"
#include "RenderOptions.h"

#include <chrono>
#include <cmath>
#include <ostream>

namespace
{
    struct Failure
    {
        int code;
        juce::String message;
    };

    int report (std::ostream& err, const Failure& failure)
    {
        err << "zelvo-render: error: " << failure.message << "\n";
        if (failure.code == badCommandLine)
            err << "Try 'zelvo-render --help'.\n";
        return failure.code;
    }

    // Mean distance of the voiced pitches to the nearest allowed note, over the input
    // only: how far off the singer was, and how far the corrected output is.
    juce::String correctionSummary (const PitchTrace& trace, const PlotDescription& d)
    {
        double detectedSum = 0.0, targetSum = 0.0;
        int count = 0;
        for (const auto& f : trace)
        {
            if (! f.voiced || f.timeSeconds > d.inputSeconds || ! (f.detectedMidiCents > 0.0f)
                || ! (f.targetMidiCents > 0.0f))
                continue;
            detectedSum += distanceToAllowed (f.detectedMidiCents, d.pitchClasses);
            targetSum += distanceToAllowed (f.targetMidiCents, d.pitchClasses);
            ++count;
        }
        if (count == 0)
            return "no voiced pitch";
        return "mean distance to the nearest allowed note while voiced: detected " + juce::String (detectedSum / count, 1)
             + " c, target " + juce::String (targetSum / count, 1) + " c";
    }

    juce::String plotDetails (const ZelvoGruskProcessor& p, const RenderStats& stats, int blockSize, const juce::String& summary)
    {
        juce::String text;
        text << "correction " << formatParamValue (Param::tuneAmt, p.getParameterPlain (Param::tuneAmt))
             << (p.getParameterPlain (Param::tuneOn) > 0.5f ? "" : " (tuning off)")
             << ", retune " << formatParamValue (Param::retune, p.getParameterPlain (Param::retune))
             << ", stickiness " << formatParamValue (Param::hyst, p.getParameterPlain (Param::hyst))
             << "   |   " << juce::String (stats.sampleRate, 0) << " Hz, block " << blockSize
             << "   |   " << summary;
        return text;
    }
}

int runRenderJob (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseRenderOptions (args);
    if (parsed.error.isNotEmpty())
        return report (err, { badCommandLine, parsed.error });

    const auto& options = parsed.options;
    if (options.showHelp)
    {
        out << renderHelpText();
        return renderSucceeded;
    }

    // Everything that can be checked is checked before a file is touched.
    if (options.presetFile != juce::File())
        if (auto problem = checkPresetFile (options.presetFile); problem.isNotEmpty())
            return report (err, { renderFailed, problem });

    auto setup = createConfiguredProcessor (options);
    if (setup.error.isNotEmpty())
        return report (err, { badCommandLine, setup.error });
    auto& processor = *setup.processor;

    auto input = openInputAudio (options.input);
    if (input.reader == nullptr)
        return report (err, { renderFailed, input.error });

    if (auto problem = checkOutputIsNotInput (options.input, options.output); problem.isNotEmpty())
        return report (err, { renderFailed, problem });
    if (options.plotFile != juce::File())
    {
        if (auto problem = checkOutputIsNotInput (options.input, options.plotFile); problem.isNotEmpty())
            return report (err, { renderFailed, problem });
        if (auto problem = checkOutputIsNotInput (options.output, options.plotFile); problem.isNotEmpty())
            return report (err, { badCommandLine, "the plot and the output are the same file" });
    }

    auto& reader = *input.reader;
    OutputWavFile wav;
    if (auto problem = wav.open (options.output, reader.sampleRate, options.floatOutput); problem.isNotEmpty())
        return report (err, { renderFailed, problem });

    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tempoBpm = options.tempoBpm;
    settings.keepLatency = options.keepLatency;
    settings.includeTail = options.includeTail;

    const bool wantPlot = options.plotFile != juce::File();
    PitchTrace trace;
    RenderStats stats;
    const double inputSeconds = (double) reader.lengthInSamples / reader.sampleRate;
    const double renderSeconds = inputSeconds + (options.includeTail ? processor.getTailLengthSeconds() : 0.0);

    const auto started = std::chrono::steady_clock::now();
    juce::String problem;
    {
        ProgressBar bar ("zelvo-render", renderSeconds);
        auto sink = [&wav] (const juce::AudioBuffer<float>& block, int offset, int n) { return wav.write (block, offset, n); };
        problem = renderReader (processor, reader, sink, settings, stats, wantPlot ? &trace : nullptr,
                                [&bar] (double fraction) { bar.update (fraction); });
        bar.finish (problem.isEmpty());
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    if (problem.isNotEmpty())
        return report (err, { renderFailed, problem });
    if (auto commitProblem = wav.commit(); commitProblem.isNotEmpty())
        return report (err, { renderFailed, commitProblem });

    const double outputSeconds = (double) stats.outputSamples / stats.sampleRate;
    out << "wrote " << options.output.getFullPathName() << " (stereo, " << juce::String (stats.sampleRate, 0) << " Hz, "
        << (options.floatOutput ? "32-bit float" : "24-bit") << ", " << juce::String (outputSeconds, 2) << " s; latency "
        << stats.latencySamples << " samples " << (options.keepLatency ? "kept" : "removed") << ")\n";
    out << "rendered " << juce::String (outputSeconds, 2) << " s of audio in " << juce::String (elapsed, 2) << " s ("
        << juce::String (elapsed > 0.0 ? outputSeconds / elapsed : 0.0, 1) << "x real time)\n";

    if (wantPlot)
    {
        auto description = describeProcessorTuning (processor);
        description.inputSeconds = inputSeconds;
        description.title = options.input.getFileName() + "  through  " + setup.presetLabel + "   |   key "
                          + description.keyScale;
        const auto summary = correctionSummary (trace, description);
        description.details = plotDetails (processor, stats, options.blockSize, summary);

        const auto image = drawPitchPlot (trace, description, options.plotWidth, options.plotHeight);
        if (auto plotProblem = writePngFile (image, options.plotFile); plotProblem.isNotEmpty())
            return report (err, { renderFailed, plotProblem + " (the audio was written)" });
        out << "wrote " << options.plotFile.getFullPathName() << " (" << options.plotWidth << "x" << options.plotHeight
            << "; " << summary << ")\n";
    }

    return renderSucceeded;
}
