/*
 * Checks that a processor's saved state survives a round trip and that damaged, foreign, older and
 * newer input loads in a defined way. The tests go through getStateInformation and
 * setStateInformation by way of saveState and loadState, with blobs that a processor wrote, that
 * blobAround built from text, or that lie on disk as fixtures. Expected values come from the
 * parameter table, from a second processor nobody touched, or from the .values file beside a
 * fixture. Many targets are filled with random values before a load, so a parameter the load
 * skipped shows up instead of passing because it already held its default. Each test builds its
 * own processors, so none relies on another having run.
 */
#include "ProcessorValues.h"
#include "ZelvoGruskProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace processorvalues;

namespace
{
    juce::MemoryBlock saveState (ZelvoGruskProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    // The size is narrowed to int because setStateInformation takes one, so a blob has to stay
    // below 2 GB.
    void loadState (ZelvoGruskProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // Reads bytes 4 to 7, right behind the magic, so the blob must hold at least eight bytes. The
    // count covers the text alone, without the header or the closing zero byte.
    juce::uint32 lengthField (const juce::MemoryBlock& blob)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4);
    }

    // Overwrites the field in place and leaves the data and its size alone, which lets a test make
    // the two disagree. Shifting writes the low byte first on any machine: 300 (0x12c) becomes 2c
    // 01 00 00.
    void setLengthField (juce::MemoryBlock& blob, juce::uint32 length)
    {
        auto* bytes = static_cast<unsigned char*> (blob.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (unsigned char) (length >> (8 * i));
    }

    // The host wrapper around any text: magic, length, the text and a zero byte.
    juce::MemoryBlock blobAround (const std::string& text)
    {
        juce::MemoryBlock blob;
        blob.append ("VC2!", 4);
        // Reserves the four length bytes; setLengthField fills them in once the text is appended.
        blob.append ("\0\0\0\0", 4);
        blob.append (text.data(), text.size());
        // Copies the terminator of the empty literal, which is the zero byte that ends the blob.
        // It is not counted in the length: a text of 8 characters gives a blob of 17 bytes with a
        // length field of 8.
        blob.append ("", 1);
        setLengthField (blob, (juce::uint32) text.size());
        return blob;
    }

    // Takes as many bytes as the length field says, starting behind the eight-byte header. The
    // field must therefore not claim more than the blob holds, so use it on blobs whose field is
    // intact and not on ones a test has damaged.
    std::string blobText (const juce::MemoryBlock& blob)
    {
        return std::string (static_cast<const char*> (blob.getData()) + 8, lengthField (blob));
    }

}

TEST (HostState, FreshInstanceSavesPresetZeroAtFullAmountAndEveryParameterAtItsDefault)
{
    ZelvoGruskProcessor fresh;
    const auto xml = juce::parseXML (juce::String (blobText (saveState (fresh))));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getStringAttribute ("presetIndex"), "0");
    // The fallback of -1.0 differs from the expected amount, so a missing attribute fails here
    // rather than passing as full amount.
    EXPECT_EQ (xml->getDoubleAttribute ("presetAmount", -1.0), 1.0);

    // Counts how often each table row turns up among the children. Comparing with all ones at the
    // end catches a parameter that was left out as well as one written twice.
    std::vector<int> seen ((size_t) numParams, 0);
    for (auto* child : xml->getChildIterator())
    {
        ASSERT_EQ (child->getTagName(), "PARAM");
        const int row = findParamIndex (child->getStringAttribute ("id").toRawUTF8());
        // Has to stop the test, because the row is used as an index next and an id that is not in
        // the table gives a negative one.
        ASSERT_GE (row, 0) << child->getStringAttribute ("id");
        ++seen[(size_t) row];

        // The framework derives a parameter's starting value from its normalised default,
        // which may land an ulp away from the table's number (-0.3 does).
        const auto& param = paramTable[(size_t) row];
        const float value = (float) child->getDoubleAttribute ("value");
        // The saved number must equal the live value exactly, while the comparison with the table
        // allows a millionth of the parameter's range: 0.00006 for a range of 60, for example.
        EXPECT_EQ (value, fresh.getParameterPlain (row)) << param.id;
        EXPECT_NEAR (value, param.defaultValue, 1e-6f * (param.maxValue - param.minValue)) << param.id;
    }

    EXPECT_EQ (xml->getNumChildElements(), numParams);
    EXPECT_EQ (seen, std::vector<int> ((size_t) numParams, 1));
}

TEST (HostState, BlobIsMagicLengthOneLineOfXmlAndAZeroByte)
{
    ZelvoGruskProcessor processor;
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // Nine bytes are the wrapper alone: four of magic, four of length and the closing zero. More
    // than that means there is some text, and the checks below can index the bytes.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The same four characters read as a little-endian number: 'V' is 0x56 and comes first, so it
    // ends up in the lowest byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (lengthField (blob), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], '\0');

    const auto text = blobText (blob);
    // A space stands between the XML declaration and the root where a multi-line document would
    // have a line break.
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE ";
    EXPECT_EQ (text.substr (0, header.size()), header);
    // The explicit count of 3 keeps the zero character in the search set; built from the literal
    // alone, the string would end before it.
    EXPECT_EQ (text.find_first_of (std::string ("\r\n\0", 3)), std::string::npos);
    // The closing tag is eight characters long, and nothing may follow it inside the counted text.
    EXPECT_EQ (text.substr (text.size() - 8), "</STATE>");
}

