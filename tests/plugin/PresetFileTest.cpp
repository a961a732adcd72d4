/*
 * Saves and loads preset files on disk and checks the bytes written, the values read back and what
 * remains after a failure. Each case works in its own temporary folder and gets its input from
 * savePresetFile, from raw bytes, or from the XML of a fresh processor with some attributes
 * altered. Processors are often randomised before a load, so that values left untouched can be
 * told from defaults. Refused loads are judged by a snapshot taken before them, refused saves by
 * the folder's listing. The Linux case also changes a limit and a signal handler of the whole
 * process and puts both back before it checks anything.
 */
#include "ProcessorValues.h"
#include "ZelvoGruskProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#if JUCE_LINUX
#include <sys/resource.h>
#endif

using namespace processorvalues;

namespace
{
    // What a parameter holds after being given a plain value: the framework snaps it
    // to the row's step.
    float onParameterGrid (ZelvoGruskProcessor& processor, int row, float plain)
    {
        // Uses the parameter's range alone and leaves the processor's values as they are. Sending
        // the expected value through the same conversions gives it the same rounding, so that
        // callers can compare floats exactly.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[row]);
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (plain));
    }

    // Passes the length along, so zero bytes inside the text reach the file too.
    bool writeBytes (const juce::File& file, const std::string& bytes)
    {
        return file.replaceWithData (bytes.data(), bytes.size());
    }

    // Goes through UTF-8 text, which suits the saved presets but not arbitrary binary data. A file
    // that cannot be read comes back as an empty string.
    std::string readBytes (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data.toString().toStdString();
    }

    // Text after the last line end becomes a piece of its own, even when it is empty: "a\r\nb\r\n"
    // gives "a", "b" and "". A lone \n or \r does not split.
    std::vector<std::string> splitCrLfLines (const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t pos; (pos = text.find ("\r\n", start)) != std::string::npos; start = pos + 2)
            lines.push_back (text.substr (start, pos - start));
        lines.push_back (text.substr (start));
        return lines;
    }

    class PresetFile : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A random name: ctest runs the cases in parallel processes.
            folder = juce::File::createTempFile ("-zg-preset-test");
            // createTempFile only picks an unused name, so the folder itself is made here. Each
            // case builds its paths on it, which is why a failure has to be fatal.
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override
        {
            // Write permission comes back first, through all subfolders, because the failed-write
            // case leaves a read-only folder behind. This runs even when a case has stopped at an
            // ASSERT.
            folder.setReadOnly (false, true);
            folder.deleteRecursively();
        }

        // Hidden files included: that is where an unfinished save would be.
        juce::StringArray fileNamesIn (const juce::File& dir) const
        {
            juce::StringArray names;
            for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (f.getFileName());
            // The order in which a directory is listed is not fixed, so the names are sorted to
            // make two listings comparable.
            names.sort (false);
            return names;
        }

        // A fresh state's XML with one parameter's value text replaced.
        juce::File fileWithValue (const char* id, const juce::String& valueText)
        {
            // The other parameters keep a fresh processor's values. Writing through the XML class
            // escapes the text where needed, so the file stays well formed whatever valueText
            // holds. The file is named after the id, so a second call with the same id replaces
            // the first file.
            ZelvoGruskProcessor source;
            auto xml = source.createPresetXml();
            for (auto* child : xml->getChildIterator())
                if (child->getStringAttribute ("id") == id)
                    child->setAttribute ("value", valueText);

            auto file = folder.getChildFile (juce::String ("value-") + id + ".zgpreset");
            xml->writeTo (file);
            return file;
        }

        juce::File folder;
    };
}

