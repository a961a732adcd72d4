// zg-lv2-metadata BUNDLE VERSION: corrects what JUCE's LV2 manifest generator writes
// into BUNDLE/dsp.ttl and BUNDLE/ui.ttl, in place and idempotently, so that
// lv2_validate finds nothing to report. The build runs it after JUCE has written the
// bundle's Turtle files.
//
// - Version: LV2 has no major version (the URI names the product line) and reads
//   minor 0, or any odd minor or micro number, as a development build. JUCE writes
//   "2.0.0" as minor 0, micro 0; we write major.minor.patch as minor = major and
//   micro = 2 x (100 x minor + patch), so 2.0.0 is 2.0, 2.0.1 is 2.2 and 2.1.0 is 2.200:
//   every release stable and in order.
// - Maintainer: JUCE writes the web site and e-mail even when they are empty ("<>",
//   which resolves to the bundle itself); an empty one is left out.
// - Choice parameters: the parameters are carried in plain units (lv2:minimum and
//   lv2:maximum are plain), but JUCE writes their scale points as normalised 0...1
//   values; a host that offers the labels would then set "Stack 3" as 0.5 instead
//   of 2. The scale points are rewritten to the plain values they stand for.
// - Parameters: JUCE gives the choice and switch parameters lv2:portProperty, which
//   belongs to ports (neither Ardour nor jalv reads it on a parameter: they take the
//   kind from rdfs:range), and writes whole-numbered minimum, maximum and default as
//   integers under an rdfs:range of atom:Float. The property is dropped, the numbers are
//   written as decimals, and each parameter gets its unit (units:unit, which Ardour
//   shows) and a one-line rdfs:comment from the parameter table.
// - The plug-in: JUCE's class is the plain lv2:Plugin, and the doap:maintainer and
//   doap:release it writes apply to a doap:Project. The plug-in is also a doap:Project
//   and an lv2:PitchPlugin, under the product's licence (GPL-3.0-or-later).
// - The presets JUCE writes, one per program (the six factory presets), store the state
//   property <plugin:Program>, which nothing defines: it gets a definition and a label.
// - ui.ttl: ui:noUserResize is a feature, not extension data, and opts:interface is
//   extension data, not a feature; each is taken out of the list it does not belong
//   in. The deprecated ui:resize stays: jalv and Ardour (through suil) still offer it.