TEST (HostState, SaveThenLoadReproducesEveryParameterExactlyAndSavesTheSameBytesAgain)
{
    juce::Random random (testsignals::testSeed());
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        ZelvoGruskProcessor source;
        // The preset comes first and the random values after it, so the parameters no longer match
        // the preset. The state must carry the index, the amount and the parameters each on their
        // own, rather than rebuild the values from the preset.
        source.applyFactoryPreset (round, 0.7f);
        randomiseEveryParameter (source, random);
        const auto blob = saveState (source);

        ZelvoGruskProcessor restored;
        loadState (restored, blob);

        EXPECT_EQ (plainValues (restored), plainValues (source));
        EXPECT_EQ (restored.getPresetIndex(), round);
        // Compared exactly: 0.7 has no finite binary form, so the saved text needs enough digits
        // to give back the very same float.
        EXPECT_EQ (restored.getPresetAmount(), 0.7f);
        // Saving the restored instance must give identical bytes, so repeated saving and loading
        // cannot drift.
        EXPECT_TRUE (saveState (restored) == blob);
    }
}

TEST (HostState, StateWithoutThePresetAttributesRestoresPresetZeroAtFullAmount)
{
    ZelvoGruskProcessor processor;
    // Index 4 and amount 0.3 both differ from what the load should leave behind, so values that
    // merely stayed in place would fail.
    processor.applyFactoryPreset (4, 0.3f);

    loadState (processor, blobAround ("<STATE><PARAM id=\"cpThr\" value=\"-12\"/></STATE>"));

    EXPECT_EQ (processor.getPresetIndex(), 0);
    EXPECT_EQ (processor.getPresetAmount(), 1.0f);
    EXPECT_EQ (processor.getParameterPlain (Param::cpThr), -12.0f);
}

