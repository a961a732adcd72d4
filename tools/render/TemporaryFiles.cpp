/*
 * Names unfinished output files, renames them onto their targets and deletes those still pending
 * when a signal ends the program. A RemovedOnSignal object claims one slot of a fixed table,
 * copies its path in and arms it; its destructor frees the slot. The signal handler walks the same
 * table without locks and deletes what is armed, but only once removeTemporaryFilesOnSignals has
 * installed it.
 */
#include "TemporaryFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

#if JUCE_WINDOWS
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace
{
    // The handlers may only touch what is safe in a signal handler: fixed slots, each
    // with an atomic state, whose path is written before the slot is armed and stays
    // as it is while armed.
#if JUCE_WINDOWS
    using PathChar = wchar_t;
#else
    using PathChar = char;
#endif
    constexpr size_t maxPathChars = 4096;

    struct Slot
    {
        enum State : int
        {
            free,
            // Taken, but the path is still being written, so the handlers pass over it.
            claimed,
            armed
        };
        std::atomic<int> state { free };
        std::array<PathChar, maxPathChars> path {};
    };

    static_assert (std::atomic<int>::is_always_lock_free, "the signal handlers read the slots' states");
    std::array<Slot, 64> slots;

    void removeArmedFiles()
    {
        for (auto& slot : slots)
            if (slot.state.load() == Slot::armed)
            {
#if JUCE_WINDOWS
                DeleteFileW (slot.path.data());
#else
                ::unlink (slot.path.data());
#endif
            }
    }

    extern "C" void removeTemporaryFilesAndStop (int signalNumber)
    {
        removeArmedFiles();
        static const char message[] = "\nzelvo-render: interrupted; the unfinished files are removed\n";
#if JUCE_WINDOWS
        _write (2, message, (unsigned int) sizeof (message) - 1);
#else
        // Plain write, because stdio is not allowed in a signal handler; the - 1 leaves out the
        // terminating zero.
        [[maybe_unused]] const auto written = ::write (2, message, sizeof (message) - 1);
#endif
        // Ended by the signal itself, so the exit status says what stopped the program.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    constexpr size_t maxNameBytes = 255;
}

juce::File temporarySiblingOf (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto suffixBytes = std::strlen ("-00000000.part");
    auto name = target.getFileName();
    // The dot and the 14-byte suffix leave 240 bytes for the name. Whole characters are dropped,
    // so no UTF-8 sequence is cut in two.
    while (name.isNotEmpty() && 1 + name.getNumBytesAsUTF8() + suffixBytes > maxNameBytes)
        name = name.dropLastCharacters (1);

    juce::Random random;
    for (;;)
    {
        const auto candidate = folder.getChildFile ("." + name + "-" + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8)
                                                    + ".part");
        if (! candidate.exists())
            return candidate;
    }
}

bool moveOntoTarget (const juce::File& temporary, const juce::File& target)
{
#if JUCE_WINDOWS
    return MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    // rename works only within one file system, which a temporary file in the target's own folder
    // satisfies.
    return std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
#endif
}

void removeTemporaryFilesOnSignals()
{
    std::signal (SIGINT, removeTemporaryFilesAndStop);
    std::signal (SIGTERM, removeTemporaryFilesAndStop);
#ifdef SIGHUP
    std::signal (SIGHUP, removeTemporaryFilesAndStop);
#endif
}

RemovedOnSignal::RemovedOnSignal (const juce::File& file)
{
#if JUCE_WINDOWS
    const auto path = file.getFullPathName();
    const auto* text = path.toWideCharPointer();
    const size_t length = std::wcslen (text);
#else
    const auto path = file.getFullPathName();
    const auto* text = path.toRawUTF8();
    const size_t length = std::strlen (text);
#endif
    // The longest path that fits is 4095 characters plus its zero. For a longer one, or when all
    // 64 slots are taken, slot stays -1 and the handlers do not know the file.
    if (length >= maxPathChars)
        return;

    for (int i = 0; i < (int) slots.size(); ++i)
    {
        // Set anew for each slot, since a failed exchange overwrites it with the state it found.
        int expected = Slot::free;
        if (slots[(size_t) i].state.compare_exchange_strong (expected, Slot::claimed))
        {
            auto& entry = slots[(size_t) i];
            std::copy (text, text + length, entry.path.begin());
            entry.path[length] = 0;
            // Stored last, so a handler that sees the slot armed also sees the whole path.
            entry.state.store (Slot::armed);
            slot = i;
            return;
        }
    }
}

RemovedOnSignal::~RemovedOnSignal()
{
    if (slot >= 0)
        slots[(size_t) slot].state.store (Slot::free);
}
