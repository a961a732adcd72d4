/*
 * Carries out one command line of the renderer: it parses the options and then detects a key,
 * renders a batch or renders a single file. renderFile() does the main work: it checks the
 * targets, analyses the pitch when a key, notes or a report ask for it, sends the audio through
 * the processor, commits the output and then writes notes, report and plot. Batch workers call the
 * same function, each call with its own processor, and share a plan, two atomic counters and a
 * print lock. Problems travel back as a code with a message, which report() prints and turns into
 * the return value.
 */
#include "RenderJob.h"

#include "AudioFiles.h"
#include "KeyFinder.h"
#include "Loudness.h"
#include "NoteFiles.h"
#include "ParamTable.h"
#include "ParameterValues.h"
#include "PitchAnalysis.h"
#include "PitchPlot.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "RenderLoop.h"
#include "RenderOptions.h"
#include "Scales.h"
#include "VocalEngine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

namespace
{
    // A default-constructed value means success, so a function can return {} when nothing went
    // wrong. Only the code decides; the message is not looked at.
    struct Failure
    {
        int code = renderSucceeded;
        juce::String message;

        bool failed() const { return code != renderSucceeded; }
    };

    // Returns the code it was given, so a caller can print the error and leave in one statement.
    int report (std::ostream& err, const Failure& failure)
    {
        err << "zelvo-render: error: " << failure.message << "\n";
        if (failure.code == badCommandLine)
            err << "Try 'zelvo-render --help'.\n";
        return failure.code;
    }

    // One wording for the render, the key detection and the report's key object.
    const char* const noVoicedPitch = "no key: the recording has no voiced pitch";

    // Takes a snapshot of the plain parameter values and lets the engine derive the pitch settings
    // from it, so the offline analysis uses the engine's own conversion. The row number serves as
    // the index on both sides. The result is a copy: after a parameter change it has to be fetched
    // again.
    PitchParams pitchParamsOf (const ZelvoGruskProcessor& processor)
    {
        ParamSnapshot values {};
        for (int row = 0; row < numParams; ++row)
            values[(size_t) row] = processor.getParameterPlain (row);
        return VocalEngine::pitchParams (values);
    }

    // The switch is stored as a float, so it is compared with the midpoint instead of tested for
    // exactly 1.
    bool isCorrecting (const ZelvoGruskProcessor& processor)
    {
        return processor.getParameterPlain (Param::tuneOn) > 0.5f;
    }

    // Analyses the whole file with the settings the processor has at this moment, which is why
    // renderFile() calls it a second time after changing the key. The file is read in pieces
    // through a callback, and a failed read makes the callback return false.
    bool analyseInput (InputAudioFile& reader, const ZelvoGruskProcessor& processor, PitchAnalysis& analysis)
    {
        juce::AudioBuffer<float> block (2, 4096);
        auto source = [&reader, &block] (float* mid, int64_t start, int n) {
            if (! reader.read (block, start, n))
                return false;
            // The corrector hears the mid signal, as in the engine.
            for (int i = 0; i < n; ++i)
                mid[i] = (block.getSample (0, i) + block.getSample (1, i)) * 0.5f;
            return true;
        };
        return analysePitch (source, reader.lengthInSamples, reader.sampleRate, pitchParamsOf (processor),
                             isCorrecting (processor), analysis);
    }

    // Mean distance of the voiced pitch to the nearest allowed note; NaN without
    // voiced frames.
    double meanDistance (const PitchAnalysis& analysis, const std::vector<double>& pitchClasses, bool corrected)
    {
        double sum = 0.0;
        int count = 0;
        for (const auto& f : analysis.frames)
        {
            // Detected pitch tells how far off the recording is, output pitch how far off the
            // corrector's result is. Both come from the same analysis frames.
            const float cents = corrected ? f.outputCents : f.detectedCents;
            // The negated comparison also skips NaN, which a plain test for zero or below would
            // let through into the sum.
            if (! f.voiced || ! (cents > 0.0f))
                continue;
            sum += distanceToAllowed (cents, pitchClasses);
            ++count;
        }
        // NaN marks "nothing to measure" and becomes null in the report through levelOrNull(). A 0
        // here would read as perfect tuning.
        return count > 0 ? sum / count : std::nan ("");
    }

    // Looks at the explicit settings only. A scale that came from a preset does not count as
    // given, so key=auto may still replace it.
    bool settingGiven (const RenderOptions& options, const char* id)
    {
        for (const auto& [settingId, value] : options.settings)
            if (settingId == id)
                return true;
        return false;
    }