#include "ParamTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    struct Version
    {
        long major = 0, minor = 0, patch = 0;
    };

    bool parseVersion (const std::string& text, Version& version)
    {
        long parts[3] {};
        std::istringstream in (text);
        for (int i = 0; i < 3; ++i)
        {
            if (! (in >> parts[i]) || parts[i] < 0)
                return false;
            if (i < 2 && in.get() != '.')
                return false;
        }
        if (in.peek() != std::char_traits<char>::eof())
            return false;
        version = { parts[0], parts[1], parts[2] };
        return true;
    }

    bool startsWith (const std::string& line, const std::string& prefix)
    {
        return line.compare (0, prefix.size(), prefix) == 0;
    }

    // The number after `key` on a line such as "\tlv2:maximum 4\t ;".
    bool numberAfter (const std::string& line, const std::string& key, double& value)
    {
        if (! startsWith (line, key))
            return false;
        std::istringstream in (line.substr (key.size()));
        return static_cast<bool> (in >> value);
    }

    std::string formatNumber (double value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", value);
        return text;
    }

    // A number as a Turtle decimal ("24.0", "-0.3"), which reads as a float.
    std::string formatDecimal (double value)
    {
        auto text = formatNumber (value);
        if (text.find_first_of (".eEn") == std::string::npos)
            text += ".0";
        return text;
    }

    const char* lv2UnitFor (const std::string& unit)
    {
        static const std::pair<const char*, const char*> units[] {
            { "dB", "units:db" },
            { "ms", "units:ms" },
            { "Hz", "units:hz" },
            { "%", "units:pc" },
            { "c", "units:cent" },
            { "st", "units:semitone12TET" },
        };
        for (const auto& [ours, lv2] : units)
            if (unit == ours)
                return lv2;
        return nullptr;
    }

    std::string describeRow (const ParamRow& row)
    {
        std::string text = std::string (row.name) + " (" + row.group + "): ";
        if (row.kind == ParamKind::Bool)
            return text + "on or off";
        if (row.kind == ParamKind::Choice)
            return text + "one of " + std::to_string ((int) row.maxValue + 1) + " choices, by index";
        text += formatNumber (row.minValue) + " to " + formatNumber (row.maxValue);
        if (*row.unit != 0)
            text += std::string (" ") + row.unit;
        return text;
    }

    // Rewrites "\tKEY NUMBER TERMINATOR" with the number as a decimal.
    void rewriteNumberLine (std::string& line, const std::string& key)
    {
        double value = 0.0;
        if (! numberAfter (line, key, value))
            return;
        const auto terminator = line.find_last_of (";.");
        if (terminator == std::string::npos || terminator < key.size())
            return;
        line = key + formatDecimal (value) + " " + line.substr (terminator);
    }
    // One "plug:<id>" parameter description, from its first line to the blank line.
    void rewriteParameter (std::vector<std::string>& block)
    {
        const auto id = block.front().substr (std::strlen ("plug:"));
        const int row = findParamIndex (id.c_str());
        if (row < 0)
            return;
        const auto& param = paramTable[(size_t) row];

        double minimum = 0.0, maximum = 1.0;
        std::vector<size_t> valueLines;
        bool described = false;
        for (size_t i = 0; i < block.size(); ++i)
        {
            numberAfter (block[i], "\tlv2:minimum ", minimum);
            numberAfter (block[i], "\tlv2:maximum ", maximum);
            if (startsWith (block[i], "\t\trdf:value "))
                valueLines.push_back (i);
            described = described || startsWith (block[i], "\trdfs:comment ");
        }

        // JUCE writes point i of n as i / (n - 1); choices step by one in plain units.
        if (valueLines.size() >= 2)
        {
            const double step = (maximum - minimum) / (double) (valueLines.size() - 1);
            for (size_t i = 0; i < valueLines.size(); ++i)
                block[valueLines[i]] = "\t\trdf:value " + formatDecimal (minimum + step * (double) i) + " ;";
        }

        std::vector<std::string> result;
        for (auto line : block)
        {
            if (startsWith (line, "\tlv2:portProperty "))
                continue;
            for (const char* key : { "\tlv2:default ", "\tlv2:minimum ", "\tlv2:maximum " })
                rewriteNumberLine (line, key);
            result.push_back (line);
        }

        if (! described)
        {
            // The block ends with its last statement's " ." and then the blank line.
            auto last = result.end() - (result.back().empty() ? 2 : 1);
            if (last->size() >= 2 && last->compare (last->size() - 2, 2, " .") == 0)
            {
                last->replace (last->size() - 1, 1, ";");
                std::vector<std::string> extra;
                if (const char* unit = lv2UnitFor (param.unit))
                    extra.push_back (std::string ("\tunits:unit ") + unit + " ;");
                extra.push_back ("\trdfs:comment \"" + describeRow (param) + "\" .");
                result.insert (last + 1, extra.begin(), extra.end());
            }
        }
        block = result;
    }

    // ui.ttl: the one list entry that belongs in the other list goes.
    std::vector<std::string> rewriteUi (const std::vector<std::string>& lines)
    {
        std::vector<std::string> result;
        std::string section;
        for (const auto& line : lines)
        {
            if (startsWith (line, "\tlv2:"))
                section = line;
            const bool inExtensionData = startsWith (section, "\tlv2:extensionData");
            const bool inOptionalFeatures = startsWith (section, "\tlv2:optionalFeature");
            if ((inExtensionData && line == "\t\tui:noUserResize ,") || (inOptionalFeatures && line == "\t\topts:interface ,"))
                continue;
            result.push_back (line);
        }
        return result;
    }

    bool readLines (const std::string& path, std::vector<std::string>& lines)
    {
        std::ifstream in (path);
        if (! in)
            return false;
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        return true;
    }

    bool writeLines (const std::string& path, const std::vector<std::string>& lines)
    {
        std::ofstream out (path, std::ios::trunc);
        for (const auto& line : lines)
            out << line << '\n';
        out.flush();
        return static_cast<bool> (out);
    }
} // namespace

