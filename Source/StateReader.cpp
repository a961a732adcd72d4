#include "StateReader.h"

#include "FactoryPresets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

using StateIds::presetAmount;
using StateIds::presetIndex;
using StateIds::stateType;

namespace
{
    // "VC2!" read as a little-endian word: the framework's mark for binary-wrapped XML.
    constexpr juce::uint32 stateBlobMagic = 0x21324356;
    constexpr int stateBlobHeaderBytes = 8;

    // A complete preset file is about 5 KB. The cap keeps a wrongly chosen large file,
    // or a device that never ends, from being read into memory.
    constexpr juce::int64 maxPresetFileBytes = 1 << 20;

    // The framework's XML parser recurses once per nesting level, and every level
    // starts at a '<' of the text. A complete state holds 101 of them; allowing ten
    // times that bounds the recursion well inside any host thread's stack.
    constexpr int maxAngleBrackets = 1024;

    // Refuses what our writer never produces and the framework's parser mishandles:
    // - a DOCTYPE, whose entities may pull in other files or expand into themselves;
    // - an entity reference whose name starts with '<', which it parses as markup, so
    //   one '<' of the text can open more than one nesting level;
    // - a processing instruction after the XML declaration: followed by text inside an
    //   element it sends the parser round the same spot for ever;
    // - more '<' than maxAngleBrackets, which bounds the nesting depth.
    bool isSafeToParse (const juce::String& text)
    {
        if (text.containsIgnoreCase ("<!DOCTYPE") || text.contains ("&<"))
            return false;

        const auto body = text.trimStart();
        int afterDeclaration = 0;
        if (body.startsWith ("<?xml"))
        {
            const int declarationEnd = body.indexOf ("?>");
            if (declarationEnd < 0)
                return false;
            afterDeclaration = declarationEnd + 2;
        }

        if (body.indexOf (afterDeclaration, "<?") >= 0)
            return false;

        int angleBrackets = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '<' && ++angleBrackets > maxAngleBrackets)
                return false;

