/*
 * Turns mono float samples into a complete WAV image in memory and writes it to disk in one go.
 * Both writers follow the same path: the header first, with the data size known up front, then
 * each sample in order, then the file. Nothing is opened until the image is built.
 */
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
    void put16 (std::vector<unsigned char>& bytes, uint32_t v)
    {
        bytes.push_back ((unsigned char) (v & 0xff));
        bytes.push_back ((unsigned char) ((v >> 8) & 0xff));
    }

    void put32 (std::vector<unsigned char>& bytes, uint32_t v)
    {
        // The low half goes first, so the bytes come out little-endian whatever the machine:
        // 0x12345678 becomes 78 56 34 12.
        put16 (bytes, v & 0xffff);
        put16 (bytes, v >> 16);
    }

    void putTag (std::vector<unsigned char>& bytes, const char* tag)
    {
        // Copies exactly four characters without a terminator, which is why "fmt " carries its
        // trailing space.
        bytes.insert (bytes.end(), tag, tag + 4);
    }

    void putHeader (std::vector<unsigned char>& bytes, uint32_t dataBytes, uint16_t format, int sampleRate,
                    uint16_t bitsPerSample)
    {
        // RIFF header, a 16-byte "fmt " chunk, then "data".
        const uint16_t bytesPerFrame = bitsPerSample / 8;
        putTag (bytes, "RIFF");
        // Counts what follows this field: 4 for "WAVE", 24 for the fmt chunk and 8 for the data
        // chunk's head.
        put32 (bytes, 36 + dataBytes);
        putTag (bytes, "WAVE");
        putTag (bytes, "fmt ");
        put32 (bytes, 16);
        put16 (bytes, format);
        put16 (bytes, 1); // mono
        put32 (bytes, (uint32_t) sampleRate);
        put32 (bytes, (uint32_t) sampleRate * bytesPerFrame); // bytes per second
        put16 (bytes, bytesPerFrame);
        put16 (bytes, bitsPerSample);
        putTag (bytes, "data");
        put32 (bytes, dataBytes);
    }

    bool writeFile (const std::string& path, const std::vector<unsigned char>& bytes)
    {
        std::FILE* file = std::fopen (path.c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = std::fwrite (bytes.data(), 1, bytes.size(), file) == bytes.size();
        // The file is closed even after a short write, and a failed close counts as failure
        // because buffered bytes may only reach the disk there.
        return std::fclose (file) == 0 && written;
    }
}

bool writeMonoWav16 (const std::string& path, const std::vector<float>& samples, int sampleRate)
{
    const auto dataBytes = (uint32_t) (samples.size() * 2);
    std::vector<unsigned char> bytes;
    bytes.reserve (44 + dataBytes);
    putHeader (bytes, dataBytes, 1, sampleRate, 16); // PCM

    // Triangular dither of one step peak keeps the quiet ends of the notes free of
    // quantisation distortion; the generator is fixed so the file is reproducible.
    uint32_t state = 0x2545f491u;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value from 0 up to, but not including, 1.
        return (double) (state >> 8) / 16777216.0;
    };

    for (float s : samples)
    {
        const double dithered = (double) s * 32767.0 + (uniform() - uniform());
        // Dither can push a full-scale sample past the range: 32767.9 rounds to 32768 and is held
        // at 32767, where the cast alone would wrap to -32768.
        const auto v = (int16_t) std::clamp (std::lround (dithered), -32768L, 32767L);
        put16 (bytes, (uint16_t) v);
    }
    return writeFile (path, bytes);
}

bool writeMonoWavFloat (const std::string& path, const std::vector<float>& samples, int sampleRate)
{
    const auto dataBytes = (uint32_t) (samples.size() * 4);
    std::vector<unsigned char> bytes;
    bytes.reserve (44 + dataBytes);
    putHeader (bytes, dataBytes, 3, sampleRate, 32); // IEEE float
    for (float s : samples)
    {
        uint32_t v = 0;
        std::memcpy (&v, &s, sizeof (v));
        put32 (bytes, v);
    }
    return writeFile (path, bytes);
}
