/*
 * Builds the standalone's window around a plug-in holder, which runs the audio device and the
 * processor. Sizes travel both ways: an editor that resizes itself makes Content, and through it
 * the window, follow, while a dragged window edge passes through EditorLimits, which asks the
 * editor's own constrainer, and then down to the editor. Changes of the device or the mute setting
 * swap the notice line and refit the content. Content uses the holder's processor and device
 * manager even in its destructor, so it is made after the holder's processor and deleted before
 * it.
 */
#include "StandaloneWindow.h"

namespace
{
    enum class Notice
    {
        none,       // the voice reaches the processor: no line
        noDevice,   // no audio device is open
        inputMuted, // a device is open, its input muted against feedback
    };

    juce::String noticeText (Notice notice)
    {
        switch (notice)
        {
            case Notice::noDevice:
                return "No audio device was found. Connect one, then choose it with Settings... "
                       "(also under Options > Audio/MIDI Settings...).";
            case Notice::inputMuted:
                return "The audio input is muted, so that the speakers cannot feed back into the "
                       "microphone. Unmute it with Settings...";
            case Notice::none:
                break;
        }
        return {};
    }

    // A missing device stops everything, so it is shown in a warning red; a muted input
    // is the safe default and only a reminder.
    juce::Colour noticeBackground (Notice notice)
    {
        return notice == Notice::noDevice ? juce::Colour (0xfff9d6d0) : juce::Colour (0xfffaf0c8);
    }

    juce::Colour noticeEdge (Notice notice)
    {
        return notice == Notice::noDevice ? juce::Colour (0xffb03a2e) : juce::Colour (0xffb8860b);
    }
} // namespace

