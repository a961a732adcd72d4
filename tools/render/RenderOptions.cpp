#include "RenderOptions.h"

#include "ParamTable.h"
#include "ParameterValues.h"
#include "ProcessorSetup.h"

#include <cmath>

namespace
{
    constexpr double minTempo = 1.0, maxTempo = 999.0;
    constexpr int maxBlockSize = 65536;
    constexpr int minPlotWidth = 320, minPlotHeight = 240, maxPlotSide = 8000;

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    bool parseWholeNumber (const juce::String& text, int low, int high, int& result)
    {
        double value = 0.0;
        if (! parseNumber (text, value) || value != std::floor (value) || value < low || value > high)
            return false;
        result = (int) value;
        return true;
    }

    bool parsePlotSize (const juce::String& text, int& width, int& height)
    {
        const auto lower = text.trim().toLowerCase();
        const int x = lower.indexOfChar ('x');
        return x > 0
            && parseWholeNumber (lower.substring (0, x), minPlotWidth, maxPlotSide, width)
            && parseWholeNumber (lower.substring (x + 1), minPlotHeight, maxPlotSide, height);
    }
}

ParsedOptions parseRenderOptions (const juce::StringArray& args)
{
    ParsedOptions parsed;
    auto& o = parsed.options;
    juce::StringArray positional;
    bool optionsEnded = false;

    auto fail = [&parsed] (juce::String message) {
        parsed.error = std::move (message);
        return parsed;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name=value" and "--name value" mean the same.
        juce::String inlineValue;
        bool hasInlineValue = false;
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        auto takesValue = [&] (juce::String& value) {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };

        auto isFlag = [&] (const char* name) {
            return arg == name && ! hasInlineValue;
        };

        juce::String value;

        if (arg == "-h" || isFlag ("--help"))
        {
            o.showHelp = true;
        }
        else if (isFlag ("--keep-latency"))
        {
            o.keepLatency = true;
        }
        else if (isFlag ("--no-tail"))
        {
            o.includeTail = false;
        }
        else if (isFlag ("--float"))
        {
            o.floatOutput = true;
        }
        else if (arg == "--preset" || arg == "--amount" || arg == "--preset-file" || arg == "--set"
                 || arg == "--tempo" || arg == "--block-size" || arg == "--plot" || arg == "--plot-size")
        {
            if (! takesValue (value))
                return fail (arg + " needs a value");

            if (arg == "--preset")
            {
                if (value.trim().isEmpty())
                    return fail ("--preset needs a name or a number");
                o.presetName = value.trim();
            }
            else if (arg == "--amount")
            {
                double amount = 0.0;
                if (! parseNumber (value.trimCharactersAtEnd ("%"), amount) || amount < 0.0 || amount > 100.0)
                    return fail ("--amount " + value + " is not a percentage from 0 to 100");
                o.amountPercent = amount;
                o.amountGiven = true;
            }
            else if (arg == "--preset-file")
            {
                o.presetFile = fileFromArgument (value);
            }
            else if (arg == "--set")
            {
                if (! value.containsChar ('='))
                    return fail ("--set " + value + " is not of the form ID=VALUE");
                const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto text = value.fromFirstOccurrenceOf ("=", false, false);
                o.settings.emplace_back (id, text);
            }
            else if (arg == "--tempo")
            {
                double bpm = 0.0;
                if (! parseNumber (value, bpm) || bpm < minTempo || bpm > maxTempo)
                    return fail ("--tempo " + value + " is not a tempo from 1 to 999 bpm");
                o.tempoBpm = bpm;
            }
            else if (arg == "--block-size")
            {
                if (! parseWholeNumber (value, 1, maxBlockSize, o.blockSize))
                    return fail ("--block-size " + value + " is not a whole number from 1 to " + juce::String (maxBlockSize));
            }
            else if (arg == "--plot")
            {
                o.plotFile = fileFromArgument (value);
                if (! o.plotFile.hasFileExtension ("png"))
                    return fail ("--plot writes a PNG picture: give it a .png file name");
            }
            else if (arg == "--plot-size")
            {
                if (! parsePlotSize (value, o.plotWidth, o.plotHeight))
                    return fail ("--plot-size " + value + " is not WIDTHxHEIGHT (at least " + juce::String (minPlotWidth)
                                 + "x" + juce::String (minPlotHeight) + ", at most " + juce::String (maxPlotSide) + " a side)");
            }
        }
        else
        {
            return fail ("unknown option " + arg + " (zelvo-render --help lists them)");
        }
    }

    if (o.showHelp)
        return parsed;

    if (positional.size() != 2)
        return fail (positional.size() < 2 ? "expected INPUT and OUTPUT files" : "too many file arguments: expected INPUT and OUTPUT");
    if (o.amountGiven && o.presetName.isEmpty())
        return fail ("--amount scales a factory preset: give --preset as well");

    o.input = fileFromArgument (positional[0]);
    o.output = fileFromArgument (positional[1]);
    if (! o.output.hasFileExtension ("wav"))
        return fail ("OUTPUT must be a .wav file (zelvo-render writes WAV)");

    return parsed;
}

