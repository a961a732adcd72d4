#include "StateReader.h"

#include "FactoryPresets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using StateIds::presetAmount;
using StateIds::presetIndex;
using StateIds::stateType;

namespace
{
    // "VC2!" read as a little-endian word: the framework's mark for binary-wrapped XML.
    constexpr juce::uint32 stateBlobMagic = 0x21324356;
    constexpr int stateBlobHeaderBytes = 8;

    // A complete state is about 5 KB. The cap keeps a wrongly chosen large file, a
    // device that never ends or a damaged blob from being read into memory.
    constexpr juce::int64 maxStateBytes = 1 << 20;

    // The framework's parser, its copies and the tree built from it recurse once per
    // nesting level. A state nests two deep; the limit leaves newer builds room and
    // bounds the recursion well inside any host thread's stack.
    constexpr int maxNestingDepth = 32;

    // Checks that a text is a document made of what our writer produces and the
    // framework's parser reads in full: an optional XML declaration, comments, one root
    // element with quoted attributes, text, character data, the five predefined entities
    // and character references, and nothing else. Refused, because the parser
    // mishandles them or they are not a state:
    // - a DOCTYPE, whose entities may pull in other files or expand into themselves;
    // - a processing instruction: inside an element it can send the parser round the
    //   same spot for ever;
    // - an unquoted attribute value or a stray character in a tag, where the parser
    //   silently stops and takes what it has read for the whole element;
    // - an entity that is not predefined (the parser reads "&<" as markup), or a
    //   character reference to no character;
    // - a document cut short, mismatched tags, anything after the root, nesting deeper
    //   than maxNestingDepth.
    // Returns what is wrong, or nothing.
    class DocumentCheck
    {
    public:
        explicit DocumentCheck (const std::string& textToCheck) : text (textToCheck) {}

        juce::String problem()
        {
            skipWhitespace();
            if (startsWith ("<?xml") && (isWhitespace (at (5)) || startsWith ("<?xml?>")))
            {
                const auto end = text.find ("?>", pos);
                if (end == std::string::npos || text.find ('<', pos + 1) < end)
                    return failure ("the XML declaration is not closed");
                pos = end + 2;
            }

            if (auto p = skipMisc(); p.isNotEmpty())
                return p;
            if (! startsWith ("<") || startsWith ("</"))
                return failure ("no root element");
            if (auto p = element(); p.isNotEmpty())
                return p;
            if (auto p = skipMisc(); p.isNotEmpty())
                return p;
            if (pos < text.size())
                return failure ("text after the root element");
            return {};
        }

    private:
        const std::string& text;
        size_t pos = 0;

