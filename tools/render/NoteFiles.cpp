/*
 * Turns a list of found notes into the bytes of a MIDI file or a CSV table and writes them to
 * disk. writeNotesFile() picks the form by extension, builds all the bytes in memory and passes
 * them to writeFileAtomically(). The MIDI path converts seconds to ticks, sorts note starts and
 * ends into one event list, and stores each event as the distance from the one before.
 */
#include "NoteFiles.h"

#include "AudioFiles.h"

#include <algorithm>
#include <cmath>

namespace
{
    void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.writeByte ((char) ((value >> (8 * i)) & 0xff));
    }

    // Splits the value into 7-bit groups, lowest first, then writes them in reverse with the top
    // bit set on all but the last byte. 480 is 3 * 128 + 96, so it becomes 0x83 0x60.
    void writeVariableLength (juce::MemoryOutputStream& out, juce::uint32 value)
    {
        juce::uint8 bytes[5];
        int n = 0;
        do
        {
            bytes[n++] = (juce::uint8) (value & 0x7f);
            value >>= 7;
        } while (value > 0 && n < 5);
        for (int i = n - 1; i >= 0; --i)
            out.writeByte ((char) (bytes[i] | (i > 0 ? 0x80 : 0)));
    }

    struct Event
    {
        juce::int64 tick;
        bool on;
        int note, velocity;
    };
}

juce::MemoryBlock makeMidiFile (const std::vector<FoundNote>& notes, double tempoBpm)
{
    const double ticksPerSecond = tempoBpm / 60.0 * midiTicksPerQuarter;
    std::vector<Event> events;
    for (const auto& n : notes)
    {
        const auto on = (juce::int64) std::llround (n.startSeconds * ticksPerSecond);
        // At least one tick long: with both ends on the same tick, the sort below would put the
        // note's end before its own start.
        const auto off = std::max (on + 1, (juce::int64) std::llround (n.endSeconds * ticksPerSecond));
        const int note = std::clamp (n.midiNote, 0, 127);
        // Velocity starts at 1 because a note on with velocity 0 means note off in MIDI.
        events.push_back ({ on, true, note, std::clamp (n.velocity, 1, 127) });
        events.push_back ({ off, false, note, 0 });
    }
    // At the same tick a note ends before the next one starts.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : (! a.on && b.on); });

    // The track is built apart from the file because its chunk header states its length first.
    juce::MemoryOutputStream track;
    writeVariableLength (track, 0);
    track.writeByte ((char) 0xff);
    track.writeByte (0x51);
    track.writeByte (3);
    // Microseconds per quarter note: 120 BPM gives 500000. tempoBpm must be above zero.
    writeBigEndian (track, (juce::uint32) std::lround (60000000.0 / tempoBpm), 3);

    juce::int64 previous = 0;
    for (const auto& e : events)
    {
        // The sort keeps this difference from going negative, which the unsigned cast could not
        // hold.
        writeVariableLength (track, (juce::uint32) (e.tick - previous));
        previous = e.tick;
        track.writeByte ((char) (e.on ? 0x90 : 0x80));
        track.writeByte ((char) e.note);
        track.writeByte ((char) (e.on ? e.velocity : 64));
    }
    writeVariableLength (track, 0);
    track.writeByte ((char) 0xff);
    track.writeByte (0x2f);
    track.writeByte (0);

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    writeBigEndian (file, 6, 4);
    writeBigEndian (file, 0, 2); // format 0
    writeBigEndian (file, 1, 2); // one track
    writeBigEndian (file, midiTicksPerQuarter, 2);
    file.write ("MTrk", 4);
    writeBigEndian (file, (juce::uint32) track.getDataSize(), 4);
    file.write (track.getData(), track.getDataSize());
    return file.getMemoryBlock();
}

juce::String makeNoteCsv (const std::vector<FoundNote>& notes)
{
    juce::String text ("start_s,end_s,note,midi,velocity,mean_before_c,spread_before_c,mean_after_c,spread_after_c\n");
    for (const auto& n : notes)
        text << juce::String (n.startSeconds, 4) << "," << juce::String (n.endSeconds, 4) << ","
             << midiNoteName (n.midiNote) << "," << n.midiNote << "," << n.velocity << ","
             << juce::String (n.meanDeviationBefore, 1) << "," << juce::String (n.spreadBefore, 1) << ","
             << juce::String (n.meanDeviationAfter, 1) << "," << juce::String (n.spreadAfter, 1) << "\n";
    return text;
}

bool isNotesFileName (const juce::File& file)
{
    return file.hasFileExtension ("mid;midi;csv");
}

juce::String writeNotesFile (const juce::File& file, const std::vector<FoundNote>& notes, double tempoBpm)
{
    juce::MemoryBlock bytes;
    // Any extension but csv ends up as MIDI, so unknown ones have to be turned away beforehand
    // with isNotesFileName().
    if (file.hasFileExtension ("csv"))
    {
        const auto text = makeNoteCsv (notes);
        bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    else
    {
        bytes = makeMidiFile (notes, tempoBpm);
    }
    if (auto problem = writeFileAtomically (file, bytes); problem.isNotEmpty())
        return problem.replace ("finished file", "notes");
    return {};
}
