#pragma once

// Recordings kept in testing/data with their true pitch, read as onset voices so that
// the measures of OnsetVoices.h score a corrector's output on them. Unlike the voices
// generated here, they come from outside our own voice model.

#include "OnsetVoices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef ZG_TESTING_DATA_DIR
#error "ZG_TESTING_DATA_DIR names the folder of the test data (set by testing/CMakeLists.txt)"
#endif

namespace fixtures
{
    inline std::string dataPath (const std::string& name) { return std::string (ZG_TESTING_DATA_DIR) + "/" + name; }

    struct WavData
    {
        double sampleRate = 0.0;
        std::vector<float> samples; // the channels' mean
    };

    // A RIFF WAVE file of 16-, 24- or 32-bit integer PCM or 32-bit float, mixed to mono.
    // Throws std::runtime_error on anything else.
    inline WavData readWav (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        auto u16 = [&] (size_t at) { return (uint32_t) bytes[at] | (uint32_t) bytes[at + 1] << 8; };
        auto u32 = [&] (size_t at) { return u16 (at) | u16 (at + 2) << 16; };
        if (bytes.size() < 12 || std::string (bytes.begin(), bytes.begin() + 4) != "RIFF"
            || std::string (bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
            throw std::runtime_error (path + ": not a RIFF WAVE file");

        uint32_t format = 0, channels = 0, bits = 0;
        WavData out;
        for (size_t pos = 12; pos + 8 <= bytes.size();)
        {
            const std::string id (bytes.begin() + (long) pos, bytes.begin() + (long) pos + 4);
            const size_t size = u32 (pos + 4), body = pos + 8;
            if (body + size > bytes.size())
                throw std::runtime_error (path + ": chunk " + id + " runs past the end");
            if (id == "fmt " && size >= 16)
            {
                format = u16 (body);
                channels = u16 (body + 2);
                out.sampleRate = u32 (body + 4);
                bits = u16 (body + 14);
                if (format == 0xfffe && size >= 26)
                    format = u16 (body + 24); // extensible: the sub-format's tag
            }
            else if (id == "data")
            {
                const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
                const bool floats = format == 3 && bits == 32;
                if (channels == 0 || ! (pcm || floats))
                    throw std::runtime_error (path + ": not 16/24/32-bit PCM or 32-bit float");
                const size_t width = bits / 8, frames = size / (width * channels);
                out.samples.assign (frames, 0.0f);
                for (size_t f = 0; f < frames; ++f)
                {
                    double sum = 0.0;
                    for (size_t c = 0; c < channels; ++c)
                    {
                        const size_t at = body + (f * channels + c) * width;
                        uint32_t raw = 0;
                        for (size_t b = 0; b < width; ++b)
                            raw |= (uint32_t) bytes[at + b] << (8 * b);
                        if (floats)
                        {
                            float v;
                            std::memcpy (&v, &raw, sizeof (v));
                            sum += v;
                        }
                        else
                        {
                            const int shift = 32 - (int) bits;
                            sum += (double) ((int32_t) (raw << shift) >> shift) / std::exp2 (bits - 1);
                        }
                    }
                    out.samples[f] = (float) (sum / channels);
                }
                return out;
            }
            pos = body + size + (size & 1);
        }
        throw std::runtime_error (path + ": no data chunk");
    }

    struct TruthRow
    {
        double f0Hz = 0.0, targetHz = 0.0;
        std::string region;
    };

    // The rows of a truth CSV (t, f0, target_hz, region; one per millisecond).
    inline std::vector<TruthRow> readTruth (const std::string& path)
    {
        std::ifstream file (path);
        if (! file)
            throw std::runtime_error (path + ": cannot be read");
        std::vector<TruthRow> rows;
        std::string line;
        std::getline (file, line); // the header
        while (std::getline (file, line))
        {
            std::stringstream fields (line);
            std::string t, f0, target, region;
            std::getline (fields, t, ',');
            std::getline (fields, f0, ',');
            std::getline (fields, target, ',');
            std::getline (fields, region);
            if (! region.empty() && region.back() == '\r')
                region.pop_back();
            rows.push_back ({ std::stod (f0), std::stod (target), region });
        }
        return rows;
    }

    // A fixture recording as an onset voice: the true f0 and target note at every sample
    // (the row of its millisecond), glides where the truth moves faster than 3 cents per millisecond
    // (the fixture's vibrato moves at most about 1.5), breath where the truth says so
    // (more than 10 ms from the voice), onsets and changes found from these.
    struct Fixture
    {
        onsetvoices::OnsetVoice voice;
        double sampleRate = 0.0;
    };

    inline Fixture loadFixture (const std::string& name)
    {
        constexpr double glideCentsPerMs = 3.0;
        const WavData wav = readWav (dataPath (name + ".wav"));
        const auto rows = readTruth (dataPath (name + ".truth.csv"));
        onsetvoices::OnsetVoice v;
        v.name = name;
        v.voice.samples = wav.samples;
        const size_t n = wav.samples.size();
        v.voice.f0Hz.assign (n, 0.0f);
        v.voice.gliding.assign (n, 0);
        v.targetHz.assign (n, 0.0f);
        std::vector<uint8_t> breathRows (rows.size(), 0);
        for (size_t r = 0; r < rows.size(); ++r)
            breathRows[r] = rows[r].region == "breath" ? 1 : 0;
        for (size_t k = 0; k < n; ++k)
        {
            const auto r = std::min (rows.size() - 1, (size_t) std::floor (1000.0 * (double) k / wav.sampleRate));
            v.voice.f0Hz[k] = (float) rows[r].f0Hz;
            v.targetHz[k] = (float) rows[r].targetHz;
            auto slope = [&] (size_t a, size_t b) {
                return rows[a].f0Hz > 0.0 && rows[b].f0Hz > 0.0 ? std::fabs (1200.0 * std::log2 (rows[b].f0Hz / rows[a].f0Hz))
                                                                : 0.0;
            };
            const double moving = std::max (r > 0 ? slope (r - 1, r) : 0.0, r + 1 < rows.size() ? slope (r, r + 1) : 0.0);
            v.voice.gliding[k] = moving > glideCentsPerMs ? 1 : 0;
        }
        onsetvoices::markBreath (v, 0, 0, wav.sampleRate);
        for (size_t r = 0; r < rows.size();)
        {
            size_t end = r;
            while (end < rows.size() && breathRows[end] == breathRows[r])
                ++end;
            if (breathRows[r] != 0)
                onsetvoices::markBreath (v, (size_t) std::lround ((double) r * 0.001 * wav.sampleRate),
                                         std::min (n, (size_t) std::lround ((double) end * 0.001 * wav.sampleRate)),
                                         wav.sampleRate);
            r = end;
        }
        onsetvoices::findOnsetsAndChanges (v);
        return { std::move (v), wav.sampleRate };
    }

    // A voice's stretches of held pitch: voiced, not gliding, at least 50 ms long, as
    // [first, end) sample spans.
    inline std::vector<std::pair<size_t, size_t>> heldStretches (const onsetvoices::OnsetVoice& v, double sr)
    {
        std::vector<std::pair<size_t, size_t>> stretches;
        const auto& f0 = v.voice.f0Hz;
        auto held = [&] (size_t n) { return f0[n] > 0.0f && v.voice.gliding[n] == 0; };
        const auto minLength = (size_t) std::lround (0.05 * sr);
        for (size_t n = 0; n < f0.size();)
        {
            if (! held (n))
            {
                ++n;
                continue;
            }
            size_t end = n;
            while (end < f0.size() && held (end))
                ++end;
            if (end - n >= minLength)
                stretches.push_back ({ n, end });
            n = end;
        }
        return stretches;
    }
}