        char at (size_t offset) const { return pos + offset < text.size() ? text[pos + offset] : '\0'; }
        bool startsWith (const char* s) const { return text.compare (pos, std::strlen (s), s) == 0; }
        static bool isWhitespace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
        static bool isNameStart (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
        static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

        juce::String failure (const juce::String& what) const
        {
            const auto line = 1 + std::count (text.begin(), text.begin() + (long) std::min (pos, text.size()), '\n');
            return what + " (line " + juce::String ((juce::int64) line) + ")";
        }

        void skipWhitespace()
        {
            while (pos < text.size() && isWhitespace (text[pos]))
                ++pos;
        }

        // Whitespace and comments, before and after the root.
        juce::String skipMisc()
        {
            for (;;)
            {
                skipWhitespace();
                if (startsWith ("<!--"))
                {
                    if (auto p = comment(); p.isNotEmpty())
                        return p;
                }
                else if (startsWith ("<!DOCTYPE") || startsWith ("<!doctype"))
                    return failure ("a DOCTYPE is not allowed");
                else if (startsWith ("<?"))
                    return failure ("processing instructions are not allowed");
                else
                    return {};
            }
        }

        juce::String comment()
        {
            const auto end = text.find ("-->", pos + 4);
            if (end == std::string::npos)
                return failure ("a comment is not closed");
            pos = end + 3;
            return {};
        }

        juce::String name (std::string& result)
        {
            const size_t start = pos;
            if (! isNameStart (at (0)))
                return failure ("a tag or attribute name is missing or starts with a character names cannot start with");
            while (pos < text.size() && isNameChar (text[pos]))
                ++pos;
            result.assign (text, start, pos - start);
            return {};
        }

        // After the '&': a predefined entity or a reference to a character XML allows.
        juce::String reference()
        {
            for (const char* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                if (startsWith (entity))
                {
                    pos += std::strlen (entity);
                    return {};
                }

            if (at (0) != '#')
                return failure ("an entity other than &amp; &lt; &gt; &quot; &apos;");
            ++pos;
            const bool hex = at (0) == 'x';
            if (hex)
                ++pos;

            long long code = 0;
            int digits = 0;
            for (;; ++pos, ++digits)
            {
                const char c = at (0);
                const int digit = (c >= '0' && c <= '9')        ? c - '0'
                                : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                                : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                                : -1;
                if (digit < 0 || digits >= 8)
                    break;
                code = code * (hex ? 16 : 10) + digit;
            }
            const bool isChar = code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
                             || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
            if (digits == 0 || at (0) != ';' || ! isChar)
                return failure ("a character reference to no character");
            ++pos;
            return {};
        }

        // A control character other than tab and line ends is no XML character.
        static bool isForbiddenControl (char c) { return (unsigned char) c < 0x20 && ! isWhitespace (c); }

        juce::String attributeValue()
        {
            const char quote = at (0);
            if (quote != '"' && quote != '\'')
                return failure ("an attribute value is not in quotes");
            for (++pos; pos < text.size() && text[pos] != quote; ++pos)
            {
                if (text[pos] == '<' || isForbiddenControl (text[pos]))
                    return failure ("an attribute value holds a character it cannot hold");
                if (text[pos] == '&')
                {
                    ++pos;
                    if (auto p = reference(); p.isNotEmpty())
                        return p;
                    --pos;
                }
            }
            if (pos >= text.size())
                return failure ("an attribute value is not closed");
            ++pos;
            return {};
        }

        // An element and everything inside it, without recursion: the open tags' names
        // are kept on a stack no deeper than maxNestingDepth.
        juce::String element()
        {
            std::vector<std::string> open;
            for (;;)
            {
                // At a '<' that opens a tag.
                ++pos;
                std::string tag;
                if (auto p = name (tag); p.isNotEmpty())
                    return p;

                bool selfClosing = false;
                for (;;)
                {
                    const size_t beforeSpace = pos;
                    skipWhitespace();
                    if (startsWith ("/>"))
                    {
                        pos += 2;
                        selfClosing = true;
                        break;
                    }
                    if (at (0) == '>')
                    {
                        ++pos;
                        break;
                    }
                    if (pos == beforeSpace)
                        return failure ("a stray character in the tag <" + juce::String (tag) + ">");

                    std::string attribute;
                    if (auto p = name (attribute); p.isNotEmpty())
                        return p;
                    skipWhitespace();
                    if (at (0) != '=')
                        return failure ("attribute " + juce::String (attribute) + " has no value");
                    ++pos;
                    skipWhitespace();
                    if (auto p = attributeValue(); p.isNotEmpty())
                        return p;
                }

                if (! selfClosing)
                {
                    if ((int) open.size() >= maxNestingDepth)
                        return failure ("elements nested deeper than " + juce::String (maxNestingDepth) + " levels");
                    open.push_back (std::move (tag));
                }

                // Content, up to the next tag that opens an element or the end of the
                // innermost open one.
                for (;;)
                {
                    if (open.empty())
                        return {};
                    if (pos >= text.size())
                        return failure ("the document ends inside <" + juce::String (open.back()) + ">");

                    const char c = text[pos];
                    if (c == '&')
                    {
                        ++pos;
                        if (auto p = reference(); p.isNotEmpty())
                            return p;
                    }
                    else if (c != '<')
                    {
                        if (isForbiddenControl (c))
                            return failure ("text holds a control character");
                        ++pos;
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (auto p = comment(); p.isNotEmpty())
                            return p;
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        const auto end = text.find ("]]>", pos + 9);
                        if (end == std::string::npos)
                            return failure ("a CDATA section is not closed");
                        pos = end + 3;
                    }
                    else if (startsWith ("</"))
                    {
                        pos += 2;
                        std::string closing;
                        if (auto p = name (closing); p.isNotEmpty())
                            return p;
                        skipWhitespace();
                        if (closing != open.back() || at (0) != '>')
                            return failure ("</" + juce::String (closing) + "> does not close <" + juce::String (open.back()) + ">");
                        ++pos;
                        open.pop_back();
                    }
                    else if (startsWith ("<?"))
                        return failure ("processing instructions are not allowed");
                    else if (startsWith ("<!"))
                        return failure ("a DOCTYPE or declaration is not allowed inside the root");
                    else
                        break; // a child element
                }
            }
        }
    };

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

    // Text up to the first zero byte, a UTF-8 byte-order mark skipped, malformed UTF-8
    // repaired.
    std::string decodeUtf8 (const char* bytes, size_t size)
    {
        const auto* begin = reinterpret_cast<const unsigned char*> (bytes);
        const auto* end = std::find (begin, begin + size, (unsigned char) 0);

        if (end - begin >= 3 && begin[0] == 0xef && begin[1] == 0xbb && begin[2] == 0xbf)
            begin += 3;

        return repairedUtf8 (begin, end);
    }

    std::unique_ptr<juce::XmlElement> parseStateText (const std::string& text, juce::String* problem)
    {
        const auto refused = [problem] (const juce::String& why) {
            if (problem != nullptr)
                *problem = why;
            return std::unique_ptr<juce::XmlElement>();
        };

        if (text.find_first_not_of (" \t\r\n") == std::string::npos)
            return refused ("is empty");
        if (auto why = DocumentCheck (text).problem(); why.isNotEmpty())
            return refused ("is not readable XML: " + why);

        // Parsed from a string, a document has no input source to open other files from.
        auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        if (xml == nullptr)
            return refused ("is not readable XML");
        return xml;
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

    std::optional<double> readNumber (const juce::XmlElement& element, const juce::Identifier& attribute)
    {
        if (! element.hasAttribute (attribute.toString()))
            return {};
        return parseDecimal (element.getStringAttribute (attribute));
    }

    // Anything that is not a number falls back to the parameter's default, as a
    // missing value does; a number is limited to the range (so 1e30 is the maximum),
    // and a switch or a choice takes the nearest whole index.
    float sanitisedPlainValue (const ParamRow& param, const juce::XmlElement& child)
    {
        const auto number = readNumber (child, StateIds::paramValue);
        if (! number.has_value())
            return param.defaultValue;

        double value = juce::jlimit ((double) param.minValue, (double) param.maxValue, *number);
        if (param.kind != ParamKind::Float)
            value = std::round (value);

        return (float) value;
    }

    // An index outside the list, or not a whole number, selects "Init (Clean)", which is
    // what applying such an index does; -1 (nothing chosen) is kept.
    int readPresetIndex (const juce::XmlElement& xml)
    {
        const auto number = readNumber (xml, presetIndex);
        const int numPresets = (int) getFactoryPresets().size();
        if (number.has_value() && *number == std::floor (*number) && *number >= -1.0 && *number < (double) numPresets)
            return (int) *number;

        return 0;
    }

    float readPresetAmount (const juce::XmlElement& xml)
    {
        const auto number = readNumber (xml, presetAmount);
        return number.has_value() ? (float) juce::jlimit (0.0, 1.0, *number) : 1.0f;
    }

    juce::ValueTree paramChild (int row, float plainValue)
    {
        juce::ValueTree child (StateIds::paramType);
        child.setProperty (StateIds::paramId, juce::String (paramTable[(size_t) row].id), nullptr);
        child.setProperty (StateIds::paramValue, plainValue, nullptr);
        return child;
    }
}

std::unique_ptr<juce::XmlElement> writeStateXml (const StateContents& contents, const juce::ValueTree& order)
{
    juce::ValueTree state (stateType);
    state.setProperty (StateIds::version, contents.version, nullptr);
    state.setProperty (presetIndex, contents.presetIndex, nullptr);
    // The float widened to a double, as the framework writes a parameter's value.
    state.setProperty (presetAmount, (double) contents.presetAmount, nullptr);
    if (contents.latencyMode != LatencyMode::studio)
        state.setProperty (StateIds::latencyMode, juce::String (latencyModeName (contents.latencyMode)), nullptr);

    std::vector<bool> written ((size_t) numParams, false);
    const auto add = [&] (int row) {
        if (row >= 0 && ! written[(size_t) row])
        {
            written[(size_t) row] = true;
            state.appendChild (paramChild (row, contents.values[(size_t) row]), nullptr);
        }
    };

    for (const auto& child : order)
        if (child.hasType (StateIds::paramType))
            add (findParamIndex (child.getProperty (StateIds::paramId).toString().toRawUTF8()));
    for (int row = 0; row < numParams; ++row)
        add (row);

    return state.createXml();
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
    const auto length = std::min ((size_t) declaredLength, available);
    if (length > (size_t) maxStateBytes)
        return {};

    return parseStateText (decodeUtf8 (bytes + stateBlobHeaderBytes, length), nullptr);
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file, juce::String* problem)
{
    const auto refused = [problem] (const juce::String& why) {
        if (problem != nullptr)
            *problem = why;
        return std::unique_ptr<juce::XmlElement>();
    };

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return refused ("cannot be opened (" + in.getStatus().getErrorMessage() + ")");

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, maxStateBytes + 1) > (size_t) maxStateBytes)
        return refused ("is larger than " + juce::String (maxStateBytes >> 20) + " MiB");