TEST (HostState, LengthFieldBeyondTheDataIsReadToTheEnd)
{
    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor source;
    randomiseEveryParameter (source, random);
    const auto blob = saveState (source);
    const auto textLength = lengthField (blob);

    struct Case
    {
        const char* name;
        juce::uint32 length;
        // How many bytes of the good blob are kept before its length field is overwritten.
        size_t keptBytes;
    };
    // The first two cases keep the whole blob and only overstate its length; 0x7fffffff is the
    // largest value a signed 32-bit length can hold, and adding the eight header bytes to it would
    // overflow. The third drops the closing zero byte and still claims one byte more than the text
    // that is left.
    const std::vector<Case> cases {
        { "length past the zero byte", textLength + 1000, blob.getSize() },
        { "largest positive length", 0x7fffffffu, blob.getSize() },
        { "zero byte cut off", textLength + 1, blob.getSize() - 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock damaged (blob.getData(), c.keptBytes);
        setLengthField (damaged, c.length);

        ZelvoGruskProcessor restored;
        loadState (restored, damaged);
        // The text itself is complete in all three cases, so nothing may be lost and the values
        // must match exactly.
        EXPECT_EQ (plainValues (restored), plainValues (source));
    }
}

TEST (HostState, ParamChildrenWhoseIdMatchesNothingAreIgnoredAndMissingOnesGetTheirDefaults)
{
    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor processor;
    randomiseEveryParameter (processor, random);

    // Only the last PARAM names a real parameter. CPTHR differs from it in case alone and carries
    // -40 instead of -12, so that the two can be told apart; an empty id and a missing id must not
    // match a row either.
    loadState (processor, blobAround ("<STATE presetIndex=\"2\" presetAmount=\"0.5\">"
                                      "<PARAM id=\"noSuchParameter\" value=\"5\"/>"
                                      "<PARAM id=\"CPTHR\" value=\"-40\"/>"
                                      "<PARAM id=\"\" value=\"1\"/>"
                                      "<PARAM value=\"1\"/>"
                                      "<PARAM id=\"cpThr\" value=\"-12\"/>"
                                      "</STATE>"));

    // The defaults are read from an untouched processor and not from the table, because the
    // comparison is exact and a starting value can differ from the table's number in its last
    // digit.
    ZelvoGruskProcessor defaults;
    for (int row = 0; row < numParams; ++row)
    {
        SCOPED_TRACE (paramTable[(size_t) row].id);
        const float expected = row == Param::cpThr ? -12.0f : defaults.getParameterPlain (row);
        EXPECT_EQ (processor.getParameterPlain (row), expected);
    }

    EXPECT_EQ (processor.getPresetIndex(), 2);
    EXPECT_EQ (processor.getPresetAmount(), 0.5f);
}

TEST (HostState, UnreadableBlobsChangeNothing)
{
    ZelvoGruskProcessor other;
    const auto valid = saveState (other);

    // Both helpers work on a copy, so the valid blob stays intact for the cases that follow.
    const auto withByte = [&valid] (size_t offset, char value) {
        juce::MemoryBlock b = valid;
        static_cast<char*> (b.getData())[offset] = value;
        return b;
    };
    const auto withLength = [&valid] (juce::uint32 length) {
        juce::MemoryBlock b = valid;
        setLengthField (b, length);
        return b;
    };

    // A parser that recurses once per element could use up its stack on this. None of the elements
    // is closed either, so the text is not well-formed XML.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<STATE>";

    // The list runs from blobs too short to hold text, through a wrong magic and lengths that are
    // zero or negative as a signed int (0xffffffff is -1), to texts that must be refused as a
    // whole. Several of those carry a readable cpThr of -40 or a presetIndex of 3 ahead of or
    // inside the bad part, so a loader that applies what it has read before it meets the error
    // would be noticed.
    const std::vector<std::pair<std::string, juce::MemoryBlock>> cases {
        { "empty", juce::MemoryBlock() },
        { "magic only", juce::MemoryBlock (valid.getData(), 4) },
        { "header without text", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", withByte (0, 'W') },
        { "zero length", withLength (0) },
        { "top bit length", withLength (0x80000000u) },
        { "all ones length", withLength (0xffffffffu) },
        { "text that is not XML", blobAround ("this is not a state") },
        { "cut inside a value", blobAround ("<?xml version=\"1.0\"?> <STATE presetIndex=\"3") },
        { "cut inside the opening tag", blobAround ("<?xml version=\"1.0\"?> <STATE presetIndex=\"3\"") },
        { "cut before the closing tag", blobAround ("<STATE><PARAM id=\"cpThr\" value=\"-40\"/>") },
        { "root that is not STATE", blobAround ("<PRESET><PARAM id=\"cpThr\" value=\"-40\"/></PRESET>") },
        { "root in the wrong case", blobAround ("<state><PARAM id=\"cpThr\" value=\"-40\"/></state>") },
        { "DOCTYPE with entities",
          blobAround ("<!DOCTYPE STATE [<!ENTITY v \"-40\">]><STATE><PARAM id=\"cpThr\" value=\"&v;\"/></STATE>") },
        { "markup inside an entity reference", blobAround ("<STATE>&<PARAM id=\"cpThr\" value=\"-40\"/>;</STATE>") },
        { "processing instruction before text", blobAround ("<STATE><PARAM id=\"cpThr\" value=\"-40\"/><?pi?>text</STATE>") },
        { "nesting a hundred thousand levels deep", blobAround (deep) },
    };

    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor processor;
    randomiseEveryParameter (processor, random);
    processor.applyFactoryPreset (-1, 0.0f);
    // Randomised again after the preset call, so the snapshot does not depend on what that call
    // left in the parameters.
    randomiseEveryParameter (processor, random);
    // Taken once, before the first blob. One processor goes through every case, so a change made
    // by one of them keeps failing in those after it; the first trace reported is the one to look
    // at.
    const auto before = snapshotOf (processor);

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        loadState (processor, blob);
        EXPECT_TRUE (snapshotOf (processor) == before);
    }

    // A null pointer with a size that is not zero cannot be expressed as a MemoryBlock, so this
    // case calls the processor directly.
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (snapshotOf (processor) == before);
}

TEST (HostState, ValuesThatAreNotNumbersGiveDefaultsAndHugeOnesTheEndsOfTheRange)
{
    struct Case
    {
        const char* text;
        // Picks the expected number out of a parameter's table row. It is a plain function
        // pointer, so the lambdas below cannot capture anything.
        float (*expected) (const ParamRow&);
    };
    // The line runs between finite and not finite: -inf gives the default and not the minimum,
    // whereas 1e30 still fits in a float and is limited to the end of the range.
    const std::vector<Case> cases {
        { "nan", [] (const ParamRow& s) { return s.defaultValue; } },
        { "-inf", [] (const ParamRow& s) { return s.defaultValue; } },
        { "1e30", [] (const ParamRow& s) { return s.maxValue; } },
        { "-1e30", [] (const ParamRow& s) { return s.minValue; } },
    };

    ZelvoGruskProcessor defaults;
    // Every parameter gets the same text in one state, so each case covers the whole table,
    // whatever a row's range.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::string text = "<STATE>";
        for (const auto& param : paramTable)
            text += std::string ("<PARAM id=\"") + param.id + "\" value=\"" + c.text + "\"/>";
        text += "</STATE>";

        juce::Random random (testsignals::testSeed());
        ZelvoGruskProcessor processor;
        randomiseEveryParameter (processor, random);
        loadState (processor, blobAround (text));

        for (int row = 0; row < numParams; ++row)
        {
            const auto& param = paramTable[(size_t) row];
            auto* parameter = processor.getParameters()[row];
            const float value = processor.getParameterPlain (row);
            EXPECT_TRUE (std::isfinite (value)) << param.id;
            EXPECT_NEAR (value, c.expected (param), 1e-6f * (param.maxValue - param.minValue)) << param.id;
            // A host sees the normalised value, so that must lie within 0 to 1 too. A NaN would
            // fail both comparisons.
            EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << param.id;
        }
    }
}

