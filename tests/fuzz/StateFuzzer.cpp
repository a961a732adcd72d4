// Feeds arbitrary bytes to every reader of outside data: the host state blob, the
// preset file (the plug-in's and the renderer's --preset-file) and the renderer's
// command line. It stops the run the moment a parameter is left non-finite or out of
// range, or, after any input a reader accepted, the saved state holds more than a
// state holds or does not read back to the same values.
//
// Built with libFuzzer (clang -fsanitize=fuzzer) this is a fuzz target. Built with
// ZG_FUZZ_DRIVER it has its own main: every file of a corpus folder, then a fixed
// number of mutated inputs from a fixed seed, so any compiler can run it in CI.

#include "FactoryPresets.h"
#include "ProcessorSetup.h"
#include "RenderOptions.h"
#include "StateReader.h"
#include "ZelvoGruskProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    struct FuzzContext
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ZelvoGruskProcessor processor;
        ZelvoGruskProcessor mirror;
        ZelvoGruskProcessor renderer; // configured as zelvo-render configures its processor
        juce::TemporaryFile presetFile { ".zgpreset" };
    };

    // Never destroyed: the framework's singletons may already be gone at exit.
    FuzzContext& context()
    {
        static auto* fuzzContext = [] {
            auto* c = new FuzzContext();
            std::atexit ([] { context().presetFile.getFile().deleteFile(); });
            return c;
        }();
        return *fuzzContext;
    }

    [[noreturn]] void fail (const char* what, const char* id, double value)
    {
        std::fprintf (stderr, "state fuzzer: %s (%s = %.9g)\n", what, id, value);
        std::fflush (stderr);
        std::abort();
    }

    void checkEveryParameter (ZelvoGruskProcessor& processor)
    {
        const auto& parameters = processor.getParameters();
        for (int row = 0; row < numParams; ++row)
        {
            const auto& param = paramTable[(size_t) row];
            const float plain = processor.getParameterPlain (row);
            if (! std::isfinite (plain) || plain < param.minValue || plain > param.maxValue)
                fail ("plain value not finite or out of range", param.id, plain);

            const float normalised = parameters[row]->getValue();
            if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
                fail ("normalised value not finite or out of 0 ... 1", param.id, normalised);

            if (param.kind != ParamKind::Float && plain != std::floor (plain))
                fail ("switch or choice not a whole number", param.id, plain);
        }

        const int index = processor.getPresetIndex();
        if (index < -1 || index >= (int) getFactoryPresets().size())
            fail ("preset index outside -1 ... 5", "presetIndex", index);

        const float amount = processor.getPresetAmount();
        if (! std::isfinite (amount) || amount < 0.0f || amount > 1.0f)
            fail ("preset amount not finite or outside 0 ... 1", "presetAmount", amount);
    }

    // Whatever a load left behind must survive a save and a load into another
    // instance, and the save must hold only what a state holds: the root's known
    // attributes and one PARAM (id, value) per parameter.
    void checkSaveReadsBack (ZelvoGruskProcessor& processor, ZelvoGruskProcessor& mirror)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        const auto xml = processor.createPresetXml();
        // The latency mode is written only where it is not studio.
        const bool modeWritten = processor.getLatencyMode() != LatencyMode::studio;
        if (xml == nullptr || xml->getTagName() != "STATE" || xml->getNumAttributes() != (modeWritten ? 4 : 3)
            || xml->getAttributeName (0) != "version" || xml->getAttributeName (1) != "presetIndex"
            || xml->getAttributeName (2) != "presetAmount" || (modeWritten && xml->getAttributeName (3) != "latencyMode")
            || xml->getNumChildElements() != numParams)
            fail ("saved state holds more or less than a state holds", "STATE", xml == nullptr ? 0 : xml->getNumChildElements());
        for (auto* child : xml->getChildIterator())
            if (child->getTagName() != "PARAM" || child->getNumAttributes() != 2 || child->getNumChildElements() != 0
                || findParamIndex (child->getStringAttribute ("id").toRawUTF8()) < 0)
                fail ("saved state holds an element a state does not hold", child->getTagName().toRawUTF8(), 0);

        mirror.setStateInformation (saved.getData(), (int) saved.getSize());

        for (int row = 0; row < numParams; ++row)
            if (mirror.getParameterPlain (row) != processor.getParameterPlain (row))
                fail ("saved state reads back differently", paramTable[(size_t) row].id, mirror.getParameterPlain (row));

        if (mirror.getPresetIndex() != processor.getPresetIndex())
            fail ("saved preset index reads back differently", "presetIndex", mirror.getPresetIndex());
        if (mirror.getPresetAmount() != processor.getPresetAmount())
            fail ("saved preset amount reads back differently", "presetAmount", mirror.getPresetAmount());
        if (mirror.getLatencyMode() != processor.getLatencyMode())
            fail ("saved latency mode reads back differently", "latencyMode", (double) (int) mirror.getLatencyMode());
    }

    // After each way in: every value in range; when a reader accepted the input, the
    // state it left saves and reads back.
    void checkAfterLoad (ZelvoGruskProcessor& processor, ZelvoGruskProcessor& mirror, bool accepted)
    {
        checkEveryParameter (processor);
        if (accepted)
            checkSaveReadsBack (processor, mirror);
    }

    bool isAcceptedState (const std::unique_ptr<juce::XmlElement>& xml)
    {
        return xml != nullptr && readStateTree (*xml).isValid();
    }

    // Arguments as the renderer's main takes them, one per line (or per zero byte) of
    // the input.
    juce::StringArray commandLineOf (const uint8_t* data, size_t size)
    {
        std::vector<std::string> words (1);
        for (size_t i = 0; i < size && words.size() <= 64; ++i)
        {
            if (data[i] == '\n' || data[i] == 0)
                words.emplace_back();
            else
                words.back() += (char) data[i];
        }
        std::vector<const char*> argv;
        for (const auto& w : words)
            argv.push_back (w.c_str());
        return commandLineArguments ((int) argv.size(), argv.data());
    }

    void runOneInput (const uint8_t* data, size_t size)
    {
        auto& fuzz = context();
        auto& processor = fuzz.processor;
        const int blobSize = (int) std::min (size, (size_t) 0x7fffffff);

        // The bytes as a host blob.
        processor.setStateInformation (data, blobSize);
        checkAfterLoad (processor, fuzz.mirror, isAcceptedState (readStateBlob (data, blobSize)));

        // The bytes as the text inside a well-formed blob, so the XML reader is reached
        // even when the input does not start with the magic.
        juce::MemoryBlock wrapped;
        wrapped.append ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) size);
        wrapped.append (&length, 4);
        wrapped.append (data, size);
        wrapped.append ("", 1);
        const int wrappedSize = (int) std::min (wrapped.getSize(), (size_t) 0x7fffffff);
        processor.setStateInformation (wrapped.getData(), wrappedSize);
        checkAfterLoad (processor, fuzz.mirror, isAcceptedState (readStateBlob (wrapped.getData(), wrappedSize)));

        // The bytes as a preset file on disk (written plainly: the framework's own file
        // writer syncs to disk each time, which would dominate the run).
        const auto& file = fuzz.presetFile.getFile();
        if (auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
        {
            if (size > 0)
                std::fwrite (data, 1, size, out);
            std::fclose (out);
        }
        processor.loadPresetFile (file);
        const bool presetAccepted = isAcceptedState (readPresetFile (file));
        checkAfterLoad (processor, fuzz.mirror, presetAccepted);

        // The same file as the renderer's --preset-file: accepted exactly when the
        // plug-in's reader accepts it.
        RenderOptions presetOnly;
        presetOnly.presetFile = file;
        const bool rendererAccepted = configureProcessor (fuzz.renderer, presetOnly).isEmpty();
        if (rendererAccepted != presetAccepted)
            fail ("the renderer and the plug-in disagree on a preset file", "presetFile", rendererAccepted);
        checkAfterLoad (fuzz.renderer, fuzz.mirror, rendererAccepted);

        // The bytes as the renderer's command line, configured as it would render (a
        // named preset file is left out: the mutations must not read the machine's files).
        const auto parsed = parseRenderOptions (commandLineOf (data, size));
        if (parsed.error.isEmpty() && parsed.options.presetFile == juce::File())
            if (configureProcessor (fuzz.renderer, parsed.options).isEmpty())
                checkAfterLoad (fuzz.renderer, fuzz.mirror, true);
    }
}