TEST_F (PresetFile, SaveChoiceTakesThePresetExtension)
{
    const std::vector<std::pair<const char*, const char*>> cases {
        { "vocal", "vocal.zgpreset" },
        { "vocal.txt", "vocal.zgpreset" },
        { "vocal.xml", "vocal.zgpreset" },
        { "vocal.zgpreset", "vocal.zgpreset" },
        { "take.two.txt", "take.two.zgpreset" },
    };

    for (const auto& [chosen, written] : cases)
    {
        SCOPED_TRACE (chosen);
        // Only the last extension is exchanged, so take.two.txt keeps its inner dot, and a name
        // without one gets the extension added. This works on the name alone; nothing is written
        // here.
        const auto target = ZelvoGruskProcessor::withPresetExtension (folder.getChildFile (chosen));
        EXPECT_EQ (target.getFileName(), written);
        EXPECT_EQ (target.getParentDirectory(), folder);
    }
}

TEST_F (PresetFile, SavingVocalOrVocalTxtWritesOnlyVocalZgpreset)
{
    for (const char* chosen : { "vocal", "vocal.txt" })
    {
        SCOPED_TRACE (chosen);
        // Each choice gets its own folder, so that the listing below can hold nothing but what
        // this one save left.
        const auto dir = folder.getChildFile (juce::String ("save-") + chosen);
        ASSERT_TRUE (dir.createDirectory());

        ZelvoGruskProcessor processor;
        EXPECT_TRUE (processor.savePresetFile (ZelvoGruskProcessor::withPresetExtension (dir.getChildFile (chosen))));
        // Comparing the whole listing shows three things at once: the preset is there, no file has
        // the name as typed, and no temporary file remains.
        EXPECT_EQ (fileNamesIn (dir), juce::StringArray ("vocal.zgpreset"));
    }
}

TEST_F (PresetFile, IsIndentedUtf8XmlWithCrLfLineEnds)
{
    ZelvoGruskProcessor processor;
    const auto file = folder.getChildFile ("format.zgpreset");
    ASSERT_TRUE (processor.savePresetFile (file));

    const auto text = readBytes (file);
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A line feed counts as bare when no carriage return stands before it, a carriage return
        // when no line feed follows. The tests for the first and last byte come first so that no
        // index leaves the text.
        const bool bareLf = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        const bool bareCr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        ASSERT_FALSE (bareLf || bareCr) << "at byte " << i;
    }

    const auto lines = splitCrLfLines (text);
    // The five extra pieces are the XML declaration, the blank line, the opening and the closing
    // root tag, and the empty piece after the final line end. With 99 parameters that makes 104.
    ASSERT_EQ (lines.size(), (size_t) numParams + 5);
    EXPECT_EQ (lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[2], "<STATE version=\"1\" presetIndex=\"0\" presetAmount=\"1.0\">");
    for (int i = 0; i < numParams; ++i)
    {
        const auto& line = lines[(size_t) (3 + i)];
        // rfind with position 0 can match only at the start of the line, which makes it a test for
        // the prefix.
        EXPECT_EQ (line.rfind ("  <PARAM id=\"", 0), 0u) << line;
        EXPECT_EQ (line.substr (line.size() - 2), "/>") << line;
    }
    EXPECT_EQ (lines[(size_t) numParams + 3], "</STATE>");
    EXPECT_EQ (lines.back(), "");
}

