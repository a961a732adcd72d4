/*
 * Turns the argument list into a checked set of options and builds the help text that describes
 * them. Parsing has two stages: a loop takes the arguments in order and stops at the first bad
 * one, then checks that span several options choose between key detection, a batch and a single
 * render. The result carries the options and an error together, so a caller has to look at the
 * error first: after a failure the options may be half filled. Preset names and --set values leave
 * here as text, not yet compared with the preset list or the parameter table.
 */
#include "RenderOptions.h"

#include "KeyFinder.h"
#include "NoteFiles.h"
#include "ParamTable.h"
#include "ParameterValues.h"
#include "ProcessorSetup.h"
#include "Scales.h"
#include "StateReader.h"

#include <cmath>
#include <cstring>

namespace
{
    // Both ends are accepted. The --tempo message spells out 1 and 999 as text, so a new limit has
    // to be changed there too; the block size and plot size messages are built from their
    // constants.
    constexpr double minTempo = 1.0, maxTempo = 999.0;
    constexpr int maxBlockSize = 65536;
    // One maximum serves both sides, so sizes run from 320x240 to 8000x8000.
    constexpr int minPlotWidth = 320, minPlotHeight = 240, maxPlotSide = 8000;

    // The path is made absolute at parse time, so a later change of working directory does not
    // move it: "takes/a.wav" given in /work becomes /work/takes/a.wav. An absolute argument is
    // kept as it is.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // On failure result is left untouched. Both limits are inclusive.
    bool parseWholeNumber (const juce::String& text, int low, int high, int& result)
    {
        double value = 0.0;
        // The range has to be checked before the cast, because converting a double that does not
        // fit an int is undefined. With limits 1 and 256, 2.5 differs from its floor and fails, 0
        // and 300 fail on range, and 256 passes. A NaN would fail as well, being unequal to its
        // own floor.
        if (! parseNumber (text, value) || value != std::floor (value) || value < low || value > high)
            return false;
        result = (int) value;
        return true;
    }

    // The two sides are parsed in turn, so a bad height can leave the new width already stored;
    // the caller has to give up on false, as the --plot-size branch does.
    bool parsePlotSize (const juce::String& text, int& width, int& height)
    {
        // Lower case first, so that "1600X900" splits like "1600x900": x is found at 4, giving
        // "1600" and "900".
        const auto lower = text.trim().toLowerCase();
        const int x = lower.indexOfChar ('x');
        // Index 0 means no width before the x, and -1 means no x at all; both are refused before
        // the substrings are taken.
        return x > 0
            && parseWholeNumber (lower.substring (0, x), minPlotWidth, maxPlotSide, width)
            && parseWholeNumber (lower.substring (x + 1), minPlotHeight, maxPlotSide, height);
    }
}

bool parseKeyScales (const juce::String& list, std::vector<int>& scales, juce::String& error)
{
    // Starting from an empty list makes a repeated --key-scales replace the earlier one instead of
    // adding to it.
    scales.clear();
    // The quote character is passed so that a comma inside a quoted label does not split it. The
    // tokens still carry their quotes, which is why each one is unquoted below.
    for (auto word : juce::StringArray::fromTokens (list, ",", "\""))
    {
        word = word.trim().unquoted().trim();
        // Empty entries are skipped, so "major,,minor" and a trailing comma are accepted.
        if (word.isEmpty())
            continue;
        if (word.equalsIgnoreCase ("all"))
        {
            // Rows for which no key can be found are left out quietly here, while naming such a
            // row directly is an error.
            for (int s = 0; s < numScales; ++s)
                if (isDetectableScale (s))
                    scales.push_back (s);
            continue;
        }
        // The spellings are tried in order: the two short names, then a row number, then the
        // table's labels. Each later step runs only while found is still negative, so the first
        // match stands.
        int found = -1;
        // These short names are tied to rows 1 and 2 of scaleTable; reordering the table means
        // changing them.
        if (word.equalsIgnoreCase ("major"))
            found = 1;
        else if (word.equalsIgnoreCase ("minor"))
            found = 2;
        double number = 0.0;
        // The bounds are tested before the cast, so found is a valid index into scaleTable
        // whenever it is not negative. A fraction such as 1.5 is not a row number and goes on to
        // the label search.
        if (found < 0 && parseNumber (word, number) && number == std::floor (number) && number >= 0 && number < numScales)
            found = (int) number;
        for (int s = 0; s < numScales && found < 0; ++s)
            if (word.equalsIgnoreCase (scaleTable[(size_t) s].label))
                found = s;
        // Two different failures meet here: no row matched, or the row exists but detection does
        // not cover it. The message tells them apart by the sign of found, which also guards the
        // table access.
        if (found < 0 || ! isDetectableScale (found))
        {
            error = "unknown scale '" + word + "' for --detect-key"
                  + (found >= 0 ? juce::String (" (a key cannot be found for \"") + scaleTable[(size_t) found].label + "\")"
                                : juce::String (" (use major, minor, a scale label from --help, or all)"));
            return false;
        }
        // The same row can be named in several ways: "major,1" gives row 1 twice, and the second
        // is dropped. The order of first mention is kept.
        if (std::find (scales.begin(), scales.end(), found) == scales.end())
            scales.push_back (found);
    }
    // Reached with nothing found when the list holds only commas, blanks or empty quotes.
    if (scales.empty())
    {
        error = "--key-scales needs at least one scale";
        return false;
    }
    return true;
}

