/*
 * Turns a stream of peak levels into a falling bar, a held-peak mark and a clip light. update()
 * moves all three and asks for a repaint when one changed; paint() only reads them. The times
 * passed to update() are seconds and must come from one clock, since the fall, the hold and the
 * clip light are all measured between calls.
 */
#include "LevelMeter.h"

#include "Palette.h"

#include <cmath>
#include <tuple>

LevelMeter::LevelMeter (juce::String meterCaption, Ballistics ballistics)
    : caption (std::move (meterCaption)), b (ballistics), shownDb (ballistics.floorDb), heldDb (ballistics.floorDb)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

float LevelMeter::toDb (float gain) noexcept
{
    // Zero has no logarithm, so silence gets a very low figure that update() lifts to the floor. A
    // gain of 0.5 gives about -6 dB.
    return gain > 0.0f ? 20.0f * std::log10 (gain) : -1000.0f;
}

bool LevelMeter::update (float peakDb, double now)
{
    const auto before = std::make_tuple (shownDb, heldDb, clipLit);
    // A NaN or infinite level counts as the floor, so it cannot get stuck in the stored levels.
    const float peak = std::isfinite (peakDb) ? juce::jmax (peakDb, b.floorDb) : b.floorDb;
    // The first call, marked by the negative lastUpdate, and a clock that steps back both count as
    // no time passed.
    const double elapsed = lastUpdate < 0.0 ? 0.0 : juce::jmax (0.0, now - lastUpdate);
    lastUpdate = now;

    // Instant up, steady fall.
    shownDb = juce::jmax (peak, shownDb - b.releaseDbPerSecond * (float) elapsed);
    shownDb = juce::jmax (shownDb, b.floorDb);

    // An equal peak also restarts the hold time.
    if (peak >= heldDb)
    {
        heldDb = peak;
        heldSince = now;
    }
    else if (now - heldSince > b.holdSeconds)
    {
        // The mark falls as fast as the bar but never below it: at 24 dB per second, a tick of
        // 0.05 s takes off 1.2 dB.
        heldDb = juce::jmax (shownDb, heldDb - b.releaseDbPerSecond * (float) elapsed);
    }

    if (b.clipAtTop && peak >= b.topDb)
        lastClip = now;
    clipLit = now - lastClip <= b.clipSeconds;

    const bool changed = before != std::make_tuple (shownDb, heldDb, clipLit);
    if (changed)
        repaint();
    return changed;
}

float LevelMeter::proportion (float db) const noexcept
{
    // With a floor of -48 and a top of 0, -12 dB gives 36 / 48 = 0.75 of the bar. The two ends
    // must differ.
    return juce::jlimit (0.0f, 1.0f, (db - b.floorDb) / (b.topDb - b.floorDb));
}

void LevelMeter::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    const auto h = area.getHeight();

    g.setColour (palette::smallHeaderText);
    g.setFont (juce::Font (juce::jmin (10.0f, h), juce::Font::bold));
    g.drawText (caption, area.removeFromLeft (24.0f), juce::Justification::centredLeft, true);

    const auto clip = area.removeFromRight (juce::jmin (6.0f, area.getWidth()));
    area.removeFromRight (juce::jmin (2.0f, area.getWidth()));
    const auto bar = area.reduced (0.0f, h * 0.2f);

    g.setColour (palette::meter::track);
    g.fillRoundedRectangle (bar, 1.5f);
    g.setColour (palette::meter::bar);
    g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * proportion (shownDb)), 1.5f);

    if (heldDb > b.floorDb)
    {
        const auto x = bar.getX() + bar.getWidth() * proportion (heldDb);
        g.setColour (palette::meter::held);
        // At full scale x is the bar's right edge, so the mark moves back by its own width to stay
        // inside.
        g.fillRect (juce::Rectangle<float> (juce::jmin (x, bar.getRight() - 1.5f), bar.getY(), 1.5f, bar.getHeight()));
    }

    g.setColour (clipLit ? palette::meter::clip : palette::meter::track);
    g.fillRoundedRectangle (clip.reduced (0.0f, h * 0.2f), 1.5f);
}