// The editor, with the notice line above it while something keeps the voice out. The
// component is as large as the two together: when the editor changes its size (a page
// switch) or the line comes or goes, the window follows.
class StandaloneWindow::Content : public juce::Component,
                                  private juce::ChangeListener,
                                  private juce::Value::Listener,
                                  private juce::ComponentListener
{
public:
    static constexpr int noticeHeight = 30;

    explicit Content (StandaloneWindow& ownerWindow)
        : window (ownerWindow), line (*this)
    {
        auto& holder = window.getHolder();
        auto& processor = *holder.processor;
        // A processor without an editor of its own gets the framework's generic one. Either way
        // this component owns it.
        editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                            : new juce::GenericAudioProcessorEditor (processor));

        // Added hidden: show() below decides whether the line is visible.
        addChildComponent (line);
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
        }

        // The value is linked to the holder's before currentNotice() reads it, and the link also
        // reports later changes made elsewhere.
        inputMuted.referTo (holder.getMuteInputValue());
        inputMuted.addListener (this);
        holder.deviceManager.addChangeListener (this);

        // The line's visibility has to be settled before the fit, which counts its height only
        // while it shows. An editor of 800 by 600 gives a content of 800 by 630 with the line and
        // 800 by 600 without.
        notice = currentNotice();
        line.show (notice);
        fitAroundEditor();
    }

    ~Content() override
    {
        // The listeners are detached first, as the device manager outlives this component and
        // would otherwise call into a deleted object. The processor has to hear that its editor is
        // going before the editor is deleted, since it keeps a pointer to it.
        auto& holder = window.getHolder();
        holder.deviceManager.removeChangeListener (this);
        inputMuted.removeListener (this);
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            holder.processor->editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }

    // What the window holds around the editor: its native frame, its title bar and
    // border, and the notice line while it shows.
    juce::BorderSize<int> borderAroundEditor() const
    {
        // Stays at zero while the window has no native peer or the platform cannot yet tell its
        // frame size.
        juce::BorderSize<int> frame;
        if (auto* peer = window.getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                frame = *size;
        // The notice adds to the top only: a content border of 27 at the top and 1 elsewhere,
        // without a native frame, becomes 57 at the top.
        return frame.addedTo (window.getContentComponentBorder())
            .addedTo (juce::BorderSize<int> (line.isVisible() ? noticeHeight : 0, 0, 0, 0));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        if (line.isVisible())
            line.setBounds (area.removeFromTop (noticeHeight));

        if (editor == nullptr)
            return;
        // The editor may be scaled by a transform: place it in its own coordinates.
        const auto topLeft = area.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
        // When the editor started the change, its size is already right and only its place is set.
        // Otherwise the window was resized and the editor takes the remaining area, converted to
        // its own scale: at a scale of 2, an area of 800 by 600 below the line becomes 400 by 300
        // at (0, 15). The position is replaced because getLocalArea measures from the editor's
        // current origin.
        if (followingEditor)
            editor->setTopLeftPosition (topLeft.roundToInt());
        else
            editor->setBoundsConstrained (editor->getLocalArea (this, area.toFloat()).withPosition (topLeft).toNearestInt());
    }

private:
    class NoticeLine : public juce::Component
    {
    public:
        explicit NoticeLine (Content& ownerContent)
        {
            // Opaque is a promise that paint() covers every pixel, which it does: the bottom row
            // in the edge colour, the rest in the background colour.
            setOpaque (true);
            message.setColour (juce::Label::textColourId, juce::Colours::black);
            message.setMinimumHorizontalScale (0.7f);
            // The captured reference stays valid because this line is a member of the content it
            // refers to.
            settingsButton.onClick = [&ownerContent] { ownerContent.window.getHolder().showAudioSettingsDialog(); };
            addAndMakeVisible (message);
            addAndMakeVisible (settingsButton);
        }

        void show (Notice notice)
        {
            // The kind is kept for paint(), which picks its colours from it.
            shown = notice;
            message.setText (noticeText (notice), juce::dontSendNotification);
            setVisible (notice != Notice::none);
            repaint();
        }

        void paint (juce::Graphics& g) override
        {
            auto area = getLocalBounds();
            g.setColour (noticeEdge (shown));
            g.fillRect (area.removeFromBottom (1));
            g.setColour (noticeBackground (shown));
            g.fillRect (area);
        }

        void resized() override
        {
            // At a height of 30 the margins leave 20 for the row. In a width of 800 the button
            // takes the right 90 and the text gets 700.
            auto area = getLocalBounds().reduced (5);
            settingsButton.setBounds (area.removeFromRight (90));
            message.setBounds (area);
        }

    private:
        juce::Label message;
        juce::TextButton settingsButton { "Settings..." };
        Notice shown = Notice::none;
    };

    // A missing device outranks a muted input, since unmuting would bring no sound without one.
    // The mute counts only when the holder reports a possible feedback loop.
    Notice currentNotice() const
    {
        auto& holder = window.getHolder();
        if (holder.deviceManager.getCurrentAudioDevice() == nullptr)
            return Notice::noDevice;
        if (holder.getProcessorHasPotentialFeedbackLoop() && (bool) inputMuted.getValue())
            return Notice::inputMuted;
        return Notice::none;
    }

    void updateNotice()
    {
        // The device manager reports many kinds of change, so nothing is laid out again unless the
        // notice itself differs.
        const auto now = currentNotice();
        if (now == notice)
            return;
        notice = now;
        // The line is shown or hidden first because the fit reads its visibility. With an editor
        // 600 high the content grows to 630, and the editor keeps its size and moves down by 30.
        // The layout is then run explicitly, as setSize skips it when the size stays the same.
        line.show (notice);
        fitAroundEditor();
        resized();
    }

    // Makes this component as large as the editor plus the line.
    void fitAroundEditor()
    {
        if (editor == nullptr)
            return;
        // Measured in this component's coordinates, so a scaled editor counts at its visible size:
        // 800 by 600 at 1.5 takes 1200 by 900.
        const auto editorArea = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (editorArea.getWidth(), editorArea.getHeight() + (line.isVisible() ? noticeHeight : 0));
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateNotice(); }
    void valueChanged (juce::Value&) override { updateNotice(); }

    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        // The flag must be up before the fit, because setSize runs resized() at once. Moving the
        // editor there calls this method again, but the nested fit asks for the size already set
        // and so ends. The setter restores the earlier flag value on leaving.
        const juce::ScopedValueSetter<bool> following (followingEditor, true);
        fitAroundEditor();
    }

    StandaloneWindow& window;
    NoticeLine line;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    Notice notice = Notice::none;
    bool followingEditor = false; // the editor resized itself: move it, do not size it
};