TEST_F (PresetFile, SavesOnlyWhatAStateHoldsWhateverTheLoadedFileCarried)
{
    // Attributes and elements the state does not know, nested and repeated ones among
    // them: the save holds the root's three attributes and one PARAM per parameter.
    const std::string x20 (20, 'x');
    std::string extra, children;
    // Builds a1 to a5, each holding twenty letters, for the root element; none of these names
    // belongs to a state.
    for (int i = 1; i <= 5; ++i)
        extra += " a" + std::to_string (i) + "=\"" + x20 + "\"";
    // cpThr comes up 300 times with the same value, so it does not matter here which of the
    // repeats counts.
    for (int i = 0; i < 300; ++i)
        children += "<x><y/></x><PARAM id=\"cpThr\" value=\"-12\"/>";

    const auto source = folder.getChildFile ("long.zgpreset");
    ASSERT_TRUE (writeBytes (source, "<STATE presetIndex=\"2\" presetAmount=\"0.5\"" + extra + ">" + children + "</STATE>"));

    ZelvoGruskProcessor processor;
    ASSERT_TRUE (processor.loadPresetFile (source));
    const auto file = folder.getChildFile ("saved.zgpreset");
    ASSERT_TRUE (processor.savePresetFile (file));

    const auto lines = splitCrLfLines (readBytes (file));
    // The same count as for a fresh processor: the 300 repeats have become one element, and the
    // parameters that the source did not mention have got theirs.
    ASSERT_EQ (lines.size(), (size_t) numParams + 5);
    EXPECT_EQ (lines[2], "<STATE version=\"1\" presetIndex=\"2\" presetAmount=\"0.5\">");
    // The element taken from the loaded file stands first, ahead of the table's first row, and its
    // -12 is written back as -12.0.
    EXPECT_EQ (lines[3], "  <PARAM id=\"cpThr\" value=\"-12.0\"/>");

    ZelvoGruskProcessor restored;
    ASSERT_TRUE (restored.loadPresetFile (file));
    EXPECT_EQ (plainValues (restored), plainValues (processor));
    EXPECT_EQ (restored.getParameterPlain (Param::cpThr), -12.0f);
}

TEST_F (PresetFile, RoundTripReproducesEveryParameterIncludingTheGlobalOnes)
{
    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor source;
    // The preset comes first because it sets values as well as the selection. Randomising
    // afterwards leaves index 5 and amount 0.6 with values that do not belong to them, so a load
    // that rebuilt the values from the preset would be caught.
    source.applyFactoryPreset (5, 0.6f);
    randomiseEveryParameter (source, random);
    const auto file = folder.getChildFile ("roundtrip.zgpreset");
    ASSERT_TRUE (source.savePresetFile (file));

    ZelvoGruskProcessor restored;
    ASSERT_TRUE (restored.loadPresetFile (file));
    EXPECT_EQ (plainValues (restored), plainValues (source));
    EXPECT_EQ (restored.getPresetIndex(), 5);
    // Exact on purpose: 0.6f has to survive being written as decimal text and parsed again.
    EXPECT_EQ (restored.getPresetAmount(), 0.6f);
}

TEST_F (PresetFile, SavingOverAnOlderFileReplacesItWhole)
{
    const auto file = folder.getChildFile ("old.zgpreset");
    // The old content is much longer than a preset, so a save that wrote over its beginning
    // without shortening it would leave # characters at the end.
    ASSERT_TRUE (writeBytes (file, std::string (100000, '#')));

    ZelvoGruskProcessor processor;
    ASSERT_TRUE (processor.savePresetFile (file));
    const auto second = folder.getChildFile ("new.zgpreset");
    ASSERT_TRUE (processor.savePresetFile (second));

    // The second save goes to a new name and shows what a file without a past looks like.
    EXPECT_EQ (readBytes (file), readBytes (second));
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "new.zgpreset", "old.zgpreset" }));
}