int main (int argc, char* argv[])
{
    Version version;
    if (argc != 3 || ! parseVersion (argv[2], version))
    {
        std::fprintf (stderr, "Usage: zg-lv2-metadata BUNDLE MAJOR.MINOR.PATCH\n");
        return 2;
    }

    const std::string dspPath = std::string (argv[1]) + "/dsp.ttl";
    std::vector<std::string> lines;
    if (! readLines (dspPath, lines))
    {
        std::fprintf (stderr, "zg-lv2-metadata: error: cannot read %s\n", dspPath.c_str());
        return 1;
    }

    bool hasLicence = false, definesProgram = false;
    for (const auto& line : lines)
    {
        hasLicence = hasLicence || startsWith (line, "\tdoap:license ");
        definesProgram = definesProgram || line == "plug:Program";
    }

    std::vector<std::string> result;
    std::vector<std::string> parameterBlock;
    bool inParameter = false;
    for (const auto& line : lines)
    {
        if (inParameter)
        {
            parameterBlock.push_back (line);
            if (line.empty())
            {
                rewriteParameter (parameterBlock);
                result.insert (result.end(), parameterBlock.begin(), parameterBlock.end());
                parameterBlock.clear();
                inParameter = false;
            }
            continue;
        }

        if (startsWith (line, "plug:") && line != "plug:Program")
        {
            inParameter = true;
            parameterBlock.push_back (line);
        }
        else if (startsWith (line, "\tlv2:minorVersion "))
            result.push_back ("\tlv2:minorVersion " + std::to_string (version.major) + " ;");
        else if (startsWith (line, "\tlv2:microVersion "))
            result.push_back ("\tlv2:microVersion " + std::to_string (2 * (100 * version.minor + version.patch)) + " ;");
        else if (line == "\t\tfoaf:homepage <> ;" || line == "\t\tfoaf:mbox <> ;")
            continue;
        else if (line == "\ta lv2:Plugin ;")
            result.push_back ("\ta lv2:Plugin , lv2:PitchPlugin , doap:Project ;");
        else
        {
            result.push_back (line);
            if (startsWith (line, "\tdoap:name ") && ! hasLicence)
                result.push_back ("\tdoap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;");
        }
    }
    result.insert (result.end(), parameterBlock.begin(), parameterBlock.end());

    if (! definesProgram)
    {
        if (! result.empty() && ! result.back().empty())
            result.emplace_back();
        result.push_back ("plug:Program");
        result.push_back ("\ta rdf:Property ;");
        result.push_back ("\trdfs:label \"Program\" ;");
        result.push_back ("\trdfs:comment \"The factory preset a preset applies, by its number in the preset list.\" ;");
        result.push_back ("\trdfs:range xsd:int .");
        result.emplace_back();
    }

    if (! writeLines (dspPath, result))
    {
        std::fprintf (stderr, "zg-lv2-metadata: error: cannot write %s\n", dspPath.c_str());
        return 1;
    }

    const std::string uiPath = std::string (argv[1]) + "/ui.ttl";
    std::vector<std::string> uiLines;
    if (readLines (uiPath, uiLines) && ! writeLines (uiPath, rewriteUi (uiLines)))
    {
        std::fprintf (stderr, "zg-lv2-metadata: error: cannot write %s\n", uiPath.c_str());
        return 1;
    }
    return 0;
}