juce::String renderHelpText()
{
    juce::String text;
    text << "Usage: zelvo-render [options] INPUT OUTPUT\n"
            "\n"
            "Runs INPUT through the Zelvo Grusk 2 Pro processor, block by block as a host does, and\n"
            "writes OUTPUT. INPUT is a WAV or AIFF file with one or two channels (mono feeds both\n"
            "sides) at 22050 to 192000 Hz; FLAC and Ogg Vorbis are not built in. OUTPUT is a stereo\n"
            "WAV file at the input's rate, 24-bit integer unless --float is given. It is written\n"
            "to a temporary file next to it and renamed at the end, so a failed render leaves\n"
            "nothing behind.\n"
            "\n"
            "Options:\n"
            "  --preset NAME|NUMBER   factory preset by number, full name or the name after its\n"
            "                         number (\"4\", \"4 - Zelvo Pro\" and \"zelvo pro\" are the same):\n";
    const auto presets = factoryPresetNames();
    for (int i = 0; i < presets.size(); ++i)
        text << "                           " << i << "  \"" << presets[i] << "\"\n";
    text << "  --amount PERCENT       preset amount, 0 (neutral) to 100 (the preset); default 100\n"
            "  --preset-file FILE     a .zgpreset file saved by the plug-in (the complete state)\n"
            "  --set ID=VALUE         set one parameter (repeatable), in plain units; bools on/off\n"
            "                         or 1/0, choices by label or index: --set key=A\n"
            "                         --set scale=\"Minor (Natural)\" --set cpThr=-20\n"
            "                         Order: the preset file first, then the factory preset (it\n"
            "                         leaves key, scale, gains and the note map alone), then --set.\n"
            "  --tempo BPM            tempo the host play head reports (synced delay); default 120\n"
            "  --block-size N         samples per processing block; default 256 (the plot takes\n"
            "                         one point per block, so smaller blocks draw finer curves)\n"
            "  --keep-latency         keep the processor's latency at the start of OUTPUT; by\n"
            "                         default it is removed, so output sample n belongs to input\n"
            "                         sample n\n"
            "  --no-tail              stop at the end of INPUT; by default the render runs on for\n"
            "                         the processor's tail (4 s) so reverb and delay ring out\n"
            "  --float                write 32-bit float samples instead of 24-bit integers\n"
            "  --plot FILE.png        draw detected and target pitch, the allowed notes, voiced\n"
            "                         stretches and the compressor's gain change over time\n"
            "  --plot-size WxH        picture size in pixels; default 1600x900\n"
            "  -h, --help             this text\n"
            "\n"
            "Exit status: 0 done, 1 the render failed (files, audio), 2 bad command line.\n"
            "\n"
            "Parameters (ID, name, range and unit, default):\n";

    juce::String group;
    for (int row = 0; row < numParams; ++row)
    {
        const juce::String rowGroup (paramTable[(size_t) row].group);
        if (rowGroup != group)
        {
            group = rowGroup;
            text << " " << group << "\n";
        }
        text << describeParameter (row) << "\n";
    }
    return text;
}