TEST_F (PresetFile, FilesThatAreNotReadableStatesReturnFalseAndChangeNothing)
{
    // The DOCTYPE case names this file, which lies in the same folder as the preset, where a
    // relative name would find it. -40 is a value that cpThr accepts, so it could take effect if
    // the file were read in.
    const auto secret = folder.getChildFile ("secret.txt");
    ASSERT_TRUE (writeBytes (secret, "-40"));

    // 100000 tags of 7 characters make 700000 bytes, less than the 1048576 spaces of the last
    // case, so this one is about depth and not about length. None of the elements is closed.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<STATE>";
    // This state would load on its own. In the last case the padding after it is thus the one
    // reason to refuse the file.
    const std::string valid = "<STATE><PARAM id=\"cpThr\" value=\"-40\"/></STATE>";

    // The two cases with zero bytes give their length, because a string built from a plain literal
    // ends at the first zero.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "empty", "" },
        { "plain text", "a vocal chain" },
        { "binary", std::string ("\x00\xff\x13\x37VC2!\x00\x01", 10) },
        { "unfinished element", "<STATE presetIndex=\"3\"" },
        { "header only", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" },
        { "UTF-16 text", std::string ("\xff\xfe<\0S\0T\0A\0T\0E\0/\0>\0", 18) },
        { "DOCTYPE naming an outside file",
          "<!DOCTYPE STATE SYSTEM \"secret.txt\"><STATE><PARAM id=\"cpThr\" value=\"&xxe;\"/></STATE>" },
        { "markup inside an entity reference", "<STATE>&<PARAM id=\"cpThr\" value=\"-40\"/>;</STATE>" },
        { "processing instruction before text", "<?xml version=\"1.0\"?><STATE><?pi?>text</STATE>" },
        { "nesting a hundred thousand levels deep", deep },
        { "over a megabyte", valid + std::string (1 << 20, ' ') },
    };

    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor processor;
    // A preset other than the fresh state's, at a partial amount, and random values on top: a load
    // that reset the selection or the parameters before it failed would show in the snapshot.
    processor.applyFactoryPreset (2, 0.4f);
    randomiseEveryParameter (processor, random);
    const auto before = snapshotOf (processor);

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile ("broken.zgpreset");
        ASSERT_TRUE (writeBytes (file, bytes));
        EXPECT_FALSE (processor.loadPresetFile (file));
        // The same processor goes through all cases, so the snapshot also has to hold across the
        // whole series of refused files.
        EXPECT_TRUE (snapshotOf (processor) == before);
    }

    // Besides bad content there are two bad paths: a file that does not exist and a folder in
    // place of a file.
    EXPECT_FALSE (processor.loadPresetFile (folder.getChildFile ("missing.zgpreset")));
    EXPECT_FALSE (processor.loadPresetFile (folder));
    EXPECT_TRUE (snapshotOf (processor) == before);
}

TEST_F (PresetFile, XmlWithAnotherRootLoadsAsTrueAndChangesNothing)
{
    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor processor;
    randomiseEveryParameter (processor, random);
    const auto before = snapshotOf (processor);

    const auto file = folder.getChildFile ("other.zgpreset");
    ASSERT_TRUE (writeBytes (file, "<PRESET><PARAM id=\"cpThr\" value=\"-40\"/></PRESET>"));
    // True says that the file could be read as XML, not that anything was taken from it. The PARAM
    // inside has a known id and an acceptable value, so the root's name is what decides.
    EXPECT_TRUE (processor.loadPresetFile (file));
    EXPECT_TRUE (snapshotOf (processor) == before);
}

TEST_F (PresetFile, AByteOrderMarkIsAccepted)
{
    const auto file = folder.getChildFile ("bom.zgpreset");
    // The first three bytes are the UTF-8 byte order mark. The hex escape ends at the < because
    // that is not a hex digit.
    ASSERT_TRUE (writeBytes (file, "\xef\xbb\xbf<STATE><PARAM id=\"cpThr\" value=\"-40\"/></STATE>"));

    ZelvoGruskProcessor processor;
    EXPECT_TRUE (processor.loadPresetFile (file));
    EXPECT_EQ (processor.getParameterPlain (Param::cpThr), -40.0f);
}