TEST (HostState, AnAttributeGivenTwiceCountsByItsFirstAndSavesAsLoaded)
{
    ZelvoGruskProcessor processor;
    // In each repeated pair the two readings give different results. The first value of cpMake is
    // junk, so its default is expected and not the usable 12; dlFb must receive the 40 and cpKnee
    // must not; rvMix keeps 25 although nan follows.
    loadState (processor, blobAround ("<STATE presetIndex=\"4\" presetIndex=\"1\" presetAmount=\"0.5\">"
                                      "<PARAM id=\"cpMake\" value=\"junk\" value=\"12\"/>"
                                      "<PARAM id=\"dlFb\" id=\"cpKnee\" value=\"40\"/>"
                                      "<PARAM id=\"rvMix\" value=\"25\" value=\"nan\"/>"
                                      "</STATE>"));

    EXPECT_EQ (processor.getPresetIndex(), 4);
    EXPECT_EQ (processor.getParameterPlain (Param::cpMake), paramTable[Param::cpMake].defaultValue);
    EXPECT_EQ (processor.getParameterPlain (Param::dlFb), 40.0f);
    EXPECT_EQ (processor.getParameterPlain (Param::rvMix), 25.0f);

    // Saving and loading again must not change the reading, which it would if the save kept a
    // repeated attribute and the second one won the next time.
    ZelvoGruskProcessor restored;
    loadState (restored, saveState (processor));
    EXPECT_EQ (plainValues (restored), plainValues (processor));
    EXPECT_EQ (restored.getPresetIndex(), 4);
}

namespace
{
    // Each row's "value" in a saved state, or NaN where it is missing or not a number;
    // `count` gets how often each row appears.
    std::vector<double> savedValues (const juce::MemoryBlock& blob, std::vector<int>& count)
    {
        // NaN compares unequal to every number, itself included, so a row that was never filled in
        // fails an equality check without a separate test for it.
        std::vector<double> values ((size_t) numParams, std::nan (""));
        // Set before the text is parsed, so a blob that cannot be read leaves a count of zero in
        // each row and not what the caller had there.
        count.assign ((size_t) numParams, 0);
        const auto xml = juce::parseXML (juce::String (blobText (blob)));
        if (xml == nullptr)
            return values;
        for (auto* child : xml->getChildIterator())
        {
            const int row = findParamIndex (child->getStringAttribute ("id").toRawUTF8());
            if (row < 0)
                continue;
            ++count[(size_t) row];
            const auto text = child->getStringAttribute ("value");
            // getDoubleValue turns unreadable text into 0, which could pass for a real value, so
            // the characters are checked first. The check for empty text is needed because
            // containsOnly accepts an empty string.
            if (text.containsOnly ("0123456789.-+eE") && text.isNotEmpty())
                values[(size_t) row] = text.getDoubleValue();
        }
        return values;
    }
}

// Whatever was loaded before (a state without parameters, damaged values, values
// between the steps of a stepped parameter, the same state twice), the next saved state
// holds every parameter once with its live value as a number, and restores exactly.
TEST (HostState, EverySavedStateCarriesEveryParametersLiveValueWhateverWasLoaded)
{
    // Each state leaves most of the table out or gives numbers a parameter may not be able to hold
    // as they stand. The expected result is never the loaded text but whatever the processor holds
    // afterwards.
    const std::pair<const char*, const char*> loaded[] {
        { "an empty STATE root", "<STATE/>" },
        { "damaged value attributes", "<STATE><PARAM id=\"cpOn\" value=\"\"/><PARAM id=\"dblMode\" value=\"x\"/>"
                                      "<PARAM id=\"nOn0\"/><PARAM id=\"dlSync\" value=\"nan\"/></STATE>" },
        { "values between the steps", "<STATE><PARAM id=\"dblVoices\" value=\"1.61336\"/><PARAM id=\"key\" value=\"3.4\"/>"
                                      "<PARAM id=\"cpOn\" value=\"0.7\"/><PARAM id=\"limCeil\" value=\"-0.33\"/></STATE>" },
    };

    juce::Random random (testsignals::testSeed());
    for (const auto& [name, text] : loaded)
        for (int times = 1; times <= 2; ++times)
        {
            SCOPED_TRACE (testing::Message() << name << ", loaded " << times << " times");
            ZelvoGruskProcessor processor;
            randomiseEveryParameter (processor, random);
            for (int i = 0; i < times; ++i)
            {
                saveState (processor); // a host saves between loads, too
                loadState (processor, blobAround (text));
            }

            const auto blob = saveState (processor);
            std::vector<int> count;
            const auto values = savedValues (blob, count);
            EXPECT_EQ (count, std::vector<int> ((size_t) numParams, 1));
            // The saved text is read as a double and narrowed to float, the type of the live
            // value, so the comparison can be exact. A missing or unreadable value is NaN and
            // fails.
            for (int row = 0; row < numParams; ++row)
                EXPECT_EQ ((float) values[(size_t) row], processor.getParameterPlain (row)) << paramTable[(size_t) row].id;

            ZelvoGruskProcessor restored;
            loadState (restored, blob);
            EXPECT_EQ (plainValues (restored), plainValues (processor));
        }
}