void StandaloneWindow::EditorLimits::checkBounds (juce::Rectangle<int>& bounds,
                                                  const juce::Rectangle<int>& previousBounds,
                                                  const juce::Rectangle<int>& limits,
                                                  bool isStretchingTop,
                                                  bool isStretchingLeft,
                                                  bool isStretchingBottom,
                                                  bool isStretchingRight)
{
    // There is no content while the processor is being replaced, and an editor may lack a
    // constrainer; the limits set on this object itself then apply.
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    auto* editorConstrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (editorConstrainer == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        return;
    }

    // The editor's own rules decide its size; the window is that plus what surrounds it,
    // and keeps the edges that are not being dragged where they were.
    const auto border = content->borderAroundEditor();
    // The request is kept because the editor's constrainer may move the rectangle as well as size
    // it. With 57 above and 1 on the other sides, a window of 802 by 658 asks the editor for 800
    // by 600; if it allows only 780 by 585, the window becomes 782 by 643.
    const auto requested = bounds;
    border.subtractFrom (bounds);
    editorConstrainer->checkBounds (bounds, border.subtractedFrom (previousBounds), limits, isStretchingTop,
                                    isStretchingLeft, isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    bounds.setPosition (requested.getPosition());

    // Dragging only the top edge pins the bottom: with the old bottom at 700 and an allowed height
    // of 500, the top lands at 200. When neither or both edges of a pair are dragged, the
    // requested position stands.
    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());
    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());
    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());
    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::DocumentWindow (title,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setConstrainer (&editorLimits);
    // The false puts these buttons on the right, leaving the left end of the title bar to the
    // options button.
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // On the window itself, not in its content.
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };

    // Opens the audio device, restores the processor's state from the settings and
    // starts playing.
    holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);
    // The content reads the processor and its editor from the holder, so the holder must be
    // complete first.
    makeContent();

    // Where the window was when it last closed, kept on that screen; else centred.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Read only now, as making the content has already sized the window to the editor.
    auto area = getBounds();
    auto* props = holder->settings.get();
    if (props != nullptr && props->containsKey ("windowX") && props->containsKey ("windowY"))
    {
        const juce::Point<int> saved { props->getIntValue ("windowX"), props->getIntValue ("windowY") };
        if (const auto* display = displays.getDisplayForRect (area.withPosition (saved)))
        {
            const auto screen = display->userArea;
            // On a screen from 0 to 1920, a window 802 wide saved at 1500 is moved back to 1118.
            // The jmax covers a window larger than the screen, whose upper limit would fall below
            // the lower one; it is then placed at the screen's left or top edge.
            area.setPosition (juce::jlimit (screen.getX(), juce::jmax (screen.getX(), screen.getRight() - area.getWidth()), saved.x),
                              juce::jlimit (screen.getY(), juce::jmax (screen.getY(), screen.getBottom() - area.getHeight()), saved.y));
        }
    }
    else if (const auto* primary = displays.getPrimaryDisplay())
    {
        area.setCentre (primary->userArea.getCentre());
    }
    setBoundsConstrained (area);

    // The window may be resized only if the editor may. The false selects draggable borders
    // instead of a corner grip.
    if (auto* editor = holder->processor->getActiveEditor())
        setResizable (editor->isResizable(), false);
}

StandaloneWindow::~StandaloneWindow()
{
    // The position is written while the holder, which owns the settings object, still exists.
    // Playback then stops before the editor goes, and the holder goes last because the content's
    // destructor still uses it.
    if (auto* props = holder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }
    holder->stopPlaying();
    clearContentComponent();
    holder = nullptr;
}

void StandaloneWindow::closeButtonPressed()
{
    // Quitting from here ends the message loop directly, without passing through
    // systemRequestedQuit, so the state has to be saved first.
    holder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    // Placed after the base class has laid out the window. The height follows the title bar: a bar
    // of 26 gives a button 18 high.
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::makeContent()
{
    auto* content = new Content (*this);
    // Set before the window takes the content and resizes to it, so that a bounds check from then
    // on consults the new editor. The window owns the content and deletes it when it is cleared.
    editorLimits.content = content;
    setContentOwned (content, true);
}

void StandaloneWindow::showOptionsMenu()
{
    enum
    {
        // Ids start at 1 because the menu reports 0 when it is dismissed without a choice, which
        // ends in the default case.
        audioSettings = 1,
        saveState,
        loadState,
        resetState
    };
    juce::PopupMenu menu;
    menu.addItem (audioSettings, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem (saveState, "Save current state...");
    menu.addItem (loadState, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (resetState, "Reset to default state");

    // The menu answers later, when the window may already be gone; the safe pointer is null by
    // then.
    juce::Component::SafePointer<StandaloneWindow> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis] (int chosen) {
        if (safeThis == nullptr)
            return;
        switch (chosen)
        {
            case audioSettings: safeThis->holder->showAudioSettingsDialog(); break;
            case saveState: safeThis->holder->askUserToSaveState(); break;
            case loadState: safeThis->holder->askUserToLoadState(); break;
            case resetState: safeThis->resetToDefaultState(); break;
            default: break;
        }
    });
}

// Replaces the processor with a fresh one, and the order matters. Audio stops first, then the
// limits let go of the content, and the content goes with its editor before the processor that
// editor belongs to. The stored state is removed so that the old settings cannot be read back from
// there. Playback resumes once the new processor has its editor.
void StandaloneWindow::resetToDefaultState()
{
    holder->stopPlaying();
    editorLimits.content = nullptr;
    clearContentComponent();
    holder->deletePlugin();
    if (auto* props = holder->settings.get())
        props->removeValue ("filterState");
    holder->createPlugin();
    makeContent();
    holder->startPlaying();
}
