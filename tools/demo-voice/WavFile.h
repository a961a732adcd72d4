#pragma once

#include <string>
#include <vector>

// Writes mono samples (-1 ... 1) as a 16-bit PCM WAV file, with triangular dither.
// Returns false when the file cannot be written.
bool writeMonoWav16 (const std::string& path, const std::vector<float>& samples, int sampleRate);

// Writes mono samples as a 32-bit IEEE float WAV file, every sample as it is.
bool writeMonoWavFloat (const std::string& path, const std::vector<float>& samples, int sampleRate);