namespace
{
    // What a saved state may hold: the root's known attributes, one PARAM (id, value)
    // per parameter, nothing else.
    void expectOnlyWhatAStateHolds (const juce::MemoryBlock& blob)
    {
        // A failing ASSERT leaves this helper only; the calling test carries on after it. The
        // helper returns void because ASSERT requires it.
        const auto xml = juce::parseXML (juce::String (blobText (blob)));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "STATE");

        juce::StringArray rootAttributes;
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            rootAttributes.add (xml->getAttributeName (i));
        // The latency mode only where it is not studio, so a studio state is what it was.
        juce::StringArray known { "version", "presetIndex", "presetAmount" };
        // Whether the attribute should be there is not decided here, only that it comes last when
        // it is. The latency mode test checks its presence and its text.
        if (xml->hasAttribute ("latencyMode"))
            known.add ("latencyMode");
        // Comparing the arrays checks the order of the attributes as well as their names.
        EXPECT_EQ (rootAttributes, known);

        std::vector<int> count ((size_t) numParams, 0);
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_EQ (child->getTagName(), "PARAM");
            EXPECT_EQ (child->getNumAttributes(), 2);
            EXPECT_EQ (child->getAttributeName (0), "id");
            // With exactly two attributes, id first and value second, a note or any other extra
            // attribute cannot have been carried over.
            EXPECT_EQ (child->getAttributeName (1), "value");
            EXPECT_EQ (child->getNumChildElements(), 0);
            const int row = findParamIndex (child->getStringAttribute ("id").toRawUTF8());
            ASSERT_GE (row, 0) << child->getStringAttribute ("id");
            ++count[(size_t) row];
        }
        EXPECT_EQ (count, std::vector<int> ((size_t) numParams, 1));
    }

    std::string repeated (const std::string& text, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }
}

// Whatever a loaded state carried besides what a state holds (unknown, nested and
// repeated elements, unknown attributes, a newer build's additions), the next save
// holds only what a state holds, and reads back to the same values.
TEST (HostState, ASaveHoldsOnlyWhatAStateHoldsAndReadsBackWhateverWasLoaded)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Each text holds something a save must drop. For the PARAM given 500 times with 3 and then
    // once with 6, the test leaves open which value wins; it asks only that the save holds the
    // parameter once and reads back as the processor had it.
    const std::vector<Case> cases {
        { "one PARAM and 930 unknown elements",
          "<STATE><PARAM id=\"cpThr\" value=\"-12\"/>" + repeated ("<x/>", 930) + "</STATE>" },
        { "unknown elements nested inside PARAM and beside it",
          "<STATE>" + repeated ("<PARAM id=\"dlFb\" value=\"40\"><x><y/></x></PARAM><z a=\"1\"/>", 200) + "</STATE>" },
        { "unknown attributes on the root and on PARAM",
          "<STATE presetIndex=\"3\" colour=\"red\" presetAmount=\"0.25\"><PARAM id=\"rvMix\" note=\"x\" value=\"25\"/></STATE>" },
        { "a PARAM given many times",
          "<STATE>" + repeated ("<PARAM id=\"cpMake\" value=\"3\"/>", 500) + "<PARAM id=\"cpMake\" value=\"6\"/></STATE>" },
        { "a newer version's additions",
          "<STATE version=\"9\" presetIndex=\"1\" presetAmount=\"0.5\" latencyMode=\"2\"><PARAM id=\"futureKnob\" value=\"3\"/>"
          "<PARAM id=\"mix\" value=\"60\"/><CURVE><POINT x=\"0\"/></CURVE></STATE>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Random random (testsignals::testSeed());
        ZelvoGruskProcessor processor;
        randomiseEveryParameter (processor, random);
        loadState (processor, blobAround (c.text));

        const auto blob = saveState (processor);
        expectOnlyWhatAStateHolds (blob);

        ZelvoGruskProcessor restored;
        // Draws on from the same random sequence, so this instance starts from other values than
        // the first one did and can match only through the load.
        randomiseEveryParameter (restored, random);
        loadState (restored, blob);
        EXPECT_TRUE (snapshotOf (restored) == snapshotOf (processor));
    }
}

