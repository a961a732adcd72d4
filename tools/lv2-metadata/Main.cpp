// zg-lv2-metadata BUNDLE VERSION: corrects what JUCE's LV2 manifest generator writes
// into BUNDLE/dsp.ttl, in place and idempotently. The build runs it after JUCE has
// written the bundle's Turtle files.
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

#include <cmath>
#include <cstdio>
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

    // One "plug:<id>" parameter description, from its first line to the blank line.
    void rewriteScalePoints (std::vector<std::string>& block)
    {
        double minimum = 0.0, maximum = 1.0;
        std::vector<size_t> valueLines;
        for (size_t i = 0; i < block.size(); ++i)
        {
            numberAfter (block[i], "\tlv2:minimum ", minimum);
            numberAfter (block[i], "\tlv2:maximum ", maximum);
            if (startsWith (block[i], "\t\trdf:value "))
                valueLines.push_back (i);
        }
        if (valueLines.size() < 2)
            return;

        // JUCE writes point i of n as i / (n - 1); choices step by one in plain units.
        const double step = (maximum - minimum) / (double) (valueLines.size() - 1);
        for (size_t i = 0; i < valueLines.size(); ++i)
            block[valueLines[i]] = "\t\trdf:value " + formatNumber (minimum + step * (double) i) + " ;";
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
                rewriteScalePoints (parameterBlock);
                result.insert (result.end(), parameterBlock.begin(), parameterBlock.end());
                parameterBlock.clear();
                inParameter = false;
            }
            continue;
        }

        if (startsWith (line, "plug:"))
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
        else
            result.push_back (line);
    }
    result.insert (result.end(), parameterBlock.begin(), parameterBlock.end());

    if (! writeLines (dspPath, result))
    {
        std::fprintf (stderr, "zg-lv2-metadata: error: cannot write %s\n", dspPath.c_str());
        return 1;
    }
    return 0;
}