// Returns an empty string on success and the problem otherwise. format is written in either case,
// so it means something only when the returned text is empty.
juce::String resolveOutputFormat (const RenderOptions& options, const juce::File& output, OutputFormat& format)
{
    // Starting from the options carries the sample depth over; below, at most the container is
    // replaced.
    format = options.format;
    AudioContainer fromName {};
    const bool named = containerForFileName (output, fromName);
    if (options.containerGiven)
    {
        // With --format given, a name without an audio extension is accepted and keeps that
        // container. Only a recognised extension that disagrees is refused, such as out.flac with
        // --format wav.
        if (named && fromName != options.format.container)
            return "output " + output.getFileName() + " does not end in " + containerExtension (options.format.container)
                 + " but --format asks for " + containerName (options.format.container);
    }
    else if (named)
    {
        format.container = fromName;
    }
    else
    {
        return "OUTPUT " + output.getFileName() + " has no audio extension: use .wav, .aiff, .flac or .ogg, or give --format";
    }
    // The combination of container and depth can be judged only now, once the container is
    // settled.
    return checkOutputFormat (format);
}

// Reads from index 0, so the caller has to step past the program name itself. Each argument must
// be null-terminated, since its length is measured with strlen.
juce::StringArray commandLineArguments (int argc, const char* const* argv)
{
    juce::StringArray args;
    // A shell passes whatever bytes it was given: a cut character must not walk the
    // framework's string past its end.
    for (int i = 0; i < argc; ++i)
        args.add (stringFromUntrustedUtf8 (argv[i], std::strlen (argv[i])));
    return args;
}