// A higher version number must not make the load refuse the state. Of the two PARAM elements only
// mix is known here, so it alone gets a value from the text and the other rows must lose their
// random values.
TEST (HostState, ANewerVersionsStateLoadsWhatThisBuildKnowsAndLeavesTheRestAtDefaults)
{
    juce::Random random (testsignals::testSeed());
    ZelvoGruskProcessor processor;
    randomiseEveryParameter (processor, random);
    loadState (processor, blobAround ("<STATE version=\"9\" presetIndex=\"1\" presetAmount=\"0.5\" latencyMode=\"2\">"
                                      "<PARAM id=\"futureKnob\" value=\"3\"/><PARAM id=\"mix\" value=\"60\"/>"
                                      "<CURVE><POINT x=\"0\"/></CURVE></STATE>"));

    ZelvoGruskProcessor defaults;
    for (int row = 0; row < numParams; ++row)
        EXPECT_EQ (processor.getParameterPlain (row), row == Param::mix ? 60.0f : defaults.getParameterPlain (row))
            << paramTable[(size_t) row].id;
    EXPECT_EQ (processor.getPresetIndex(), 1);
    EXPECT_EQ (processor.getPresetAmount(), 0.5f);
}

namespace
{
    // What one .values file says an instance held. The initial index and amount equal what a state
    // without the preset attributes restores, so a file may leave those lines out.
    struct StoredState
    {
        juce::File values;
        int presetIndex = 0;
        float presetAmount = 1.0f;
        // Keyed by id and not by table row, so the files stay readable when rows are added or
        // moved.
        std::map<std::string, float> plain;
    };

    // NAME.values: "presetIndex N", "presetAmount X", then "id value" per parameter.
    StoredState readStoredValues (const juce::File& file)
    {
        StoredState stored;
        stored.values = file;
        juce::StringArray lines;
        file.readLines (lines);
        for (const auto& line : lines)
        {
            // Splits at the first space: "cpThr -12" gives the key cpThr and the number -12.
            const auto key = line.upToFirstOccurrenceOf (" ", false, false).toStdString();
            const auto number = line.fromFirstOccurrenceOf (" ", false, false).trim().toStdString();
            // Skips blank lines, which would otherwise add an entry with an empty id.
            if (key.empty())
                continue;
            if (key == "presetIndex")
                stored.presetIndex = std::stoi (number);
            else if (key == "presetAmount")
                stored.presetAmount = std::strtof (number.c_str(), nullptr);
            else
                stored.plain[key] = std::strtof (number.c_str(), nullptr);
        }
        return stored;
    }

    // Searches the folders below the fixture root as well, since each state version has its own.
    std::vector<StoredState> storedStates()
    {
        std::vector<StoredState> states;
        for (const auto& file : juce::File (ZG_STATE_FIXTURES).findChildFiles (juce::File::findFiles, true, "*.values"))
            states.push_back (readStoredValues (file));
        // The order in which a directory is listed is not fixed, so sorting by path keeps runs
        // comparable.
        std::sort (states.begin(), states.end(), [] (const auto& a, const auto& b) { return a.values < b.values; });
        return states;
    }

    // Names a fixture by folder and file stem, such as version-1/NAME, because the same stem may
    // occur in more than one folder.
    juce::String fixtureName (const juce::File& values)
    {
        return values.getParentDirectory().getFileName() + "/" + values.getFileNameWithoutExtension();
    }
}

// The states and preset files in tests/fixtures/states were written by earlier builds
// (one folder per state version, from before the version attribute on); every later
// build loads each to exactly the values the writing build held. A parameter added
// since then takes its default.
TEST (StoredStates, EveryStateAndPresetFileAnEarlierBuildWroteLoadsToTheValuesItHeld)
{
    const auto states = storedStates();
    juce::StringArray versions;
    for (const auto& stored : states)
        versions.addIfNotAlreadyThere (stored.values.getParentDirectory().getFileName());
    // Without these two checks a missing or empty fixture folder would leave the loops below
    // nothing to do, and the test would pass.
    EXPECT_TRUE (versions.contains ("unversioned"));
    EXPECT_TRUE (versions.contains ("version-1"));

    ZelvoGruskProcessor defaults;
    juce::Random random (testsignals::testSeed());
    for (const auto& stored : states)
        for (const char* kind : { ".state", ".zgpreset" })
        {
            SCOPED_TRACE (fixtureName (stored.values) + kind);
            const auto file = stored.values.withFileExtension (kind);
            // Each .values file needs both a .state and a .zgpreset beside it with the same stem;
            // the first one missing ends the test.
            ASSERT_TRUE (file.existsAsFile());

            ZelvoGruskProcessor processor;
            randomiseEveryParameter (processor, random);
            if (juce::String (kind) == ".state")
                loadState (processor, [&file] {
                    juce::MemoryBlock blob;
                    file.loadFileAsData (blob);
                    return blob;
                }());
            else
                ASSERT_TRUE (processor.loadPresetFile (file));

            EXPECT_EQ (processor.getPresetIndex(), stored.presetIndex);
            EXPECT_EQ (processor.getPresetAmount(), stored.presetAmount);
            for (int row = 0; row < numParams; ++row)
            {
                const auto& param = paramTable[(size_t) row];
                const auto it = stored.plain.find (param.id);
                EXPECT_EQ (processor.getParameterPlain (row), it != stored.plain.end() ? it->second : defaults.getParameterPlain (row))
                    << param.id;
            }
        }
}