TEST_F (PresetFile, ValuesFromTheFileReachTheirParameterFiniteAndInRange)
{
    // A value that is not a decimal number gives the default; a number is limited to
    // the range; switches and choices take the nearest whole index.
    enum class Expect
    {
        defaultValue,
        minimum,
        maximum,
        given
    };
    struct Case
    {
        // The field given counts only together with Expect::given; the other three expectations
        // take their number from the parameter's table row.
        int row;
        const char* text;
        Expect expect;
        float given = 0.0f;
    };
    // Text such as 12abc, 1,5 or 1e is refused as a whole and not read up to the first bad
    // character. Numbers too large for a float still count as numbers and end at the range's
    // limit, even when the exponent itself would overflow an int; 1e-999 underflows to zero. For a
    // switch, 0.5 rounds up to on.
    const std::vector<Case> cases {
        { Param::dlFb, "nan", Expect::defaultValue },
        { Param::dlFb, "NaN", Expect::defaultValue },
        { Param::dlFb, "inf", Expect::defaultValue },
        { Param::dlFb, "-inf", Expect::defaultValue },
        { Param::dlFb, "", Expect::defaultValue },
        { Param::dlFb, "   ", Expect::defaultValue },
        { Param::dlFb, "12abc", Expect::defaultValue },
        { Param::dlFb, "0x10", Expect::defaultValue },
        { Param::dlFb, "1,5", Expect::defaultValue },
        { Param::dlFb, "1e", Expect::defaultValue },
        { Param::dlFb, "1e30", Expect::maximum },
        { Param::dlFb, "-1e30", Expect::minimum },
        { Param::dlFb, "1e999", Expect::maximum },
        { Param::dlFb, "-1e999", Expect::minimum },
        { Param::dlFb, "1e-999", Expect::minimum },
        { Param::dlFb, "1e99999999999999999999", Expect::maximum },
        { Param::dlFb, "0.000000001e99999999999999999999", Expect::maximum },
        { Param::dlFb, "123456789012345678901234567890", Expect::maximum },
        { Param::dlFb, " 42.0 ", Expect::given, 42.0f },
        { Param::dlFb, "+42", Expect::given, 42.0f },
        { Param::dlFb, "4.2e1", Expect::given, 42.0f },
        { Param::inGain, "nan", Expect::defaultValue },
        { Param::inGain, "-1e30", Expect::minimum },
        { Param::dlTone, "1e30", Expect::maximum },
        { Param::dlTone, "-5", Expect::minimum },
        { Param::limOn, "0.4", Expect::given, 0.0f },
        { Param::limOn, "0.5", Expect::given, 1.0f },
        { Param::limOn, "7", Expect::given, 1.0f },
        { Param::limOn, "-3", Expect::given, 0.0f },
        { Param::limOn, "nan", Expect::defaultValue },
        { Param::key, "7.6", Expect::given, 8.0f },
        { Param::key, "99", Expect::maximum },
        { Param::key, "-2", Expect::minimum },
        { Param::key, "inf", Expect::defaultValue },
        { Param::dblMode, "1e30", Expect::maximum },
        { Param::dlDiv, "", Expect::defaultValue },
    };

    // Loads nothing; it only lends its parameter ranges for working out the expected values.
    ZelvoGruskProcessor reference;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << paramTable[(size_t) c.row].id << " = \"" << c.text << "\"");
        const auto& param = paramTable[(size_t) c.row];
        const auto file = fileWithValue (param.id, c.text);

        juce::Random random (testsignals::testSeed());
        ZelvoGruskProcessor processor;
        // Random values beforehand make sure that an expected default comes from the load and is
        // not simply what a fresh processor holds.
        randomiseEveryParameter (processor, random);
        ASSERT_TRUE (processor.loadPresetFile (file));

        const float plain = c.expect == Expect::defaultValue ? param.defaultValue
                          : c.expect == Expect::minimum      ? param.minValue
                          : c.expect == Expect::maximum      ? param.maxValue
                                                             : c.given;
        // The expected plain value is put on the grid as well, since a default such as -0.3 may
        // change in its last bits when the framework snaps it.
        EXPECT_EQ (processor.getParameterPlain (c.row), onParameterGrid (reference, c.row, plain));

        // Looks at the whole table and not just at the changed row, so one bad value in the file
        // must not push another parameter out of its range.
        for (int row = 0; row < numParams; ++row)
        {
            const float value = processor.getParameterPlain (row);
            EXPECT_TRUE (std::isfinite (value) && value >= paramTable[(size_t) row].minValue
                         && value <= paramTable[(size_t) row].maxValue)
                << paramTable[(size_t) row].id << " = " << value;
        }
    }
}

