#pragma once

// Renders editor pages into images without a window and keeps them as PNG files
// under the build folder, where a person can look at them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace juce
{
    // Readable rectangles in test failures.
    inline void PrintTo (const Rectangle<int>& r, std::ostream* os)
    {
        *os << r.toString();
    }
}

namespace editorpictures
{
    inline juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    inline juce::File save (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (ZG_PICTURE_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return file;
    }

    // Pixels within a small distance of a colour, in a region.
    inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        int count = 0;
        const auto clipped = area.getIntersection (image.getBounds());
        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                    ++count;
            }
        return count;
    }
} // namespace editorpictures