// The version attribute is all a save adds to a state from before it existed: the
// host blob is the old text with the attribute inserted, and the preset file the old
// file once the attribute is taken out again.
TEST (StoredStates, AStateFromBeforeTheVersionSavesAgainWithOnlyTheVersionAdded)
{
    // Counts the fixtures that were really compared, since the others are skipped and a test that
    // skipped them all would otherwise pass.
    int checked = 0;
    for (const auto& stored : storedStates())
    {
        if (stored.values.getParentDirectory().getFileName() != "unversioned")
            continue;
        SCOPED_TRACE (fixtureName (stored.values));
        ++checked;

        juce::MemoryBlock oldBlob;
        ASSERT_TRUE (stored.values.withFileExtension (".state").loadFileAsData (oldBlob));
        ZelvoGruskProcessor fromBlob;
        loadState (fromBlob, oldBlob);
        auto expected = blobText (oldBlob);
        const std::string root = "<STATE ";
        ASSERT_NE (expected.find (root), std::string::npos);
        // The attribute belongs directly behind the root's name, ahead of those already there, and
        // the rest of the old text must come back character for character.
        expected.insert (expected.find (root) + root.size(), "version=\"1\" ");
        EXPECT_EQ (blobText (saveState (fromBlob)), expected);

        const auto oldPreset = stored.values.withFileExtension (".zgpreset");
        ZelvoGruskProcessor fromPreset;
        ASSERT_TRUE (fromPreset.loadPresetFile (oldPreset));
        auto xml = fromPreset.createPresetXml();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("version"), "1");
        // With the attribute gone, the XML written in its default layout must equal the old file,
        // line breaks and indentation included.
        xml->removeAttribute ("version");
        juce::MemoryBlock oldText;
        oldPreset.loadFileAsData (oldText);
        EXPECT_EQ (xml->toString().toStdString(), oldText.toString().toStdString());
    }
    EXPECT_GT (checked, 0);
}

namespace
{
    // The notifications JUCE's wrappers pass on to a host as "the state changed".
    struct StateChangeCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }
        // Atomic because a listener is called on whichever thread made the change, and one case
        // below makes it on a thread of its own.
        std::atomic<int> count { 0 };
    };

    // JUCE reads the wrapper type while a processor is being constructed, so it has to be set
    // beforehand. It is put back to undefined afterwards, or later processors would take on the
    // type too.
    std::unique_ptr<ZelvoGruskProcessor> processorAs (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto processor = std::make_unique<ZelvoGruskProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }
}