#if ZG_FUZZ_DRIVER

namespace
{
    // Text a mutation likes to drop in: the markup, numbers and broken bytes the readers
    // must survive.
    // clang-format off
    const std::vector<std::string> dictionary {
        "<", ">", "/>", "</STATE>", "<STATE>", "<PARAM id=\"cpThr\" value=\"", "\"", "=", "&", "&amp;", "&#0;",
        "&#x110000;", "&#99999999999;", "&<", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE", "<?xml", "?>",
        "nan", "NaN", "inf", "-inf", "1e30", "-1e30", "1e999", "1e99999999999999999999", "-0", "0x10", "",
        " version=\"", " presetIndex=\"", " presetAmount=\"", "-1", "6", "2147483648", "base64:", "VC2!",
        std::string ("\0", 1), "\xef\xbb\xbf", "\xf0\x80", "\xc3", "\xff", "\xf7\xbf\xbf\xbf",
    };
    // clang-format on

    std::vector<uint8_t> mutate (const std::vector<std::vector<uint8_t>>& corpus, std::mt19937& rng)
    {
        auto pick = [&rng] (size_t n) { return n == 0 ? (size_t) 0 : (size_t) (rng() % n); };
        auto input = corpus[pick (corpus.size())];

        const int numMutations = 1 + (int) pick (8);
        for (int m = 0; m < numMutations; ++m)
        {
            switch (pick (7))
            {
                case 0: // flip a bit
                    if (! input.empty())
                        input[pick (input.size())] ^= (uint8_t) (1u << pick (8));
                    break;

                case 1: // set a byte
                    if (! input.empty())
                        input[pick (input.size())] = (uint8_t) rng();
                    break;

                case 2: // erase a run
                    if (! input.empty())
                    {
                        const size_t at = pick (input.size());
                        const size_t n = std::min (input.size() - at, 1 + pick (64));
                        input.erase (input.begin() + (long) at, input.begin() + (long) (at + n));
                    }
                    break;

                case 3: // insert a dictionary word
                {
                    const auto& word = dictionary[pick (dictionary.size())];
                    input.insert (input.begin() + (long) pick (input.size() + 1), word.begin(), word.end());
                    break;
                }

                case 4: // repeat a run
                    if (! input.empty() && input.size() < 200000)
                    {
                        const size_t at = pick (input.size());
                        const size_t n = std::min (input.size() - at, 1 + pick (32));
                        const std::vector<uint8_t> run (input.begin() + (long) at, input.begin() + (long) (at + n));
                        for (size_t times = 1 + pick (16); times > 0; --times)
                            input.insert (input.begin() + (long) at, run.begin(), run.end());
                    }
                    break;

                case 5: // cut the end off
                    input.resize (pick (input.size() + 1));
                    break;

                default: // splice in a piece of another input
                {
                    const auto& other = corpus[pick (corpus.size())];
                    if (! other.empty())
                    {
                        const size_t from = pick (other.size());
                        const size_t n = std::min (other.size() - from, 1 + pick (256));
                        input.insert (input.begin() + (long) pick (input.size() + 1), other.begin() + (long) from,
                                      other.begin() + (long) (from + n));
                    }
                    break;
                }
            }
        }

        return input;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s CORPUS_FOLDER [MUTATED_INPUTS=10000] [SEED=1]\n", argv[0]);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const long numMutated = argc > 2 ? std::strtol (argv[2], nullptr, 10) : 10000;
    const unsigned long seed = argc > 3 ? std::strtoul (argv[3], nullptr, 10) : 1;

    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();

    std::vector<std::vector<uint8_t>> corpus;
    for (const auto& f : files)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        const auto* begin = static_cast<const uint8_t*> (bytes.getData());
        corpus.emplace_back (begin, begin + bytes.getSize());
    }

    if (corpus.empty())
    {
        std::fprintf (stderr, "no inputs in %s\n", folder.getFullPathName().toRawUTF8());
        return 2;
    }

    context();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& input : corpus)
        runOneInput (input.data(), input.size());

    std::mt19937 rng ((std::mt19937::result_type) seed);
    for (long i = 0; i < numMutated; ++i)
    {
        const auto input = mutate (corpus, rng);
        runOneInput (input.data(), input.size());
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("state fuzzer: %zu corpus files and %ld mutated inputs (seed %lu) in %.1f s, every parameter finite and in range\n",
                 corpus.size(), numMutated, seed, seconds);
    return 0;
}

#else

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    context();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    runOneInput (data, size);
    return 0;
}

#endif