ParsedOptions parseRenderOptions (const juce::StringArray& args)
{
    ParsedOptions parsed;
    auto& o = parsed.options;
    juce::StringArray positional;
    bool optionsEnded = false;

    // Stores the message and returns a copy of the whole result, so "return fail (...)" ends
    // parsing in one statement. The options read so far go along with the error.
    auto fail = [&parsed] (juce::String message) {
        parsed.error = std::move (message);
        return parsed;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];

        // A lone "-" counts as a file argument, not an option. After "--" everything does, which
        // lets a file name begin with a dash: "-- -take.wav out.wav" gives two files.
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
            // Splitting at the first "=" keeps later ones in the value: "--set=key=A" becomes
            // "--set" with the value "key=A".
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Without an inline value this moves the loop's own index on, so the value is not read
        // again as an argument; call it once per option. The next argument is taken whatever it
        // looks like, so "--amount -5" reaches the range check instead of being read as an option.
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

        // A flag with a value attached does not match, so "--no-tail=yes" falls through to the
        // unknown option error instead of having its value ignored.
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
            // Shares its fields with --bits, so the later of the two on the command line decides
            // the depth.
            o.format.depth = SampleDepth::float32;
            o.depthGiven = true;
        }
        else if (arg == "--preset" || arg == "--amount" || arg == "--preset-file" || arg == "--set"
                 || arg == "--tempo" || arg == "--block-size" || arg == "--plot" || arg == "--plot-size"
                 || arg == "--detect-key" || arg == "--key-scales" || arg == "--notes" || arg == "--report"
                 || arg == "--out-dir" || arg == "--jobs" || arg == "--format" || arg == "--bits"
                 || arg == "--latency")
        {
            // The name list above and the chain below have to stay in step. An option missing from
            // the list is reported as unknown, and one missing from the chain has its value
            // consumed without effect.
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
                // Trailing percent signs are dropped before parsing, so "50%" and "50" both store
                // 50.0.
                if (! parseNumber (value.trimCharactersAtEnd ("%"), amount) || amount < 0.0 || amount > 100.0)
                    return fail ("--amount " + value + " is not a percentage from 0 to 100");
                o.amountPercent = amount;
                o.amountGiven = true;
            }
            else if (arg == "--preset-file")
            {
                o.presetFile = fileFromArgument (value);
            }
            else if (arg == "--latency")
            {
                // The raw pointer belongs to a temporary string that lives until this condition
                // has been evaluated, so it must not be kept beyond the call.
                if (! latencyModeFromName (value.trim().toLowerCase().toRawUTF8(), o.latencyMode))
                    return fail ("--latency " + value + " is not one of studio, live, live-high");
                o.latencyModeGiven = true;
            }
            else if (arg == "--set")
            {
                if (! value.containsChar ('='))
                    return fail ("--set " + value + " is not of the form ID=VALUE");
                // The ID is trimmed but the value is stored as typed. ID comparison is
                // case-sensitive, while "auto" matches in any case.
                const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto text = value.fromFirstOccurrenceOf ("=", false, false);
                // key=auto and scale=auto ask for detection; a later plain value wins.
                const bool isAuto = text.trim().equalsIgnoreCase ("auto");
                // Each new key or scale setting rewrites its flag, so the last one decides:
                // "key=auto" then "key=A" leaves autoKey false and A in settings.
                if (id == "key")
                    o.autoKey = isAuto;
                if (id == "scale")
                    o.autoScale = isAuto;
                // For other IDs "auto" is ordinary text and is stored like any value, to be judged
                // later.
                if (! isAuto || (id != "key" && id != "scale"))
                    o.settings.emplace_back (id, text);
            }
            else if (arg == "--detect-key")
            {
                o.detectKeyOnly = true;
                // The value joins the file arguments, so the count check after the loop also
                // catches an extra file or a second --detect-key.
                positional.add (value);
            }
            else if (arg == "--key-scales")
            {
                juce::String problem;
                if (! parseKeyScales (value, o.keyScales, problem))
                    return fail (problem);
                o.keyScalesGiven = true;
            }
            else if (arg == "--notes")
            {
                const auto file = fileFromArgument (value);
                if (! isNotesFileName (file))
                    return fail ("--notes writes MIDI or CSV: give it a .mid or .csv file name");
                o.notesFiles.push_back (file);
            }
            else if (arg == "--report")
            {
                o.reportFile = fileFromArgument (value);
                if (! o.reportFile.hasFileExtension ("json"))
                    return fail ("--report writes JSON: give it a .json file name");
            }
            else if (arg == "--out-dir")
            {
                o.outDir = fileFromArgument (value);
            }
            else if (arg == "--jobs")
            {
                // Zero is refused here, which keeps jobs == 0 free to mean that the option was not
                // given.
                if (! parseWholeNumber (value, 1, 256, o.jobs))
                    return fail ("--jobs " + value + " is not a whole number from 1 to 256");
            }
            else if (arg == "--format")
            {
                if (! containerForName (value, o.format.container))
                    return fail ("--format " + value + " is not one of wav, aiff, flac, ogg");
                // The container field has a value even without --format, so this flag is what
                // tells a request from the default when the output format is resolved.
                o.containerGiven = true;
            }
            else if (arg == "--bits")
            {
                const auto v = value.trim().toLowerCase();
                if (v == "16")
                    o.format.depth = SampleDepth::int16;
                else if (v == "24")
                    o.format.depth = SampleDepth::int24;
                else if (v == "32")
                    o.format.depth = SampleDepth::int32;
                else if (v == "float" || v == "32f")
                    o.format.depth = SampleDepth::float32;
                else
                    return fail ("--bits " + value + " is not 16, 24, 32 or float");
                o.depthGiven = true;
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

    // Help skips the checks below, so it works without any files. An invalid option anywhere on
    // the line still wins, because the loop has already returned its error.
    if (o.showHelp)
        return parsed;

    if (o.amountGiven && o.presetName.isEmpty())
        return fail ("--amount scales a factory preset: give --preset as well");
    // Filled in after the loop, so that later code finds a list of scales whether or not the
    // option was given.
    if (! o.keyScalesGiven)
        o.keyScales = defaultKeyScales();

    if (o.detectKeyOnly)
    {
        if (positional.size() != 1)
            return fail ("--detect-key takes one INPUT and no OUTPUT");
        // A default-constructed File stands for "not given" in these comparisons and in the batch
        // checks below.
        if (o.outDir != juce::File() || o.plotFile != juce::File() || o.reportFile != juce::File())
            return fail ("--detect-key renders nothing: --out-dir, --plot and --report do not go with it");
        o.input = fileFromArgument (positional[0]);
        return parsed;
    }

    // In a batch every file argument is an input, the last one included; no OUTPUT is split off.
    if (o.outDir != juce::File())
    {
        if (positional.isEmpty())
            return fail ("--out-dir needs at least one INPUT");
        if (o.plotFile != juce::File() || ! o.notesFiles.empty() || o.reportFile != juce::File())
            return fail ("--plot, --notes and --report write one file each: render the take alone for them");
        for (const auto& p : positional)
            o.inputs.add (fileFromArgument (p));
        // The folder has to exist already; it is not created here.
        if (! o.outDir.isDirectory())
            return fail ("--out-dir " + o.outDir.getFullPathName() + " is not a folder");
        // No single output name exists to take a container from, so the format is checked as the
        // options left it, before any file is rendered.
        if (auto problem = checkOutputFormat (o.format); problem.isNotEmpty())
            return fail (problem);
        return parsed;
    }

    // Detection and batch have both returned by now, so what remains is a single render.
    if (o.jobs > 0)
        return fail ("--jobs goes with --out-dir");
    if (positional.size() != 2)
        return fail (positional.size() < 2 ? "expected INPUT and OUTPUT files" : "too many file arguments: expected INPUT and OUTPUT");

    o.input = fileFromArgument (positional[0]);
    o.output = fileFromArgument (positional[1]);
    // Resolved into a separate variable so that o.format changes only on success.
    OutputFormat format;
    if (auto problem = resolveOutputFormat (o, o.output, format); problem.isNotEmpty())
        return fail (problem);
    o.format = format;

    return parsed;
}