// An LV2 host learns of an edit in the plug-in's own editor only from a state-changed
// notification; its own changes (in run(), on the audio thread), its restores and the
// values announced after prepare are not edits and must not mark its session modified.
// Other formats hear of every edit through their parameters already.
TEST (HostState, AnLv2HostHearsOfEditsInThePlugInButNotOfItsOwnChanges)
{
    // Saved before the cases are listed, because the restore case captures the blob by reference
    // and runs later.
    const auto blob = saveState (*processorAs (juce::AudioProcessor::wrapperType_LV2));

    struct Case
    {
        const char* what;
        juce::AudioProcessor::WrapperType type;
        std::function<void (ZelvoGruskProcessor&)> action;
        bool reported;
    };
    const std::vector<Case> cases {
        { "an edit on the message thread", juce::AudioProcessor::wrapperType_LV2,
          [] (ZelvoGruskProcessor& p) { p.setParameterPlain (Param::mix, 37.0f); }, true },
        { "a factory preset applied in the editor", juce::AudioProcessor::wrapperType_LV2,
          [] (ZelvoGruskProcessor& p) { p.applyFactoryPreset (2, 0.5f); }, true },
        { "the host's change on its audio thread", juce::AudioProcessor::wrapperType_LV2,
          [] (ZelvoGruskProcessor& p) {
              // A separate thread plays the host's audio thread, since the call must come from a
              // thread other than the test's own. The join makes sure the change is complete
              // before the counter is read.
              std::thread audio ([&p] { p.getParameters()[Param::mix]->setValueNotifyingHost (0.25f); });
              audio.join();
          },
          false },
        { "a state restore", juce::AudioProcessor::wrapperType_LV2,
          [&blob] (ZelvoGruskProcessor& p) { loadState (p, blob); }, false },
        { "prepare", juce::AudioProcessor::wrapperType_LV2, [] (ZelvoGruskProcessor& p) { p.prepareToPlay (48000.0, 512); },
          false },
        { "an edit in a VST3", juce::AudioProcessor::wrapperType_VST3,
          [] (ZelvoGruskProcessor& p) { p.setParameterPlain (Param::mix, 37.0f); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = processorAs (c.type);
        StateChangeCounter counter;
        // Added after construction, so nothing sent while the processor was being built is
        // counted.
        processor->addListener (&counter);
        c.action (*processor);
        // The counter is declared after the processor and destroyed before it, so it must be taken
        // off the list while both still exist.
        processor->removeListener (&counter);
        // Asks only whether there was a notification, because one action, such as applying a
        // preset that moves many parameters, may send several. The number is printed if the check
        // fails.
        EXPECT_EQ (counter.count.load() > 0, c.reported) << counter.count.load();
    }
}

// The latency mode is the instance's: a host's state brings it back (by name, written
// only when it is not studio, so a studio state is what it always was), a state that
// names none or a name this build does not know restores studio, and a preset file
// neither carries it nor changes it.
TEST (HostState, TheLatencyModeComesBackWithTheStateAndPresetFilesLeaveItAlone)
{
    const LatencyMode modes[] { LatencyMode::studio, LatencyMode::live, LatencyMode::liveHigh };
    for (const auto mode : modes)
    {
        SCOPED_TRACE (latencyModeName (mode));
        ZelvoGruskProcessor processor;
        processor.setLatencyMode (mode);
        const auto blob = saveState (processor);
        expectOnlyWhatAStateHolds (blob);
        const auto xml = juce::parseXML (juce::String (blobText (blob)));
        ASSERT_NE (xml, nullptr);
        // The fallback text tells an absent attribute from an empty one, so for studio the
        // attribute has to be missing altogether.
        EXPECT_EQ (xml->getStringAttribute ("latencyMode", "(none)"), mode == LatencyMode::studio ? "(none)" : latencyModeName (mode));

        // Loads over each mode in turn, the same one included. The studio blob matters most: it
        // names no mode, yet it has to replace live and liveHigh.
        for (const auto before : modes)
        {
            ZelvoGruskProcessor restored;
            restored.setLatencyMode (before);
            loadState (restored, blob);
            EXPECT_EQ (restored.getLatencyMode(), mode) << "restored over " << latencyModeName (before);
            EXPECT_EQ (blobText (saveState (restored)), blobText (blob));
        }

        // A preset file saved in any mode holds no mode, and loading one keeps the mode.
        juce::TemporaryFile file (".zgpreset");
        // Written by the processor that is still in the mode of the outer loop, so the file is
        // checked for each mode.
        ASSERT_TRUE (processor.savePresetFile (file.getFile()));
        EXPECT_FALSE (file.getFile().loadFileAsString().contains ("latencyMode"));
        for (const auto before : modes)
        {
            ZelvoGruskProcessor loader;
            loader.setLatencyMode (before);
            ASSERT_TRUE (loader.loadPresetFile (file.getFile()));
            EXPECT_EQ (loader.getLatencyMode(), before);
        }
    }

    // A hand-made preset file that names a mode changes nothing either.
    juce::TemporaryFile named (".zgpreset");
    ASSERT_TRUE (named.getFile().replaceWithText ("<STATE version=\"1\" latencyMode=\"live\"><PARAM id=\"mix\" value=\"60\"/></STATE>"));
    ZelvoGruskProcessor loader;
    ASSERT_TRUE (loader.loadPresetFile (named.getFile()));
    EXPECT_EQ (loader.getLatencyMode(), LatencyMode::studio);
    // Shows that the file really was read, so the unchanged mode above is not the result of a load
    // that did nothing.
    EXPECT_EQ (loader.getParameterPlain (Param::mix), 60.0f);

    // Apart from studio itself, these are near misses: wrong case, a trailing space, a number, a
    // longer word that begins with a known name, and one with a letter outside ASCII. A comparison
    // that ignored case, trimmed or looked only at the beginning would accept one of them.
    for (const char* name : { "", "LIVE", "Live", "live ", "2", "studio", "live-higher", "live\xc3\xa9" })
    {
        SCOPED_TRACE (name);
        ZelvoGruskProcessor processor;
        // Starts from live, so that leaving the mode alone, as an ignored attribute might, fails
        // as clearly as accepting the name.
        processor.setLatencyMode (LatencyMode::live);
        loadState (processor, blobAround (std::string ("<STATE version=\"1\" latencyMode=\"") + name + "\"/>"));
        EXPECT_EQ (processor.getLatencyMode(), LatencyMode::studio);
        // The unknown name must not be kept and written out again either.
        EXPECT_FALSE (blobText (saveState (processor)).find ("latencyMode") != std::string::npos);
    }
}

// Every state an earlier build wrote names no mode and restores studio, whatever the
// instance ran in before.
TEST (StoredStates, AnEarlierBuildsStateRestoresTheStudioMode)
{
    int checked = 0;
    for (const auto& stored : storedStates())
    {
        SCOPED_TRACE (fixtureName (stored.values));
        juce::MemoryBlock blob;
        ASSERT_TRUE (stored.values.withFileExtension (".state").loadFileAsData (blob));
        ZelvoGruskProcessor processor;
        // Starts from a mode other than studio; a fresh instance might pass without the load
        // having set anything.
        processor.setLatencyMode (LatencyMode::liveHigh);
        loadState (processor, blob);
        EXPECT_EQ (processor.getLatencyMode(), LatencyMode::studio);
        ++checked;
    }
    // Fails when no fixtures were found, in which case the loop would have checked nothing.
    EXPECT_GT (checked, 0);
}