    // The candidates key=auto and scale=auto choose from; an error when the fixed
    // scale has no key.
    Failure keyCandidates (const RenderOptions& options, const ZelvoGruskProcessor& processor, std::vector<int>& keys,
                           std::vector<int>& scales)
    {
        // The list stays empty for key=auto, which leaves the key open. With scale=auto alone, the
        // processor's key becomes the single candidate.
        keys.clear();
        if (! options.autoKey)
            keys.push_back ((int) processor.getParameterPlain (Param::key));

        // key=auto frees the scale as well unless one was set explicitly. So key=auto alone
        // searches keys and scales, key=auto with a set scale searches keys only, and scale=auto
        // alone searches scales for the fixed key.
        const bool chooseScale = options.autoScale || (options.autoKey && ! settingGiven (options, "scale"));
        if (chooseScale)
        {
            scales = options.keyScales;
            return {};
        }
        // The caller comes here only with key=auto or scale=auto, so reaching this point means
        // key=auto with an explicitly set scale. That is why the message can speak of key=auto.
        const int scale = (int) processor.getParameterPlain (Param::scale);
        if (! isDetectableScale (scale))
            return { badCommandLine, juce::String ("key=auto needs a scale that has a key, not \"")
                                         + scaleTable[(size_t) scale].label + "\" (or set scale=auto as well)" };
        scales = { scale };
        return {};
    }

    // Gives second and third place; ranked[0] is the winner and is printed by the caller. With
    // fewer than two candidates the loop does not run and the text is empty.
    juce::String runnersUp (const KeyEstimate& estimate)
    {
        juce::StringArray parts;
        for (size_t i = 1; i < std::min<size_t> (3, estimate.ranked.size()); ++i)
            parts.add (juce::String (keyName (estimate.ranked[i].key, estimate.ranked[i].scale)) + " "
                       + juce::String (estimate.ranked[i].confidence, 2));
        return parts.joinIntoString (", ");
    }

    // JSON has no number for infinity or NaN, so such a value becomes an empty var, written as
    // null. Finite values are rounded: -14.0367 with two decimals is scaled to -1403.67, rounded
    // to -1404 and returned as -14.04.
    juce::var levelOrNull (double value, int decimals = 2)
    {
        if (! std::isfinite (value))
            return {};
        const double scale = std::pow (10.0, decimals);
        return std::round (value * scale) / scale;
    }