        return true;
    }

    // Well-formed UTF-8 only: a byte that does not start a complete, shortest-form
    // sequence of a valid code point becomes U+FFFD. The framework's strings keep the
    // bytes they are given and step over a character by its lead byte alone, so a
    // truncated character at the end would walk them past the terminating zero.
    std::string repairedUtf8 (const unsigned char* p, const unsigned char* end)
    {
        std::string text;
        text.reserve ((size_t) (end - p));

        while (p < end)
        {
            const unsigned lead = *p;
            const long length = lead < 0x80                    ? 1
                              : (lead >= 0xc2 && lead <= 0xdf) ? 2
                              : (lead >= 0xe0 && lead <= 0xef) ? 3
                              : (lead >= 0xf0 && lead <= 0xf4) ? 4
                                                               : 0;
            bool valid = length > 0 && end - p >= length;
            for (long i = 1; valid && i < length; ++i)
                valid = (p[i] & 0xc0) == 0x80;

            // Overlong three- and four-byte forms, surrogates, and code points past U+10FFFF.
            if (valid && length > 2)
                valid = ! ((lead == 0xe0 && p[1] < 0xa0) || (lead == 0xed && p[1] >= 0xa0)
                           || (lead == 0xf0 && p[1] < 0x90) || (lead == 0xf4 && p[1] >= 0x90));

            if (valid)
            {
                text.append (reinterpret_cast<const char*> (p), (size_t) length);
                p += length;
            }
            else
            {
                text.append ("\xef\xbf\xbd");
                ++p;
            }
        }

        return text;
    }

    // Text up to the first zero byte, a UTF-8 byte-order mark skipped.
    juce::String decodeUtf8 (const char* bytes, size_t size)
    {
        const auto* begin = reinterpret_cast<const unsigned char*> (bytes);
        const auto* end = std::find (begin, begin + size, (unsigned char) 0);

        if (end - begin >= 3 && begin[0] == 0xef && begin[1] == 0xbb && begin[2] == 0xbf)
            begin += 3;

        const auto text = repairedUtf8 (begin, end);
        return juce::String::fromUTF8 (text.c_str(), (int) text.size());
    }

    std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text)
    {
        if (! isSafeToParse (text))
            return {};

        // The parser takes a text that ends inside the root's opening tag for a complete,
        // empty root, which would send every parameter to its default. Any complete
        // document ends with a '>'.
        if (! text.trimEnd().endsWithChar ('>'))
            return {};

        // Parsed from a string, a document has no input source to open other files from.
        return juce::parseXML (text);
    }

    // A decimal number too large or too small for a double, as the end it stands for:
    // infinite (with its sign) when its leading digit is above the units, else zero.
    double outOfRangeDecimal (const std::string& text)
    {
        const bool negative = text[0] == '-';
        size_t pos = (text[0] == '-' || text[0] == '+') ? 1 : 0;

        // Digits before the point, or minus the zeros after it that precede the first
        // significant digit: the leading digit's power of ten is this minus one.
        long long leadingPower = 0;
        bool seenNonZero = false, inFraction = false;
        for (; pos < text.size() && text[pos] != 'e' && text[pos] != 'E'; ++pos)
        {
            if (text[pos] == '.')
            {
                inFraction = true;
                continue;
            }

            if (! seenNonZero && text[pos] != '0')
                seenNonZero = true;

            if (seenNonZero && ! inFraction)
                ++leadingPower;
            else if (! seenNonZero && inFraction)
                --leadingPower;
        }

        if (! seenNonZero)
            return 0.0;

        long long exponent = 0;
        bool negativeExponent = false;
        if (pos < text.size())
        {
            ++pos;
            if (text[pos] == '-' || text[pos] == '+')
                negativeExponent = text[pos++] == '-';
            for (; pos < text.size(); ++pos)
                exponent = std::min (exponent * 10 + (text[pos] - '0'), 1000000000LL);
        }

        const long long power = leadingPower - 1 + (negativeExponent ? -exponent : exponent);
        const double magnitude = power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }

    // A decimal number as a writer of plain values produces it: an optional sign,
    // digits with an optional fraction, an optional exponent. The framework's own
    // parser also reads "nan", "inf" and trailing junk; none of those is a number here.
    std::optional<double> parseDecimal (const juce::String& source)
    {
        const std::string text = source.trim().toStdString();
        size_t pos = 0;
        const auto digitsFrom = [&text] (size_t p) {
            while (p < text.size() && text[p] >= '0' && text[p] <= '9')
                ++p;
            return p;
        };

        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;

        const size_t integerEnd = digitsFrom (pos);
        size_t mantissaEnd = integerEnd;
        size_t mantissaDigits = integerEnd - pos;
        if (mantissaEnd < text.size() && text[mantissaEnd] == '.')
        {
            const size_t fractionEnd = digitsFrom (mantissaEnd + 1);
            mantissaDigits += fractionEnd - (mantissaEnd + 1);
            mantissaEnd = fractionEnd;
        }

        if (mantissaDigits == 0)
            return {};

        size_t end = mantissaEnd;
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
        {
            size_t exponentStart = end + 1;
            if (exponentStart < text.size() && (text[exponentStart] == '+' || text[exponentStart] == '-'))
                ++exponentStart;

            end = digitsFrom (exponentStart);
            if (end == exponentStart)
                return {};
        }

        if (end != text.size())
            return {};

        // from_chars is exact and ignores the process locale, which a host may have set.
        const char* first = text.data() + (text[0] == '+' ? 1 : 0);
        double value = 0.0;
        const auto result = std::from_chars (first, text.data() + text.size(), value);

        if (result.ec == std::errc::result_out_of_range)
            return outOfRangeDecimal (text);

        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            return {};

        return value;
    }

    std::optional<double> readNumber (const juce::var& stored)
    {
        if (stored.isString())
            return parseDecimal (stored.toString());

        if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
        {
            const double value = stored;
            if (! std::isnan (value))
                return value;
        }

        return {};
    }

    // Anything that is not a number falls back to the parameter's default, as a
    // missing value does; a number is limited to the range (so 1e30 is the maximum),
    // and a switch or a choice takes the nearest whole index.
    float sanitisedPlainValue (const ParamRow& param, const juce::var& stored)
    {
        const auto number = readNumber (stored);
        if (! number.has_value())
            return param.defaultValue;

        double value = juce::jlimit ((double) param.minValue, (double) param.maxValue, *number);
        if (param.kind != ParamKind::Float)
            value = std::round (value);

        return (float) value;
    }

    // An index outside the list, or not a whole number, selects "Init (Clean)", which is
    // what applying such an index does; -1 (nothing chosen) is kept.
    int readPresetIndex (const juce::ValueTree& tree)
    {
        const auto number = readNumber (tree.getProperty (presetIndex));
        const int numPresets = (int) getFactoryPresets().size();
        if (number.has_value() && *number == std::floor (*number) && *number >= -1.0 && *number < (double) numPresets)
            return (int) *number;

        return 0;
    }

    // The tree decodes an attribute named "base64:..." as binary data, trusting the
    // byte count written at the start of its value: "-18.0" asks for 2^64 - 18 bytes.
    // Our writer stores numbers only, so such attributes are removed before the tree
    // sees them. The nesting is bounded by maxAngleBrackets.
    void removeBinaryAttributes (juce::XmlElement& element)
    {
        for (int i = element.getNumAttributes(); --i >= 0;)
            if (element.getAttributeName (i).startsWith ("base64:"))
                element.removeAttribute (element.getAttributeName (i));

        for (auto* child : element.getChildIterator())
            removeBinaryAttributes (*child);
    }

    // The parser keeps an attribute that is given twice; the tree then reads the first
    // and a save writes the last, so the saved state would not say what was loaded.
    // Only the first of each name is kept.
    void dropRepeatedProperties (juce::ValueTree& node)
    {
        juce::NamedValueSet firsts;
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            if (! firsts.contains (name))
                firsts.set (name, node.getProperty (name));
        }

        if (firsts.size() == node.getNumProperties())
            return;

        node.removeAllProperties (nullptr);
        for (const auto& property : firsts)
            node.setProperty (property.name, property.value, nullptr);
    }

    float readPresetAmount (const juce::ValueTree& tree)
    {
        const auto number = readNumber (tree.getProperty (presetAmount));
        return number.has_value() ? (float) juce::jlimit (0.0, 1.0, *number) : 1.0f;
    }
}