TEST_F (PresetFile, BinaryAttributesAreIgnoredWhateverSizeTheyClaim)
{
    // The framework reads an attribute named "base64:..." as binary data of the size its
    // value starts with; "-18.0" claims 2^64 - 18 bytes. Such attributes are not ours:
    // the parameter they sit on is read as if they were absent.
    ZelvoGruskProcessor source;
    auto xml = source.createPresetXml();
    for (auto* child : xml->getChildIterator())
    {
        // Without its value attribute this element has nothing left but the binary one, so the
        // parameter has to end at its default.
        if (child->getStringAttribute ("id") == "b1f")
        {
            child->removeAttribute ("value");
            child->setAttribute ("base64:value", "-18.0");
        }
        // Here a proper value stands beside the binary attribute, and it still has to be read:
        // ignoring one attribute must not cost the whole element.
        if (child->getStringAttribute ("id") == "dlFb")
        {
            child->setAttribute ("value", "42.0");
            child->setAttribute ("base64:huge", "9223372036854775807.AAAA");
        }
    }
    const auto file = folder.getChildFile ("binary.zgpreset");
    xml->writeTo (file);

    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor processor;
    randomiseEveryParameter (processor, random);
    ASSERT_TRUE (processor.loadPresetFile (file));
    EXPECT_EQ (processor.getParameterPlain (Param::b1f), paramTable[Param::b1f].defaultValue);
    EXPECT_EQ (processor.getParameterPlain (Param::dlFb), 42.0f);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    EXPECT_FALSE (blob.toString().contains ("base64:"));
}

TEST_F (PresetFile, PresetSelectionFromTheFileIsKeptOnlyWhenItNamesAPreset)
{
    struct Case
    {
        const char* index;
        const char* amount;
        int expectedIndex;
        float expectedAmount;
    };
    // An index has to be a whole number from -1 to 5. Others become 0 and are not moved to the
    // nearest end, so 6 gives 0 and not 5, while 3.0 counts as 3. The amount is limited to 0 to 1,
    // and text that is not a number gives 1. The two are judged apart from each other.
    const std::vector<Case> cases {
        { "5", "0.25", 5, 0.25f },
        { "-1", "0", -1, 0.0f },
        { "6", "2", 0, 1.0f },
        { "-2", "-1", 0, 0.0f },
        { "2.5", "nan", 0, 1.0f },
        { "nan", "inf", 0, 1.0f },
        { "3.0", "1e999", 3, 1.0f },
        { "", "", 0, 1.0f },
        { "99999999999999999999", "-1e999", 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "presetIndex \"" << c.index << "\", presetAmount \"" << c.amount << "\"");
        const auto file = folder.getChildFile ("selection.zgpreset");
        ASSERT_TRUE (writeBytes (file, std::string ("<STATE presetIndex=\"") + c.index + "\" presetAmount=\"" + c.amount + "\"/>"));

        ZelvoGruskProcessor processor;
        // Index 4 and amount 0.8 appear in none of the expected results, so a load that left the
        // old selection in place would fail each case.
        processor.applyFactoryPreset (4, 0.8f);
        ASSERT_TRUE (processor.loadPresetFile (file));
        EXPECT_EQ (processor.getPresetIndex(), c.expectedIndex);
        EXPECT_EQ (processor.getPresetAmount(), c.expectedAmount);
    }
}

