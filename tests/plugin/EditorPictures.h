#pragma once

// Renders editor pages into images without a window and keeps them as PNG files
// under the build folder, where a person can look at them.

#include <juce_gui_basics/juce_gui_basics.h>

#if ZG_HAS_BINARY_DATA
#include "BinaryData.h"
#endif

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

    // The main-page picture as the editor decodes it (invalid when it is not built in).
    inline juce::Image artwork()
    {
#if ZG_HAS_BINARY_DATA
        int size = 0;
        if (const auto* data = BinaryData::getNamedResource ("zelvo_grusk_pro_ui_jpg", size))
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);
#endif
        return {};
    }

    // The pixels where two pictures of the same size differ.
    inline juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> bounds;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });
        return bounds;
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
