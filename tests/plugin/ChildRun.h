#pragma once

#include <juce_core/juce_core.h>

namespace testprocess
{
    struct RunResult
    {
        int exitCode = -1;   // -1: the program could not be started
        juce::String output; // stdout and stderr together
        bool timedOut = false;
    };

    // Runs a program to its end (or the timeout) and collects what it printed. Under Wine
    // a start now and then fails for no reason of the program's own (no output, no exit
    // code); a start is tried three times before that counts.
    // With killAtTimeout the output is read only once the program has ended, or been
    // killed at the timeout (timedOut): for programs that may hang, and print little.
    inline RunResult runToEnd (const juce::StringArray& command, int timeoutMs, bool killAtTimeout = false)
    {
        RunResult result;
        juce::ChildProcess process;
        bool started = false;
        for (int attempt = 0; attempt < 3 && ! started; ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep (200);
            started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        }
        if (! started)
            return result;
        if (killAtTimeout)
        {
            result.timedOut = ! process.waitForProcessToFinish (timeoutMs);
            if (result.timedOut)
                process.kill();
            result.exitCode = (int) process.getExitCode();
            result.output = process.readAllProcessOutput();
            return result;
        }
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        // JUCE's Windows pipe reader gives up as soon as the child has exited, even when
        // its last output has yet to show in the pipe (seen under Wine): read what is left.
        result.output += process.readAllProcessOutput();
        result.exitCode = (int) process.getExitCode();
        return result;
    }
    // The renderer built beside the tests (ZG_RENDER_EXE), and a run of it with args;
    // a build without it skips the tests that need it.
    inline bool rendererBuilt()
    {
#ifdef ZG_RENDER_EXE
        return juce::File (ZG_RENDER_EXE).existsAsFile();
#else
        return false;
#endif
    }

    inline RunResult runRenderer (const juce::StringArray& args, int timeoutMs, bool killAtTimeout = false)
    {
#ifdef ZG_RENDER_EXE
        juce::StringArray command { ZG_RENDER_EXE };
        command.addArray (args);
        return runToEnd (command, timeoutMs, killAtTimeout);
#else
        juce::ignoreUnused (args, timeoutMs, killAtTimeout);
        return {};
#endif
    }
}
