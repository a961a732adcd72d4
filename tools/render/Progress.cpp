/*
 * Redraws one stderr line in place with a carriage return as the work advances. Calls to update()
 * are thinned out before they reach draw(), and finish() ends the line once, called either by the
 * owner or by the destructor. After that, further updates and a second finish() do nothing.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

ProgressBar::ProgressBar (juce::String barLabel, double seconds, bool show)
    : label (std::move (barLabel)), totalSeconds (seconds), enabled (show && stderrIsTerminal())
{
}

ProgressBar::~ProgressBar()
{
    finish (false);
}

bool ProgressBar::stderrIsTerminal()
{
    return isatty (STDERR_FILENO) == 1;
}

void ProgressBar::update (double fractionDone)
{
    if (! enabled || finished)
        return;

    // A render makes thousands of blocks: redraw only when the shown value changes,
    // and at most every 50 ms.
    const int permille = (int) (std::clamp (fractionDone, 0.0, 1.0) * 1000.0);
    const auto now = juce::Time::getMillisecondCounter();
    // The time limit waits until something has been drawn, so the first update always shows. The
    // subtraction is unsigned and stays right when the millisecond counter wraps.
    if (permille == lastPermille || (lastPermille >= 0 && now - lastDrawMs < 50))
        return;
    lastPermille = permille;
    lastDrawMs = now;
    draw (permille / 1000.0);
}

void ProgressBar::draw (double fraction)
{
    constexpr int width = 32;
    const int filled = (int) std::lround (fraction * width);
    std::string bar ((size_t) filled, '#');
    bar.append ((size_t) (width - filled), '.');

    std::fprintf (stderr, "\r%s [%s] %5.1f %%  %.1f / %.1f s", label.toRawUTF8(), bar.c_str(), fraction * 100.0,
                  fraction * totalSeconds, totalSeconds);
    std::fflush (stderr);
}

void ProgressBar::finish (bool completed)
{
    if (! enabled || finished)
        return;
    finished = true;
    // Nothing drawn means no line to end.
    if (lastPermille >= 0)
    {
        if (completed)
            draw (1.0);
        std::fputc ('\n', stderr);
        std::fflush (stderr);
    }
}