    return parseStateText (decodeUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()), problem);
}

juce::String stringFromUntrustedUtf8 (const char* bytes, size_t numBytes)
{
    const auto* begin = reinterpret_cast<const unsigned char*> (bytes);
    const auto text = repairedUtf8 (begin, begin + numBytes);
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

int readStateVersion (const juce::XmlElement& xml)
{
    const auto number = readNumber (xml, StateIds::version);
    if (number.has_value() && *number == std::floor (*number) && *number >= 0.0 && *number <= (double) std::numeric_limits<int>::max())
        return (int) *number;
    return 0;
}

juce::ValueTree readStateTree (const juce::XmlElement& xml)
{
    // Compared exactly: the framework's hasTagName ignores case, and a tree typed
    // "state" would rename the value-tree state itself.
    if (xml.getTagName() != stateType.toString())
        return {};

    // Versions 0 and 1 hold the same things and mean the same; a newer version's
    // additions are not read.
    juce::ValueTree tree (stateType);
    tree.setProperty (presetIndex, readPresetIndex (xml), nullptr);
    tree.setProperty (presetAmount, (double) readPresetAmount (xml), nullptr);
    // A name this build does not know (or studio) leaves the attribute out: studio.
    LatencyMode mode = LatencyMode::studio;
    if (latencyModeFromName (xml.getStringAttribute (StateIds::latencyMode).toRawUTF8(), mode) && mode != LatencyMode::studio)
        tree.setProperty (StateIds::latencyMode, juce::String (latencyModeName (mode)), nullptr);

    // The framework binds every child of the root that carries a parameter's id,
    // whatever its type, and the last such child sets the value. The child kept for a
    // row stands where its id first appears, so a state saves in the order it came.
    std::vector<const juce::XmlElement*> binding ((size_t) numParams, nullptr);
    std::vector<int> rows;
    for (const auto* child : xml.getChildIterator())
    {
        const int row = findParamIndex (child->getStringAttribute (StateIds::paramId).toRawUTF8());
        if (row < 0)
            continue;
        if (binding[(size_t) row] == nullptr)
            rows.push_back (row);
        binding[(size_t) row] = child;
    }

    for (int row : rows)
        tree.appendChild (paramChild (row, sanitisedPlainValue (paramTable[(size_t) row], *binding[(size_t) row])), nullptr);

    return tree;
}

LatencyMode readLatencyMode (const juce::ValueTree& tree)
{
    LatencyMode mode = LatencyMode::studio;
    latencyModeFromName (tree.getProperty (StateIds::latencyMode).toString().toRawUTF8(), mode);
    return mode;
}