    // Input and output get the same property names, so a reader of the report can compare them one
    // to one. The returned var holds the new object by reference count, so nobody deletes it by
    // hand.
    juce::var measures (const juce::File& file, const LoudnessMeter::Result& loudness, double voicedShare, double distance)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("file", file.getFullPathName());
        o->setProperty ("integrated_lufs", levelOrNull (loudness.integratedLufs));
        o->setProperty ("loudness_range_lu", levelOrNull (loudness.rangeLu));
        o->setProperty ("true_peak_dbtp", levelOrNull (loudness.truePeakDbtp));
        o->setProperty ("voiced_share", levelOrNull (voicedShare, 4));
        o->setProperty ("mean_distance_to_allowed_note_c", levelOrNull (distance, 2));
        return juce::var (o);
    }

    // An estimate that found nothing yields only the text property, so readers of the report must
    // not count on the others. This can happen with a fixed key; with key=auto or scale=auto the
    // render has already stopped in that case.
    juce::var keyObject (const KeyEstimate& estimate)
    {
        auto* o = new juce::DynamicObject();
        if (! estimate.found())
        {
            o->setProperty ("text", noVoicedPitch);
            return juce::var (o);
        }
        const auto& best = estimate.ranked[0];
        // The scale has a property of its own, so the name is built with a fixed scale index and
        // cut at its first space, which leaves the key alone.
        o->setProperty ("key", juce::String (keyName (best.key, 1)).upToFirstOccurrenceOf (" ", false, false));
        o->setProperty ("scale", scaleTable[(size_t) best.scale].label);
        o->setProperty ("name", juce::String (keyName (best.key, best.scale)));
        o->setProperty ("confidence", levelOrNull (best.confidence, 3));
        o->setProperty ("text", juce::String (describeKeyEstimate (estimate)));
        juce::Array<juce::var> others;
        for (size_t i = 1; i < std::min<size_t> (3, estimate.ranked.size()); ++i)
        {
            auto* r = new juce::DynamicObject();
            r->setProperty ("name", juce::String (keyName (estimate.ranked[i].key, estimate.ranked[i].scale)));
            r->setProperty ("confidence", levelOrNull (estimate.ranked[i].confidence, 3));
            others.add (juce::var (r));
        }
        o->setProperty ("runners_up", others);
        return juce::var (o);
    }

    // Reads the values back from the processor after the render, so the plot states what was in
    // effect, whether it came from a preset, a setting or a default.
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

    // Mean distance of the voiced pitches to the nearest allowed note, over the input
    // only: how far off the singer was, and how far the corrected output is.
    juce::String correctionSummary (const PitchTrace& trace, const PlotDescription& d)
    {
        // A frame enters both sums or neither, so the two means cover the same frames and can be
        // compared. Detected distances of 40 and 20 with target distances of 5 and 1 give
        // "detected 30.0 c, target 3.0 c".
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

    // What one render hands back for the batch's result line and table. Look at failure first: a
    // render that stops early leaves the other fields at their defaults, while one that fails at
    // the notes, report or plot has them filled in already.
    struct FileOutcome
    {
        Failure failure;
        double outputSeconds = 0.0;
        double elapsedSeconds = 0.0;
        LoudnessMeter::Result loudness;
        juce::String keyText; // the key used when it was detected
    };

    juce::String checkNotThePresetFile (const RenderOptions& options, const juce::File& output)
    {
        // A default File stands for "no preset file given", so there is nothing to protect.
        if (options.presetFile == juce::File())
            return {};
        return checkOutputIsNotInput (options.presetFile, output, "the preset file");
    }

    // Every folder written to takes a file, tried before anything is rendered, so a
    // place that refuses the report does not find out only after OUTPUT was replaced.
    juce::String checkFoldersTakeFiles (const juce::Array<juce::File>& files)
    {
        // Output, plot, notes and report often share a folder; each distinct folder is tried once.
        juce::Array<juce::File> folders;
        for (const auto& f : files)
            folders.addIfNotAlreadyThere (f.getParentDirectory());
        for (const auto& folder : folders)
            if (auto problem = checkCanWriteIn (folder); problem.isNotEmpty())
                return problem;
        return {};
    }

    RenderSettings renderSettingsOf (const RenderOptions& options)
    {
        RenderSettings settings;
        settings.blockSize = options.blockSize;
        settings.tempoBpm = options.tempoBpm;
        settings.keepLatency = options.keepLatency;
        settings.includeTail = options.includeTail;
        return settings;
    }

    // One input to one output with everything asked for alongside. Messages go to out;
    // the progress bar is drawn only when showProgress is set.
    FileOutcome renderFile (const RenderOptions& options, const juce::File& inputFile, const juce::File& outputFile,
                            const OutputFormat& format, std::ostream& out, bool showProgress)
    {
        FileOutcome outcome;
        // Works on the outcome by reference and returns a copy, so whatever was filled in before
        // the failure goes back to the caller with it.
        auto fail = [&outcome] (int code, juce::String message) {
            outcome.failure = { code, std::move (message) };
            return outcome;
        };

        // Each call builds its own processor. Batch workers therefore never share one, and a key
        // detected for one file does not carry over to the next.
        auto setup = createConfiguredProcessor (options);
        if (setup.error.isNotEmpty())
            return fail (badCommandLine, setup.error);
        auto& processor = *setup.processor;

        auto input = openInputAudio (inputFile);
        if (input.reader == nullptr)
            return fail (renderFailed, input.error);
        auto& reader = *input.reader;
        if (reader.lengthNote.isNotEmpty())
            out << "note: " << inputFile.getFileName() << ": " << reader.lengthNote << "\n";

        // Every file written goes to a folder that exists and is not the input.
        juce::Array<juce::File> written { outputFile };
        if (options.plotFile != juce::File())
            written.add (options.plotFile);
        for (const auto& f : options.notesFiles)
            written.add (f);
        if (options.reportFile != juce::File())
            written.add (options.reportFile);
        // Each target is compared with the input, the preset file and the targets before it, so
        // every pair of outputs is looked at once. All of this comes before output.open(), and a
        // name used twice counts as a command-line mistake, unlike the other problems.
        for (int i = 0; i < written.size(); ++i)
        {
            if (auto problem = checkOutputIsNotInput (inputFile, written[i]); problem.isNotEmpty())
                return fail (renderFailed, problem);
            if (auto problem = checkNotThePresetFile (options, written[i]); problem.isNotEmpty())
                return fail (renderFailed, problem);
            for (int j = 0; j < i; ++j)
                if (checkOutputIsNotInput (written[j], written[i]).isNotEmpty())
                    return fail (badCommandLine, written[i].getFileName() + " is named twice as an output");
            if (auto problem = checkOutputTarget (written[i]); problem.isNotEmpty())
                return fail (renderFailed, problem);
        }
        if (auto problem = checkFoldersTakeFiles (written); problem.isNotEmpty())
            return fail (renderFailed, problem);

        const bool wantKey = options.autoKey || options.autoScale;
        // Notes and report need the analysis even when the key is fixed. A plot alone does not,
        // since it is drawn from the trace that the render itself collects.
        const bool wantAnalysis = wantKey || ! options.notesFiles.empty() || options.reportFile != juce::File();
        PitchAnalysis analysis;
        KeyEstimate estimate;
        if (wantAnalysis)
        {
            if (! analyseInput (reader, processor, analysis))
                return fail (renderFailed, "reading " + inputFile.getFullPathName() + " failed");
            const auto notes = findSungNotes (analysis);

            // When no key is to be chosen, these scales and the empty key list still give the
            // estimate shown in the report, and the processor keeps its key. Otherwise
            // keyCandidates() replaces both lists.
            std::vector<int> keys, scales = options.keyScales;
            if (wantKey)
                if (auto problem = keyCandidates (options, processor, keys, scales); problem.failed())
                    return fail (problem.code, problem.message);
            estimate = estimateKey (notes, scales, keys);

            if (wantKey)
            {
                if (! estimate.found())
                    return fail (renderFailed, noVoicedPitch);
                // Must happen before the second analysis and before the render, as both work from
                // the processor's parameters. The scale is written even when only the key was
                // asked for; it is then either the set scale or the one found along with the key.
                processor.setParameterPlain (Param::key, (float) estimate.ranked[0].key);
                processor.setParameterPlain (Param::scale, (float) estimate.ranked[0].scale);
                outcome.keyText = describeKeyEstimate (estimate);
                out << "key: " << outcome.keyText << "\n";
                // The corrected pitch depends on the key: hear the file again in it.
                if ((! options.notesFiles.empty() || options.reportFile != juce::File())
                    && ! analyseInput (reader, processor, analysis))
                    return fail (renderFailed, "reading " + inputFile.getFullPathName() + " failed");
            }
        }

        // Opened only after the analysis has succeeded, so an unreadable recording or one without
        // a voiced pitch fails before the output is touched.
        OutputAudioFile output;
        if (auto problem = output.open (outputFile, reader.sampleRate, format); problem.isNotEmpty())
            return fail (renderFailed, problem);

        const auto settings = renderSettingsOf (options);
        // The plot draws the trace, and the report takes the compressor's gain change from it.
        // Without either, a null pointer is passed on and no trace is asked for.
        const bool wantTrace = options.plotFile != juce::File() || options.reportFile != juce::File();
        const bool wantReport = options.reportFile != juce::File();
        PitchTrace trace;
        RenderStats stats;
        const double inputSeconds = (double) reader.lengthInSamples / reader.sampleRate;
        // Only the progress bar uses this sum: 441000 samples at 44100 Hz are 10 s, and a tail of
        // 2 s makes the bar run to 12 s.
        const double renderSeconds = inputSeconds + (options.includeTail ? processor.getTailLengthSeconds() : 0.0);

        // The input is metered with the file's own channel count, the output as stereo, which is
        // what gets written.
        LoudnessMeter inputMeter (reader.numChannels, reader.sampleRate), outputMeter (2, reader.sampleRate);
        std::vector<float> outputMid;
        juce::int64 outputPosition = 0;

        const auto started = std::chrono::steady_clock::now();
        juce::String problem;
        {
            // The bar lives in its own scope, so its line has ended before anything else is
            // printed. Should the render throw, the destructor still ends the line, without
            // drawing 100 %.
            ProgressBar bar ("zelvo-render", renderSeconds, showProgress);
            auto source = [&] (juce::AudioBuffer<float>& block, juce::int64 start, int n) {
                if (! reader.read (block, start, n))
                    return false;
                if (wantReport)
                    inputMeter.add (block, 0, n);
                return true;
            };
            auto sink = [&] (const juce::AudioBuffer<float>& block, int offset, int n) {
                // The meter gets the whole output, tail included, while the samples kept for the
                // pitch analysis stop at the input's length. With 1000 input samples and 900
                // already passed, a block of 512 adds only 100 of them.
                outputMeter.add (block, offset, n);
                if (wantReport)
                    for (int i = 0; i < n && outputPosition + i < reader.lengthInSamples; ++i)
                        outputMid.push_back ((block.getSample (0, offset + i) + block.getSample (1, offset + i)) * 0.5f);
                // Advanced after the loop, which takes it as the position of the block's first
                // sample.
                outputPosition += n;
                return output.write (block, offset, n);
            };
            problem = renderThroughProcessor (processor, reader.sampleRate, reader.lengthInSamples, source, sink, settings,
                                              stats, wantTrace ? &trace : nullptr,
                                              [&bar] (double fraction) { bar.update (fraction); });
            bar.finish (problem.isEmpty());
        }
        outcome.elapsedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        if (problem.isNotEmpty())
            return fail (renderFailed, problem);
        // Commits only once the render has reported no problem. Notes, report and plot come
        // afterwards, which is why their error messages add that the audio was written.
        if (auto commitProblem = output.commit(); commitProblem.isNotEmpty())
            return fail (renderFailed, commitProblem);

        outcome.outputSeconds = (double) stats.outputSamples / stats.sampleRate;
        outcome.loudness = outputMeter.result();
        out << "wrote " << outputFile.getFullPathName() << " (stereo, " << juce::String (stats.sampleRate, 0) << " Hz, "
            << describeOutputFormat (format) << ", " << juce::String (outcome.outputSeconds, 2) << " s; latency "
            << stats.latencySamples << " samples " << (options.keepLatency ? "kept" : "removed") << "; "
            << formatLevel (outcome.loudness.integratedLufs, "LUFS") << ", "
            << formatLevel (outcome.loudness.truePeakDbtp, "dBTP") << ")\n";
        // Speed is audio time over elapsed time: 10 s rendered in 2 s prints 5.0x. An elapsed time
        // of zero prints 0.0 instead of dividing by it.
        out << "rendered " << juce::String (outcome.outputSeconds, 2) << " s of audio in "
            << juce::String (outcome.elapsedSeconds, 2) << " s ("
            << juce::String (outcome.elapsedSeconds > 0.0 ? outcome.outputSeconds / outcome.elapsedSeconds : 0.0, 1)
            << "x real time)\n";

        // Taken after a detected key has been set, so the allowed notes and the key name belong to
        // the key that was really used.
        auto description = describeProcessorTuning (processor);
        description.inputSeconds = inputSeconds;

        if (! options.notesFiles.empty())
        {
            // Searched again instead of kept from the key detection, because the analysis was
            // repeated in the chosen key in the meantime.
            const auto notes = findSungNotes (analysis);
            for (const auto& file : options.notesFiles)
            {
                if (auto notesProblem = writeNotesFile (file, notes, options.tempoBpm); notesProblem.isNotEmpty())
                    return fail (renderFailed, notesProblem + " (the audio was written)");
                out << "wrote " << file.getFullPathName() << " (" << (int) notes.size() << " notes)\n";
            }
        }

        if (wantReport)
        {
            PitchParams heard = pitchParamsOf (processor);
            // The rendered audio is already corrected, so it is analysed with correction off and
            // its detected pitch is what gets measured.
            const auto outputAnalysis = analysePitch (outputMid, stats.sampleRate, heard, false);
            // The voiced share is voiced time over analysed time: 3 s voiced in 500 frames of 0.01
            // s gives 0.6. At least one frame is assumed, so an analysis without frames does not
            // put a zero count into the divisor.
            const double inputFrames = (double) std::max<size_t> (1, analysis.frames.size());
            const double outputFrames = (double) std::max<size_t> (1, outputAnalysis.frames.size());

            // A reduction is negative, so the deepest one is the minimum: changes of -2, -6 and -1
            // dB give a mean of -3 and a max_db of -6. Since the minimum starts at 0, gain that
            // only rises leaves max_db at 0.
            double gainSum = 0.0, gainDeepest = 0.0;
            int gainCount = 0;
            for (const auto& f : trace)
                if (f.timeSeconds <= inputSeconds)
                {
                    gainSum += f.gainChangeDb;
                    gainDeepest = std::min (gainDeepest, (double) f.gainChangeDb);
                    ++gainCount;
                }

            auto* root = new juce::DynamicObject();
            root->setProperty ("input", measures (inputFile, inputMeter.result(),
                                                  analysis.voicedSeconds() / (inputFrames * analysis.hopSeconds()),
                                                  meanDistance (analysis, description.pitchClasses, false)));
            root->setProperty ("output", measures (outputFile, outcome.loudness,
                                                   outputAnalysis.voicedSeconds() / (outputFrames * outputAnalysis.hopSeconds()),
                                                   meanDistance (outputAnalysis, description.pitchClasses, false)));
            // This is the corrector's output pitch as computed by the analysis of the input. The
            // distance under "output" is measured on the rendered audio instead, so the two can
            // differ.
            root->setProperty ("corrector_mean_distance_to_allowed_note_c",
                               levelOrNull (meanDistance (analysis, description.pitchClasses, true)));
            auto* gain = new juce::DynamicObject();
            gain->setProperty ("mean_db", levelOrNull (gainCount > 0 ? gainSum / gainCount : 0.0));
            gain->setProperty ("max_db", levelOrNull (gainDeepest));
            root->setProperty ("compressor_gain_change", juce::var (gain));
            // With a fixed key this is only information beside key_used. With key=auto or
            // scale=auto it is the estimate the key was taken from.
            root->setProperty ("detected_key", keyObject (estimate));
            root->setProperty ("key_used", juce::String (keyName ((int) processor.getParameterPlain (Param::key),
                                                                  (int) processor.getParameterPlain (Param::scale))));
            root->setProperty ("preset", setup.presetLabel);

            const auto text = juce::JSON::toString (juce::var (root)) + "\n";
            juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
            // The shared writer's messages speak of the "finished file"; here that file is the
            // report, so the wording is swapped.
            if (auto reportProblem = writeFileAtomically (options.reportFile, bytes); reportProblem.isNotEmpty())
                return fail (renderFailed, reportProblem.replace ("finished file", "report") + " (the audio was written)");
            out << "wrote " << options.reportFile.getFullPathName() << "\n";
        }

        if (options.plotFile != juce::File())
        {
            description.title = inputFile.getFileName() + "  through  " + setup.presetLabel + "   |   key "
                              + description.keyScale;
            // Computed once, since the same text goes into the image and into the printed line.
            const auto summary = correctionSummary (trace, description);
            description.details = plotDetails (processor, stats, options.blockSize, summary);

            const auto image = drawPitchPlot (trace, description, options.plotWidth, options.plotHeight);
            if (auto plotProblem = writePngFile (image, options.plotFile); plotProblem.isNotEmpty())
                return fail (renderFailed, plotProblem + " (the audio was written)");
            out << "wrote " << options.plotFile.getFullPathName() << " (" << options.plotWidth << "x"
                << options.plotHeight << "; " << summary << ")\n";
        }
        return outcome;
    }

    // Estimates the key without rendering. The processor only supplies the pitch settings; its own
    // key does not narrow the search, which covers the allowed scales with no key list. The notes
    // files are checked before the analysis, so a bad target is reported before the long part
    // starts.
    int runDetectKey (const RenderOptions& options, std::ostream& out, std::ostream& err)
    {
        auto setup = createConfiguredProcessor (options);
        if (setup.error.isNotEmpty())
            return report (err, { badCommandLine, setup.error });
        auto& processor = *setup.processor;

        auto input = openInputAudio (options.input);
        if (input.reader == nullptr)
            return report (err, { renderFailed, input.error });
        if (input.reader->lengthNote.isNotEmpty())
            out << "note: " << options.input.getFileName() << ": " << input.reader->lengthNote << "\n";

        juce::Array<juce::File> written;
        for (const auto& file : options.notesFiles)
        {
            if (auto problem = checkOutputIsNotInput (options.input, file); problem.isNotEmpty())
                return report (err, { renderFailed, problem });
            if (auto problem = checkNotThePresetFile (options, file); problem.isNotEmpty())
                return report (err, { renderFailed, problem });
            if (auto problem = checkOutputTarget (file); problem.isNotEmpty())
                return report (err, { renderFailed, problem });
            written.add (file);
        }
        if (auto problem = checkFoldersTakeFiles (written); problem.isNotEmpty())
            return report (err, { renderFailed, problem });

        PitchAnalysis analysis;
        if (! analyseInput (*input.reader, processor, analysis))
            return report (err, { renderFailed, "reading " + options.input.getFullPathName() + " failed" });
        const auto notes = findSungNotes (analysis);
        const auto estimate = estimateKey (notes, options.keyScales);
        if (! estimate.found())
            return report (err, { renderFailed, noVoicedPitch });

        out << "key: " << describeKeyEstimate (estimate) << "\n";
        out << "runners-up: " << runnersUp (estimate) << "\n";
        out << "from " << estimate.numNotes << " notes, " << juce::String (estimate.voicedSeconds, 1) << " s voiced\n";

        for (const auto& file : options.notesFiles)
        {
            if (auto problem = writeNotesFile (file, notes, options.tempoBpm); problem.isNotEmpty())
                return report (err, { renderFailed, problem });
            out << "wrote " << file.getFullPathName() << " (" << (int) notes.size() << " notes)\n";
        }
        return renderSucceeded;
    }

    // Text that already fills the width comes back unchanged, so a long value shifts the rest of
    // its row instead of being cut. "ok" padded to 8 gets six spaces.
    juce::String padded (const juce::String& text, int width)
    {
        return text.length() >= width ? text : text + juce::String::repeatedString (" ", width - text.length());
    }

    // Plans all outputs on the calling thread, lets the workers take files from the plan, and
    // prints a table in input order once they are done. A file that fails does not stop the
    // others, but a single failure makes the whole batch return renderFailed.
    int runBatch (const RenderOptions& options, std::ostream& out, std::ostream& err)
    {
        // Everything the settings can get wrong fails once, before any file.
        if (options.presetFile != juce::File())
            if (auto problem = checkPresetFile (options.presetFile); problem.isNotEmpty())
                return report (err, { renderFailed, problem });
        // This processor is only a trial and is dropped at once; renderFile() builds its own for
        // each input.
        if (auto setup = createConfiguredProcessor (options); setup.error.isNotEmpty())
            return report (err, { badCommandLine, setup.error });
        if (auto problem = checkCanWriteIn (options.outDir); problem.isNotEmpty())
            return report (err, { renderFailed, problem });

        const int count = options.inputs.size();
        // One slot per input. The vector gets its full size before the threads start and is not
        // resized afterwards, and a worker writes only to the slot whose index it drew, so the
        // slots need no lock.
        struct Planned
        {
            juce::File output;
            OutputFormat format;
            juce::String problem;
            FileOutcome outcome;
            bool done = false;
        };
        std::vector<Planned> plan ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            auto& p = plan[(size_t) i];
            const auto& input = options.inputs[i];
            p.format = options.format;
            AudioContainer own {};
            // Without a container option the output follows the input's file name: a FLAC input
            // gives FLAC, and a name that matches no container gives WAV.
            if (! options.containerGiven)
                p.format.container = containerForFileName (input, own) ? own : AudioContainer::wav;
            // FLAC stores integer samples, so the general default depth gives way to 24 bits here
            // unless a depth was asked for.
            if (! options.depthGiven && p.format.container == AudioContainer::flac)
                p.format.depth = SampleDepth::int24;
            p.output = options.outDir.getChildFile (input.getFileNameWithoutExtension() + containerExtension (p.format.container));
            // Compared with all inputs, not just its own, because an output could otherwise
            // replace a file that another worker has yet to read.
            for (int j = 0; j < count && p.problem.isEmpty(); ++j)
                p.problem = checkOutputIsNotInput (options.inputs[j], p.output);
            if (p.problem.isEmpty())
                p.problem = checkNotThePresetFile (options, p.output);
            if (p.problem.isEmpty())
                p.problem = checkOutputTarget (p.output);
            // Inputs a/take.wav and b/take.wav both lead to take.wav in the output folder. The
            // first keeps the name and the later one is refused, as two workers would otherwise
            // write the same file.
            for (int j = 0; j < i && p.problem.isEmpty(); ++j)
                if (checkOutputIsNotInput (plan[(size_t) j].output, p.output).isNotEmpty())
                    p.problem = "output " + p.output.getFullPathName() + " is already the output of "
                              + options.inputs[j].getFullPathName();
            if (p.problem.isEmpty())
                p.problem = checkOutputFormat (p.format);
        }

        // hardware_concurrency() may return 0 when the number is unknown; that counts as one.
        const int hardware = (int) std::max (1u, std::thread::hardware_concurrency());
        // Never more workers than files, and at least one: 6 files on 8 hardware threads use 6
        // workers, or 2 when two jobs were asked for.
        const int workers = std::max (1, std::min (count, options.jobs > 0 ? options.jobs : hardware));
        std::atomic<int> next { 0 };
        std::atomic<int> finished { 0 };
        std::mutex printing;

        auto work = [&] {
            // The atomic increment gives each index to exactly one worker. Past the last file a
            // worker draws a number of count or more and leaves the loop.
            for (int i = next++; i < count; i = next++)
            {
                auto& p = plan[(size_t) i];
                if (p.problem.isEmpty())
                {
                    // Takes the messages of a single render and is then dropped, since lines from
                    // several workers would mix. The summary line below replaces them.
                    std::ostringstream quiet;
                    // An exception must not end a worker thread (and the program with it).
                    try
                    {
                        p.outcome = renderFile (options, options.inputs[i], p.output, p.format, quiet, false);
                    }
                    catch (const std::exception& e)
                    {
                        p.outcome.failure = { renderFailed, e.what() };
                    }
                }
                else
                {
                    p.outcome.failure = { renderFailed, p.problem };
                }

                // The lock covers the counter as well as the whole line, so the printed numbers
                // rise in order although the files finish in any order.
                const std::lock_guard<std::mutex> lock (printing);
                const int k = ++finished;
                out << "[" << k << "/" << count << "] " << options.inputs[i].getFileName() << ": ";
                if (p.outcome.failure.failed())
                    out << "FAILED: " << p.outcome.failure.message << "\n";
                else
                    out << "wrote " << p.output.getFileName() << " in " << juce::String (p.outcome.elapsedSeconds, 2)
                        << " s (" << formatLevel (p.outcome.loudness.integratedLufs, "LUFS") << ", "
                        << formatLevel (p.outcome.loudness.truePeakDbtp, "dBTP")
                        << (p.outcome.keyText.isNotEmpty() ? ", key " + p.outcome.keyText : juce::String()) << ")\n";
                out.flush();
            }
        };

        const auto started = std::chrono::steady_clock::now();
        {
            std::vector<std::thread> threads;
            // Starts at 1 because the calling thread does a worker's share itself; with one worker
            // no thread is created.
            for (int w = 1; w < workers; ++w)
                threads.emplace_back (work);
            work();
            // The joins have to come before the table, which reads the outcomes without a lock,
            // and before the locals that the workers use by reference go away.
            for (auto& t : threads)
                t.join();
        }
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        int failures = 0;
        int width = 5;
        // The first column fits the longest file name plus two spaces: names of 9 and 14
        // characters give a width of 16.
        for (int i = 0; i < count; ++i)
            width = std::max (width, options.inputs[i].getFileName().length() + 2);
        out << "\n"
            << padded ("input", width) << padded ("result", 8) << padded ("seconds", 10) << padded ("LUFS", 9)
            << padded ("dBTP", 8) << "output or error\n";
        for (int i = 0; i < count; ++i)
        {
            const auto& p = plan[(size_t) i];
            const bool ok = ! p.outcome.failure.failed();
            failures += ok ? 0 : 1;
            // Figures appear only for files that succeeded. A failed one shows dashes even if its
            // audio was measured before the failure, and its message takes the place of the output
            // path.
            out << padded (options.inputs[i].getFileName(), width) << padded (ok ? "ok" : "FAILED", 8)
                << padded (ok ? juce::String (p.outcome.outputSeconds, 2) : "-", 10)
                << padded (ok ? formatLevel (p.outcome.loudness.integratedLufs, "").trim() : "-", 9)
                << padded (ok ? formatLevel (p.outcome.loudness.truePeakDbtp, "").trim() : "-", 8)
                << (ok ? p.output.getFullPathName() : p.outcome.failure.message) << "\n";
        }
        out << (count - failures) << " of " << count << " rendered in " << juce::String (elapsed, 2) << " s with "
            << workers << (workers == 1 ? " worker" : " workers") << "\n";
        if (failures > 0)
        {
            err << "zelvo-render: error: " << failures << " of " << count << " files failed\n";
            return renderFailed;
        }
        return renderSucceeded;
    }
}

// Parse errors come first and help returns before any file is looked at. Key detection takes
// precedence over a batch, and a single render is what remains.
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

    // Checked ahead of the processor setup so that a bad preset file returns renderFailed;
    // problems found by createConfiguredProcessor() are reported as badCommandLine.
    if (options.presetFile != juce::File())
        if (auto problem = checkPresetFile (options.presetFile); problem.isNotEmpty())
            return report (err, { renderFailed, problem });

    if (options.detectKeyOnly)
        return runDetectKey (options, out, err);
    if (options.outDir != juce::File())
        return runBatch (options, out, err);

    // The one call that asks for a progress bar; batch renders print a line per file instead.
    const auto outcome = renderFile (options, options.input, options.output, options.format, out, true);
    if (outcome.failure.failed())
        return report (err, outcome.failure);
    return renderSucceeded;
}