juce::String renderHelpText()
{
    juce::String text;
    // Defaults and limits in this text are typed by hand, such as 256 samples and 1600x900.
    // Changing a default in RenderOptions or a limit above means changing it here as well.
    text << "Usage: zelvo-render [options] INPUT OUTPUT\n"
            "   or: zelvo-render [options] --out-dir DIR INPUT...\n"
            "   or: zelvo-render [options] --detect-key INPUT\n"
            "\n"
            "Runs INPUT through the Zelvo Grusk 2 Pro processor, block by block as a host does, and\n"
            "writes OUTPUT. INPUT is a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file with one or two\n"
            "channels (mono feeds both sides) at 22050 to 192000 Hz, read through libsndfile.\n"
            "OUTPUT is a stereo file at the input's rate in the format its extension names (.wav,\n"
            ".aiff/.aif, .flac, .ogg), 24-bit unless --bits says otherwise. It is written to a\n"
            "temporary file next to it and renamed at the end, so a failed or interrupted render\n"
            "(Ctrl+C, SIGTERM, SIGHUP) leaves nothing behind and the old OUTPUT as it was. OUTPUT is a\n"
            "new name or a file to replace, never a device, FIFO or socket; a symbolic link is\n"
            "replaced by the rendered file, and what it pointed to is left alone. INPUT and the\n"
            "--preset-file are never written to. The summary line gives the output's integrated\n"
            "loudness and true peak.\n"
            "\n"
            "Examples:\n"
            "  zelvo-render --detect-key take1.wav\n"
            "  zelvo-render --preset 4 --set key=auto --set scale=auto --notes take1.mid \\\n"
            "               --report take1.json take1.wav take1-tuned.flac\n"
            "  zelvo-render --preset 4 --set key=A --set scale=minor --out-dir tuned/ takes/*.wav\n"
            "\n"
            "Options:\n"
            "  --preset NAME|NUMBER   factory preset by number, full name or the name after its\n"
            "                         number (\"4\", \"4 - Zelvo Pro\" and \"zelvo pro\" are the same):\n";
    const auto presets = factoryPresetNames();
    // The number shown is the position in the list, counted from 0.
    for (int i = 0; i < presets.size(); ++i)
        text << "                           " << i << "  \"" << presets[i] << "\"\n";
    text << "  --amount PERCENT       preset amount, 0 (neutral) to 100 (the preset); default 100\n"
            "  --preset-file FILE     a .zgpreset file saved by the plug-in (the complete state)\n"
            "  --set ID=VALUE         set one parameter (repeatable), in plain units; bools on/off\n"
            "                         or 1/0, choices by label or index: --set key=A\n"
            "                         --set scale=\"Minor (Natural)\" --set cpThr=-20\n"
            "                         Order: the preset file first, then the factory preset (it\n"
            "                         leaves key, scale, gains and the note map alone), then --set.\n"
            "                         key=auto and scale=auto detect them from INPUT first (with a\n"
            "                         scale given, key=auto finds the key for that scale)\n"
            "  --latency MODE         how the pitch corrector runs: studio (the default; about\n"
            "                         43 ms), live (under 10 ms, voices from 80 Hz) or live-high\n"
            "                         (under 6 ms, voices from about 170 Hz). A setting of the\n"
            "                         instance, which a preset file never changes\n"
            "  --detect-key INPUT     print the most likely key and scale of a vocal with its\n"
            "                         confidence and the two runners-up, and render nothing. The\n"
            "                         corrector's own detector is run over the file; each sung\n"
            "                         note adds its voiced time to its pitch class, and the\n"
            "                         profile is correlated with Temperley's major and minor key\n"
            "                         profiles (other scales: profiles built from their notes).\n"
            "                         Close calls read \"A minor or C major, 0.51\"\n"
            "  --key-scales LIST      scales --detect-key and key=auto consider, comma-separated:\n"
            "                         major, minor, scale labels or numbers, or all; default\n"
            "                         major,minor\n"
            "  --notes FILE.mid|.csv  write the sung notes of INPUT (repeatable): a format-0 MIDI\n"
            "                         file at --tempo, or CSV with start and end in seconds, note,\n"
            "                         velocity and the deviation in cents (mean, spread) before\n"
            "                         and after correction. A note starts where voicing starts or\n"
            "                         the pitch settles on a new semitone for 60 ms; vibrato does\n"
            "                         not split it\n"
            "  --report FILE.json     write loudness after EBU R 128 (integrated LUFS, range LU,\n"
            "                         true peak dBTP) of input and output, voiced share, mean\n"
            "                         distance to the nearest allowed note before and after, the\n"
            "                         compressor's gain change (mean, max) and the detected key\n"
            "  --out-dir DIR          batch: render every INPUT with the same settings into DIR,\n"
            "                         named after the input (its format when writable, else WAV,\n"
            "                         or --format); continues past failures, prints a table, exits\n"
            "                         1 if any file failed, never overwrites an input\n"
            "  --jobs N               batch workers, each with its own processor; default: cores\n"
            "  --format NAME          output format: wav, aiff, flac or ogg (Ogg Vorbis)\n"
            "  --bits 16|24|32|float  output sample format; default 24 (FLAC: 16 or 24; Ogg\n"
            "                         ignores it)\n"
            "  --tempo BPM            tempo the host play head reports (synced delay); default 120\n"
            "  --block-size N         samples per processing block; default 256 (the plot takes\n"
            "                         one point per block, so smaller blocks draw finer curves)\n"
            "  --keep-latency         keep the processor's latency at the start of OUTPUT; by\n"
            "                         default it is removed, so output sample n belongs to input\n"
            "                         sample n\n"
            "  --no-tail              stop at the end of INPUT; by default the render runs on for\n"
            "                         the processor's tail (4 s) so reverb and delay ring out\n"
            "  --float                the same as --bits float\n"
            "  --plot FILE.png        draw detected and target pitch, the allowed notes, voiced\n"
            "                         stretches and the compressor's gain change over time\n"
            "  --plot-size WxH        picture size in pixels; default 1600x900\n"
            "  -h, --help             this text\n"
            "\n"
            "Exit status: 0 done, 1 the render failed (files, audio, no voiced pitch for a key; in a\n"
            "batch: any file failed), 2 bad command line.\n"
            "\n"
            "Parameters (ID, name, range and unit, default):\n";

    // A heading is printed whenever the group differs from the row before, so rows of one group
    // have to be adjacent in paramTable: groups A, A, B give two headings, while A, B, A would
    // print A twice.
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