TEST_F (PresetFile, FailedWriteReturnsFalseAndLeavesNoFile)
{
    const auto plainFile = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (writeBytes (plainFile, "x"));
    // A folder that already has the preset's name: the save can neither write into it nor replace
    // it.
    const auto existingFolder = folder.getChildFile ("taken.zgpreset");
    ASSERT_TRUE (existingFolder.createDirectory());
    const auto readOnly = folder.getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_TRUE (readOnly.setReadOnly (true));

    struct Case
    {
        const char* name;
        juce::File target;
        // Kept apart from the target because the check looks at the surroundings too: the parent's
        // listing must be the same before and after.
        juce::File parent;
    };
    const std::vector<Case> cases {
        { "missing folder", folder.getChildFile ("missing/vocal.zgpreset"), folder.getChildFile ("missing") },
        { "parent is a file", plainFile.getChildFile ("vocal.zgpreset"), plainFile },
        { "target is a folder", existingFolder, folder },
        { "read-only folder", readOnly.getChildFile ("vocal.zgpreset"), readOnly },
    };

    ZelvoGruskProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Permission bits do not bind a privileged user; that row proves nothing then.
        if (c.parent == readOnly)
        {
            const auto probe = readOnly.getChildFile ("probe");
            if (probe.create().wasOk())
            {
                // The probe goes away again at once, and only this row is passed over; the
                // remaining cases still run.
                probe.deleteFile();
                continue;
            }
        }

        // Only a real folder can be listed. For the missing parent and the parent that is a file
        // the list stays empty and is not used later.
        const auto namesBefore = c.parent.isDirectory() ? fileNamesIn (c.parent) : juce::StringArray();
        EXPECT_FALSE (processor.savePresetFile (c.target));

        if (c.target == existingFolder)
        {
            EXPECT_TRUE (existingFolder.isDirectory());
        }
        else
        {
            EXPECT_FALSE (c.target.exists());
        }

        if (c.parent.isDirectory())
        {
            EXPECT_EQ (fileNamesIn (c.parent), namesBefore);
        }
        else
        {
            // A parent that was a file is still a file, and a missing one is still missing: saving
            // does not create folders on the way.
            EXPECT_TRUE (c.parent.existsAsFile() || ! c.parent.exists());
        }
    }
}

#if JUCE_LINUX
// The file-size limit stands in for a full disk: the kernel cuts the write short,
// which the framework's stream does not report as a failure.
TEST_F (PresetFile, AWriteCutShortFailsWithItsReasonAndKeepsTheOldFile)
{
    // A complete older preset lies at the target first, so the failed save has something it could
    // damage.
    const auto file = folder.getChildFile ("vocal.zgpreset");
    ZelvoGruskProcessor older;
    older.applyFactoryPreset (3, 0.5f);
    ASSERT_TRUE (older.savePresetFile (file));
    const auto before = readBytes (file);
    const auto namesBefore = fileNamesIn (folder);

    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor processor;
    // The new values differ from the older ones, so a save that went through would change the
    // file's bytes and be noticed below.
    randomiseEveryParameter (processor, random);

    rlimit original {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &original), 0);
    rlimit small = original;
    // Every preset is longer than this: 99 PARAM lines of at least 33 bytes each make 3267. Only
    // the soft limit goes down, so the process may raise it again without special rights.
    small.rlim_cur = 2048;
    // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit returns
    // an error instead, so this has to be in place before the limit is lowered.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    // No check stands between lowering and restoring the limit, as it holds for every file the
    // process writes, and a fatal check would leave the test with the limit still low.
    const auto result = processor.writePresetFile (file);
    const bool saved = processor.savePresetFile (file);
    // The limit goes back up before the signal handler returns, so there is no moment when a long
    // write could end the process.
    setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    // writePresetFile gives the reason as a Result, while savePresetFile reports only success or
    // failure. Reaching the size limit is expected to give the same message as a full disk.
    EXPECT_EQ (result.getErrorMessage(), "the disk is full");
    EXPECT_FALSE (saved);
    EXPECT_EQ (readBytes (file), before);
    // The unfinished data must not stay behind under another name either.
    EXPECT_EQ (fileNamesIn (folder), namesBefore);
}
#endif