// The framework's getXmlFromBinary follows the same rules but keeps the bytes as they
// are: a blob that stops inside a character then walks its parser off the end.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateBlobHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlobMagic)
        return {};

    const juce::uint32 declaredLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength == 0 || (declaredLength & 0x80000000u) != 0)
        return {};

    const auto available = (size_t) sizeInBytes - (size_t) stateBlobHeaderBytes;
    return parseStateText (decodeUtf8 (bytes + stateBlobHeaderBytes, std::min ((size_t) declaredLength, available)));
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes)
        return {};

    return parseStateText (decodeUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()));
}

juce::ValueTree readStateTree (const juce::XmlElement& xml)
{
    // Compared exactly: the framework's hasTagName ignores case, and a tree typed
    // "state" would rename the value-tree state itself.
    if (xml.getTagName() != stateType.toString())
        return {};

    juce::XmlElement cleaned (xml);
    removeBinaryAttributes (cleaned);

    auto tree = juce::ValueTree::fromXml (cleaned);
    dropRepeatedProperties (tree);
    tree.setProperty (presetIndex, readPresetIndex (tree), nullptr);
    tree.setProperty (presetAmount, (double) readPresetAmount (tree), nullptr);

    // The framework binds every child with a matching id to its parameter, whatever the
    // child's type, so every such child is cleaned. A missing value becomes the default,
    // which is also what the framework would give it.
    for (auto child : tree)
    {
        dropRepeatedProperties (child);
        const int row = findParamIndex (child.getProperty (StateIds::paramId).toString().toRawUTF8());
        if (row >= 0)
            child.setProperty (StateIds::paramValue, (double) sanitisedPlainValue (paramTable[(size_t) row], child.getProperty (StateIds::paramValue)), nullptr);
    }

    return tree;
}
