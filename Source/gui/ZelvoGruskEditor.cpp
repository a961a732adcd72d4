/*
 * Runs the plug-in window: a main page painted from a picture, and two side pages, the panels and
 * the mixer, under a shared header. The constructor builds the controls of all pages once;
 * switchTo then shows the ones a page needs, sets the size limits and lays them out. Parameter
 * controls mostly talk to the processor through attachments, while presets, the compare slots and
 * the doubler mode go through calls to it. A timer drives tick, which reads the processor's
 * display values and refreshes what changes without the user. Preset choices end in choosePreset
 * or loadPresetFrom, and showPresetOrigin then names what the processor reports.
 */
#include "ZelvoGruskEditor.h"

#include "../Parameters.h"
#include "../ZelvoGruskProcessor.h"
#include "FactoryPresets.h"
#include "Palette.h"

#include <cmath>

#if ZG_HAS_BINARY_DATA
#include "BinaryData.h"
#endif

using Attachments = juce::AudioProcessorValueTreeState;

namespace
{
    // Twenty ticks a second. Messages and knob read-outs start and end on ticks, so their times
    // are only as fine as this step.
    constexpr int displayTickMs = 50;
    constexpr int firstUserPresetId = 1001; // preset box item ids: factory 1 ... 6, user files from here
    constexpr const char* modifiedMark = " *";

    LevelMeter::Ballistics levelBallistics()
    {
        return {};
    }

    LevelMeter::Ballistics gainChangeBallistics()
    {
        LevelMeter::Ballistics b;
        b.floorDb = 0.0f; // no reduction
        b.topDb = 24.0f;  // the bar is full at 24 dB of reduction
        b.clipAtTop = false;
        return b;
    }

    // Without a documents folder this gives an empty File, which PresetList takes as "no user
    // presets".
    juce::File presetFolder()
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        return documents.isDirectory() ? documents : juce::File();
    }

    struct PanelEntry
    {
        int row;
        const char* caption; // empty: the row's host name
    };

    // One panel's rows. buildPanels adds the three lists one after the other, so their order here
    // is also the order of the widgets on the panel.
    struct PanelContents
    {
        editorlayout::PanelId id;
        const char* title;
        std::vector<PanelEntry> toggles, choices, knobs;
    };

    // The nine panels in creation order; within a panel toggles come first, then
    // drop-downs, then knobs.
    const std::vector<PanelContents>& panelContents()
    {
        using editorlayout::PanelId;
        // Built on the first call and kept. Each id must appear exactly once: buildPanels files
        // the panel under it, and resized goes through every place of panelById without a null
        // check.
        static const std::vector<PanelContents> contents {
            { PanelId::autoTune,
              "AUTO-TUNE",
              { { Param::tuneOn, "TUNE ON" } },
              { { Param::key, "Key" }, { Param::scale, "Scale" } },
              { { Param::tuneAmt, "Correction" },
                { Param::retune, "Retune" },
                { Param::humanize, "" },
                { Param::hyst, "Stickiness" },
                { Param::transpose, "" },
                { Param::fine, "" } } },
            { PanelId::doubler,
              "DOUBLER",
              {},
              { { Param::dblMode, "Mode" } },
              { { Param::dbl, "DOUBLER" },
                { Param::dblVoices, "Voices" },
                { Param::dblDelay, "Delay" },
                { Param::dblDetune, "Detune" },
                { Param::dblWidth, "Width" },
                { Param::dblTone, "Tone" },
                { Param::dblOct, "Octave Up" } } },
            { PanelId::compressor,
              "COMPRESSOR",
              { { Param::cpOn, "ON" } },
              {},
              { { Param::cpThr, "Threshold" },
                { Param::cpRatio, "Ratio" },
                { Param::cpAtk, "Attack" },
                { Param::cpRel, "Release" },
                { Param::cpMake, "Makeup" },
                { Param::cpMix, "Mix" } } },
            { PanelId::equalizer,
              "EQUALIZER",
              { { Param::eqOn, "ON" } },
              {},
              { { Param::hpFreq, "Low Cut" },
                { Param::lsGain, "Low Shelf" },
                { Param::b1g, "Bell 1" },
                { Param::b2g, "Bell 2" },
                { Param::b3g, "Bell 3" },
                { Param::hsGain, "High Shelf" } } },
            { PanelId::deEsser,
              "DE-ESSER",
              { { Param::dsOn, "ON" } },
              {},
              { { Param::dsFreq, "Freq" }, { Param::dsThr, "Threshold" }, { Param::dsAmt, "Amount" } } },
            { PanelId::saturation,
              "SATURATION",
              { { Param::satOn, "ON" } },
              {},
              { { Param::satDrive, "Drive" }, { Param::satMix, "Mix" } } },
            { PanelId::delay,
              "DELAY",
              { { Param::dlOn, "ON" }, { Param::dlSync, "SYNC" }, { Param::dlPing, "PING-PONG" } },
              {},
              { { Param::dlMix, "Mix" }, { Param::dlTime, "Time" }, { Param::dlFb, "Feedback" }, { Param::dlTone, "Tone" } } },
            { PanelId::reverb,
              "REVERB",
              { { Param::rvOn, "ON" } },
              {},
              { { Param::rvMix, "Mix" },
                { Param::rvSize, "Size" },
                { Param::rvDamp, "Damping" },
                { Param::rvPre, "Pre-Delay" },
                { Param::rvWidth, "Width" } } },
            { PanelId::output,
              "OUTPUT",
              { { Param::limOn, "LIMITER" } },
              {},
              { { Param::inGain, "Input" }, { Param::outGain, "Output" }, { Param::mix, "Dry/Wet" } } },
        };
        return contents;
    }

    // An invalid image is a normal result here, for a build without the picture or a resource that
    // is not found. The main page is then painted on the plain window fill.
    juce::Image decodeBackground()
    {
#if ZG_HAS_BINARY_DATA
        int size = 0;
        if (const auto* data = BinaryData::getNamedResource ("zelvo_grusk_pro_ui_jpg", size))
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);
#endif
        return {};
    }

    void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                         bool bold)
    {
        g.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
        g.drawText (text, area, juce::Justification::centredLeft, true);
    }
} // namespace

// The order of the steps matters. buildPanels has to run before the compressor panel is used, the
// mixer content and all panels must exist before switchTo lays them out, and the timer starts last
// so that the first tick finds everything in place.
ZelvoGruskEditor::ZelvoGruskEditor (ZelvoGruskProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      presetList (presetFolder()),
      inputMeter ("IN", levelBallistics()),
      outputMeter ("OUT", levelBallistics()),
      gainMeter ("GR", gainChangeBallistics()),
      panelGainMeter ({}, gainChangeBallistics())
{
    auto& state = processor.getValueTreeState();

    setLookAndFeel (&zelvoLook);
    setResizable (true, true);
    // Remembered so that switchTo can tell whether the constrainer in use is still the editor's
    // own or one that was set from outside.
    ownConstrainer = getConstrainer();
    // The promise to cover every pixel is kept by paint, which fills the whole window before
    // anything else.
    setOpaque (true);

    background = decodeBackground();

    for (size_t i = 0; i < editorlayout::mainKnobs.size(); ++i)
    {
        bigKnobs.push_back (std::make_unique<BigKnob> (state, editorlayout::mainKnobs[i], *this));
        auto& slider = bigKnobs.back()->slider;
        looks.add (slider, LookAssignments::When::always);
        slider.onDragStart = [this, i] { touchKnob (i, true); };
        slider.onDragEnd = [this, i] { touchKnob (i, false); };
        // The slider may be captured by reference because each BigKnob sits behind its own pointer
        // and does not move as the vector grows. Handing back the present drag flag lets a change
        // in mid-drag renew the read-out without ending the drag, and a wheel step without
        // starting one.
        slider.onValueChange = [this, i, &slider] {
            // A move that is the user's (a drag, the wheel, a key), not the host's.
            if (slider.isMouseButtonDown() || slider.hasKeyboardFocus (false) || slider.isMouseOver())
                touchKnob (i, readOutDragging[i]);
        };
    }

    const auto& mixRow = paramTable[Param::mix];
    mixFader.setSliderStyle (juce::Slider::LinearVertical);
    mixFader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    looks.add (mixFader, LookAssignments::When::always);
    // The fader has no text box, so its value appears in a bubble while it is dragged or hovered
    // over. The bubble is a child of the editor, and the hover one goes after 2000 ms.
    mixFader.setPopupDisplayEnabled (true, true, this, 2000);
    mixFader.setTextValueSuffix (" %");
    mixFader.setNumDecimalPlacesToDisplay (0);
    mixFader.setDoubleClickReturnValue (true, 100.0);
    mixFader.setTitle (mixRow.name);
    mixFader.setNameInBubble (true);
    addAndMakeVisible (mixFader);
    mixAttachment = widgetsetup::attach<Attachments::SliderAttachment> (state, Param::mix, mixFader);

    const std::pair<juce::ComboBox*, int> boxes[] { { &keyBox, Param::key }, { &scaleBox, Param::scale } };
    for (auto [box, row] : boxes)
    {
        // Both boxes get their items in this loop, ahead of the attachments below that select the
        // current one.
        widgetsetup::fillChoices (*box, row);
        looks.add (*box, LookAssignments::When::always);
        box->getProperties().set (ArtLookAndFeel::patchProperty, (int) palette::mainDropDownFill.getARGB());
        box->setTitle (paramTable[(size_t) row].name);
        addAndMakeVisible (*box);
    }
    keyAttachment = widgetsetup::attach<Attachments::ComboBoxAttachment> (state, Param::key, keyBox);
    scaleAttachment = widgetsetup::attach<Attachments::ComboBoxAttachment> (state, Param::scale, scaleBox);

    looks.add (tuneButton, LookAssignments::When::always);
    tuneButton.setTitle (paramTable[Param::tuneOn].name);
    addAndMakeVisible (tuneButton);
    tuneAttachment = widgetsetup::attach<Attachments::ButtonAttachment> (state, Param::tuneOn, tuneButton);

    // The mode list has no attachment. A click goes to the processor as a mode to apply, and the
    // selection shown comes back from the parameter at the next tick.
    modeList.onChange = [this] (int mode) { processor.applyDoublerMode (mode); };
    looks.add (modeList, LookAssignments::When::onMainPage);
    addAndMakeVisible (modeList);

    buildPanels();
    addChildComponent (proPage);

    mixerContent = std::make_unique<MapContent> (state);
    // The false leaves ownership with mixerContent, so the viewport does not delete it; the
    // destructor takes it out of the view again.
    mixerView.setViewedComponent (mixerContent.get(), false);
    mixerView.setScrollBarsShown (true, false);
    addChildComponent (mixerView);

    buildPresetBar();

    // The two page buttons work as switches: pressing the one of the open page leads back to the
    // main page, and its text then reads BACK.
    proPanelsButton.onClick = [this] { showPage (page == Page::proPanels ? Page::main : Page::proPanels); };
    openMixerButton.onClick = [this] { showPage (page == Page::mixer ? Page::main : Page::mixer); };
    looks.add (amountSlider, LookAssignments::When::onMainPage);
    looks.add (previousPresetButton, LookAssignments::When::onMainPage);
    looks.add (nextPresetButton, LookAssignments::When::onMainPage);
    looks.add (proPanelsButton, LookAssignments::When::onMainPage);
    looks.add (openMixerButton, LookAssignments::When::onMainPage);
    addAndMakeVisible (proPanelsButton);
    addAndMakeVisible (openMixerButton);
    saveButton.onClick = [this] { choosePresetFile (true); };
    loadButton.onClick = [this] { choosePresetFile (false); };
    addChildComponent (saveButton);
    addChildComponent (loadButton);

    buildCompare();
    for (auto* meter : { &inputMeter, &outputMeter, &gainMeter })
        addChildComponent (*meter);
    compressorPanel->setTitleExtra (&panelGainMeter);
    // An empty place, for the live-mode switch: it shows nothing of its own.
    liveModeSlot.setInterceptsMouseClicks (false, true);
    addChildComponent (liveModeSlot);
    liveModeSlot.addAndMakeVisible (latencyModeButton);
    // The header's latency line follows the mode.
    latencyModeButton.onModeChange = [this] {
        if (page != Page::main)
            repaint (editorlayout::header::latency);
    };

    // The pointer is fetched once so that a tick need not look the parameter up by name. It is
    // null when there is no such parameter, which tick checks.
    doublerModeValue = state.getRawParameterValue (paramTable[Param::dblMode].id);

    // The text boxes of the sliders took their colours when they were made, before
    // their sliders had a parent with this look; let them take them again.
    sendLookAndFeelChange();
    setMainPageFocusOrder();

    // A ring shows the control that has keyboard focus; clicks are watched to tell a
    // focus that came with the mouse, which needs none.
    addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // Calls switchTo directly because showPage does nothing when the page asked for is already the
    // current one, and the first layout has to happen in any case.
    switchTo (Page::main);
    startTimer (displayTickMs);
}

ZelvoGruskEditor::~ZelvoGruskEditor()
{
    // The timer and the listeners go first, so none of them calls into an editor that is partly
    // taken down.
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (this);
    // The file chooser's callback holds a bare pointer to this editor, so it must not outlive it.
    // The editor's own dialog wears zelvoLook and has to go while that look still exists.
    fileChooser.reset();
    ownDialog.reset();

    // The listed controls are handed back by `looks`; the editor lets go of its own.
    setLookAndFeel (nullptr);

    mixerView.setViewedComponent (nullptr, false);
}

void ZelvoGruskEditor::setMainPageFocusOrder()
{
    // Tab walks the main page as it reads: the preset bar, the pitch row, the knobs
    // row by row, the mode list and the dry/wet fader, then the page buttons.
    std::vector<juce::Component*> order { &presetBox, &previousPresetButton, &nextPresetButton, &amountSlider,
                                          &tuneButton, &keyBox, &scaleBox };
    for (auto& knob : bigKnobs)
        order.push_back (&knob->slider);
    // The compare, save and load buttons are hidden on the main page, yet they are numbered here
    // too, so a single order serves all pages.
    order.insert (order.end(), { &modeList, &mixFader, &proPanelsButton, &openMixerButton, &compareAButton,
                                 &compareBButton, &compareCopyButton, &saveButton, &loadButton });

    mixFader.setWantsKeyboardFocus (true);
    amountSlider.setWantsKeyboardFocus (true);
    // Numbering starts at 1 because JUCE reads 0 as "no explicit order".
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->setExplicitFocusOrder ((int) i + 1);
}

void ZelvoGruskEditor::buildPanels()
{
    auto& state = processor.getValueTreeState();
    for (const auto& contents : panelContents())
    {
        panels.push_back (std::make_unique<Panel> (contents.title, state));
        auto& panel = *panels.back();
        // A borrowed pointer for finding a panel by its id; the panels vector owns the panel.
        panelById[(size_t) contents.id] = &panel;
        proPage.addAndMakeVisible (panel);

        for (const auto& entry : contents.toggles)
            panel.addToggle (entry.row, entry.caption);
        for (const auto& entry : contents.choices)
            panel.addChoice (entry.row, entry.caption);
        for (const auto& entry : contents.knobs)
            panel.addKnob (entry.row, entry.caption);
    }

    // Looked up only after the loop, when the panel exists. This is the one panel whose info label
    // is made visible; tick writes the gain change into it.
    compressorPanel = &getPanel (editorlayout::PanelId::compressor);
    auto& info = compressorPanel->infoLabel;
    info.setJustificationType (juce::Justification::centredRight);
    info.setColour (juce::Label::textColourId, palette::gainChangeText);
    info.setFont (juce::Font (12.0f));
    info.setVisible (true);
}

void ZelvoGruskEditor::buildPresetBar()
{
    fillPresetBox();
    presetBox.setTitle ("Preset");
    // The folder is read again just before the list opens, so files saved or deleted in the
    // meantime are up to date.
    presetBox.beforePopup = [this] { fillPresetBox(); };
    // Turns an item id into a position in presetList. With six factory presets, id 1 is position
    // 0, id 6 is position 5 and id 1003 is 6 + 2 = 8. Id 0, which the box has while it shows a
    // text that matches no item, chooses nothing.
    presetBox.onChange = [this] {
        const int id = presetBox.getSelectedId();
        const int factory = (int) getFactoryPresets().size();
        if (id >= 1 && id <= factory)
            choosePreset (id - 1);
        else if (id >= firstUserPresetId)
            choosePreset (factory + id - firstUserPresetId);
    };

    amountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    amountSlider.setRange (0.0, 100.0, 1.0);
    amountSlider.setTextValueSuffix (" %");
    amountSlider.setTitle ("Preset Amount");
    // Set silently and before the callback exists, so opening the window does not apply a preset
    // over the current settings.
    amountSlider.setValue (processor.getPresetAmount() * 100.0, juce::dontSendNotification);
    // Moving the amount applies the current factory preset again at the new strength, 35 percent
    // going in as 0.35. showPresetOrigin disables the slider for other origins, where there is no
    // factory preset to blend.
    amountSlider.onValueChange = [this] {
        processor.applyFactoryPreset (processor.getPresetIndex(), (float) amountSlider.getValue() * 0.01f);
        // On the main page the percentage is painted by the editor and not by the slider, so its
        // area needs a repaint of its own.
        if (page == Page::main)
            repaint (editorlayout::scaled (editorlayout::canvas::amountArea, uiScale));
    };

    previousPresetButton.setTitle ("Previous preset");
    nextPresetButton.setTitle ("Next preset");
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };

    addAndMakeVisible (presetBox);
    addAndMakeVisible (amountSlider);
    addAndMakeVisible (previousPresetButton);
    addAndMakeVisible (nextPresetButton);
    showPresetOrigin();
}

void ZelvoGruskEditor::buildCompare()
{
    compareAButton.setTitle ("Compare: settings A");
    compareBButton.setTitle ("Compare: settings B");
    compareCopyButton.setTitle ("Compare: copy to the other settings");
    for (int slot : { 0, 1 })
    {
        auto& button = getCompareButton (slot);
        // A click must not flip the button by itself. showCompareSlot sets both from the
        // processor's slot, so pressing the active one leaves it on.
        button.setClickingTogglesState (false);
        button.onClick = [this, slot] {
            processor.switchCompareSlot (slot);
            showCompareSlot();
        };
        addChildComponent (button);
    }
    compareCopyButton.onClick = [this] { processor.copyCompareSlotToOther(); };
    addChildComponent (compareCopyButton);
    showCompareSlot();
}

void ZelvoGruskEditor::showCompareSlot()
{
    const int slot = processor.getCompareSlot();
    compareAButton.setToggleState (slot == 0, juce::dontSendNotification);
    compareBButton.setToggleState (slot == 1, juce::dontSendNotification);
    // The caption gives the direction of the copy, from the slot in use to the other one.
    compareCopyButton.setButtonText (slot == 0 ? "A>B" : "B>A");
}

void ZelvoGruskEditor::setUserPresetFolder (const juce::File& folder)
{
    presetList = PresetList (folder);
    fillPresetBox();
}

// Reads the folder and rebuilds the items in one go, because the ids stand for places in the list:
// firstUserPresetId + i has to mean the file i that presetList holds now.
void ZelvoGruskEditor::fillPresetBox()
{
    presetList.rescan();
    // Cleared silently, as a notification would run onChange and could choose a preset.
    presetBox.clear (juce::dontSendNotification);
    const auto& presets = getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        presetBox.addItem (juce::String (presets[i].name), (int) i + 1);
    const auto& files = presetList.getUserFiles();
    if (! files.isEmpty())
        presetBox.addSectionHeading ("USER PRESETS");
    for (int i = 0; i < files.size(); ++i)
        presetBox.addItem (files[i].getFileNameWithoutExtension(), firstUserPresetId + i);
    shownOriginVersion = -1; // the box lost its text: show the origin again
    showPresetOrigin();
}

void ZelvoGruskEditor::showPresetOrigin()
{
    const int version = processor.getPresetOriginVersion();
    const bool moved = processor.hasMovedSincePresetOrigin();
    // This runs on every tick, so it stops here unless the origin's version or the moved state
    // differs from what is shown. Setting shownOriginVersion to -1 is how other methods force a
    // refresh.
    if (version == shownOriginVersion && moved == shownMoved)
        return;
    shownOriginVersion = version;
    shownMoved = moved;

    // The box names what is playing: the factory preset last applied, the file loaded,
    // or "(custom)" for a state the host restored; a mark once a value moved since. The
    // amount blends a factory preset only, so it waits until one is chosen.
    const auto origin = processor.getPresetOrigin();
    juce::String name;
    switch (origin.kind)
    {
        case PresetOrigin::Kind::factory:
        {
            const int index = processor.getPresetIndex();
            // An index outside the factory list leaves the name empty, and an empty name gets no
            // mark either.
            if (index >= 0 && index < (int) getFactoryPresets().size())
                name = getFactoryPresets()[(size_t) index].name;
            break;
        }
        case PresetOrigin::Kind::file:
            name = origin.file.getFileNameWithoutExtension();
            break;
        case PresetOrigin::Kind::restored:
            name = "(custom)";
            break;
    }
    if (moved && origin.kind != PresetOrigin::Kind::restored && name.isNotEmpty())
        name += modifiedMark;
    // Silent again, since a text equal to an item's would select it and apply that preset anew.
    presetBox.setText (name, juce::dontSendNotification);

    const bool blending = origin.kind == PresetOrigin::Kind::factory;
    amountSlider.setEnabled (blending);
    amountSlider.setValue (processor.getPresetAmount() * 100.0, juce::dontSendNotification);
    if (page == Page::main)
        repaint (editorlayout::scaled (editorlayout::canvas::amountArea, uiScale));
}

// Takes a position in presetList, whether from the box or from the step buttons. A factory preset
// is blended at the slider's present amount, a file is loaded whole, and an empty entry for a
// position out of range changes nothing.
void ZelvoGruskEditor::choosePreset (int position)
{
    const auto entry = presetList.entry (position);
    if (entry.factoryIndex >= 0)
        processor.applyFactoryPreset (entry.factoryIndex, (float) amountSlider.getValue() * 0.01f);
    else if (entry.file != juce::File())
        loadPresetFrom (entry.file);
    // The box already shows the item that was picked. The forced refresh puts back the name of
    // what is really playing if the choice had no effect, as when a file fails to load.
    shownOriginVersion = -1;
    showPresetOrigin();
}

// The folder is read before the position is looked up, so both refer to the same list. If the
// current settings are not in it, next goes to the first preset and previous to the last.
void ZelvoGruskEditor::stepPreset (int direction)
{
    presetList.rescan();
    const int from = presetList.positionOf (processor.getPresetOrigin(), processor.getPresetIndex());
    const int to = presetList.step (from, direction);
    if (to >= 0)
        choosePreset (to);
}

// The extension is settled first, so that the file written, the origin noted and the name listed
// are one and the same. A failed write leaves the origin and the list as they were and shows the
// reason.
void ZelvoGruskEditor::savePresetAs (const juce::File& chosen)
{
    const auto file = ZelvoGruskProcessor::withPresetExtension (chosen);
    const auto saved = processor.writePresetFile (file);
    if (saved.failed())
    {
        showPresetMessage ("Not saved: " + saved.getErrorMessage());
        return;
    }
    // Noted before the box is filled again, because fillPresetBox ends by showing the origin,
    // which should by then be the new file.
    processor.notePresetFileSaved (file);
    fillPresetBox();
}

void ZelvoGruskEditor::loadPresetFrom (const juce::File& chosen)
{
    if (! processor.loadPresetFile (chosen))
        showPresetMessage ("Not a preset file");
    shownOriginVersion = -1;
    showPresetOrigin();
}

void ZelvoGruskEditor::showPresetMessage (const juce::String& message)
{
    presetMessage = message;
    // Zero stands for "not started". The display time then counts from the first tick that sees
    // the message, and a new message in place of an old one gets its full time.
    presetMessageUntil = 0.0; // the next tick starts its time
    repaint (presetMessageArea());
}

// The place depends on the current page, so painting, showing and removing a message all ask here
// rather than keep a rectangle.
juce::Rectangle<int> ZelvoGruskEditor::presetMessageArea() const
{
    if (page == Page::main)
        return editorlayout::scaled (editorlayout::canvas::presetMessage, uiScale);
    return editorlayout::layoutSidePage (getWidth(), getHeight()).presetMessage;
}

// Only leaves flags for the next tick, which alone works out the times. The read-out is painted by
// the editor over the picture, so its area is repainted here.
void ZelvoGruskEditor::touchKnob (size_t knob, bool dragging)
{
    readOutDragging[knob] = dragging;
    readOutTouched[knob] = true; // the next tick starts the two seconds
    if (page == Page::main)
        repaint (getReadOutArea (knob));
}

void ZelvoGruskEditor::showPage (Page newPage)
{
    if (newPage != page)
        switchTo (newPage);
}

void ZelvoGruskEditor::switchTo (Page newPage)
{
    // Each page keeps the size the user gave it for as long as this window is open.
    if (getWidth() > 0)
        pageSizes[(size_t) page] = juce::Point<int> (getWidth(), getHeight());
    // Set ahead of the size calls below, because they can lead straight into resized, which lays
    // out whatever page is current.
    page = newPage;

    const bool main = page == Page::main;
    for (auto& knob : bigKnobs)
        knob->slider.setVisible (main);
    // The preset box, its step buttons, the amount slider and the two page buttons are not in
    // these lists: they stay visible on every page and only change place.
    for (auto* c : std::initializer_list<juce::Component*> { &mixFader, &keyBox, &scaleBox, &tuneButton, &modeList })
        c->setVisible (main);
    proPage.setVisible (page == Page::proPanels);
    mixerView.setVisible (page == Page::mixer);
    for (auto* c : std::initializer_list<juce::Component*> { &saveButton, &loadButton, &compareAButton, &compareBButton,
                                                             &compareCopyButton, &inputMeter, &outputMeter, &gainMeter,
                                                             &liveModeSlot })
        c->setVisible (! main);

    looks.showPage (main);

    // The main page paints the percentage itself in paintAmountBox, so the slider shows its own
    // text box on the side pages only.
    if (main)
        amountSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    else
        amountSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 18);

    proPanelsButton.setButtonText (page == Page::proPanels ? "BACK" : "PRO PANELS");
    openMixerButton.setButtonText (page == Page::mixer ? "BACK" : "OPEN MIXER");

    using namespace editorlayout;
    const auto remembered = pageSizes[(size_t) page];
    if (main)
    {
        if (auto* c = getConstrainer())
        {
            // Dragging the window keeps the proportions of the design, which lets the main page's
            // layout work from the width alone. The side pages pass 0.0, which lifts the ratio.
            c->setFixedAspectRatio ((double) designWidth / (double) designHeight);
            // setResizeLimits acts on the editor's own constrainer. One that was set from outside
            // keeps its limits and is given only the aspect ratio.
            if (c == ownConstrainer)
                setResizeLimits (mainPageMinWidth, mainPageMinHeight, mainPageMaxWidth, mainPageMaxHeight);
        }
        setSize (remembered ? remembered->x : mainPageWidth, remembered ? remembered->y : mainPageHeight);
    }
    else
    {
        if (auto* c = getConstrainer())
        {
            c->setFixedAspectRatio (0.0);
            if (c == ownConstrainer)
                setResizeLimits (sidePageMinWidth, sidePageMinHeight, sidePageMaxWidth, sidePageMaxHeight);
        }
        setSize (remembered ? remembered->x : sidePageWidth, remembered ? remembered->y : sidePageHeight);
    }

    // setSize calls resized only when the size really changes. Two pages of equal size would
    // otherwise keep the old page's layout, so it is called here as well.
    resized();
    repaint();
}

// Places only the controls of the current page, so switchTo has to run it after every change of
// page. The shared controls get new bounds in both branches.
void ZelvoGruskEditor::resized()
{
    using namespace editorlayout;
    if (page == Page::main)
    {
        const auto layout = layoutMainPage (getWidth());
        // Pixels per canvas unit. Painting and the repaint areas of the main page use this same
        // factor, so it has to be current before either.
        uiScale = layout.uiScale;
        for (size_t i = 0; i < bigKnobs.size(); ++i)
            bigKnobs[i]->slider.setBounds (layout.knobs[i]);
        mixFader.setBounds (layout.mixFader);
        presetBox.setBounds (layout.presetBox);
        previousPresetButton.setBounds (layout.previousPreset);
        nextPresetButton.setBounds (layout.nextPreset);
        amountSlider.setBounds (layout.amountSlider);
        tuneButton.setBounds (layout.tuneButton);
        keyBox.setBounds (layout.keyBox);
        scaleBox.setBounds (layout.scaleBox);
        proPanelsButton.setBounds (layout.proPanelsButton);
        openMixerButton.setBounds (layout.openMixerButton);
        modeList.setBounds (layout.modeList);
        return;
    }

    // The side pages are laid out in pixels, with no canvas scale.
    uiScale = 1.0f;
    const auto layout = layoutSidePage (getWidth(), getHeight());
    presetBox.setBounds (layout.presetBox);
    previousPresetButton.setBounds (layout.previousPreset);
    nextPresetButton.setBounds (layout.nextPreset);
    amountSlider.setBounds (layout.amountSlider);
    proPanelsButton.setBounds (layout.proPanelsButton);
    openMixerButton.setBounds (layout.openMixerButton);
    saveButton.setBounds (layout.saveButton);
    loadButton.setBounds (layout.loadButton);
    compareAButton.setBounds (layout.compareA);
    compareBButton.setBounds (layout.compareB);
    compareCopyButton.setBounds (layout.compareCopy);
    inputMeter.setBounds (layout.inputMeter);
    outputMeter.setBounds (layout.outputMeter);
    gainMeter.setBounds (layout.gainMeter);
    liveModeSlot.setBounds (layout.liveModeSlot);
    // The button is a child of the slot, so its bounds are the slot's own area counted from 0, and
    // the slot has to be placed first.
    latencyModeButton.setBounds (liveModeSlot.getLocalBounds());
    mixerView.setBounds (layout.content);
    proPage.setBounds (layout.content);
    // The layout gives the width and the content its own height. Where that is taller than the
    // view, the vertical bar scrolls it.
    mixerContent->setSize (layout.mixerContentWidth, mixerContent->getContentHeight());
    // layout.panels must follow the order of PanelId, the same index buildPanels used to fill
    // panelById.
    for (size_t i = 0; i < panelById.size(); ++i)
        panelById[i]->setBounds (layout.panels[i]);
}

void ZelvoGruskEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette::windowFill);
    if (page == Page::main)
        paintMainPage (g);
    else
        paintHeader (g);
    // Painted last so that it lies over the page. The main page's scaling has ended by then, as
    // presetMessageArea already gives pixels.
    paintPresetMessage (g);
}

void ZelvoGruskEditor::paintMainPage (juce::Graphics& g)
{
    if (background.isValid())
    {
        // Resampling the 3840-wide picture is most of a repaint, so it is stretched
        // once per window size (at the display's pixel density) and then copied.
        const auto density = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int w = juce::roundToInt ((float) getWidth() * density);
        const int h = juce::roundToInt ((float) getHeight() * density);
        // The copy is made anew only when its pixel size changes. A window of 1000 x 600 at
        // density 2 needs one of 2000 x 1200, and moving it to a display with density 1 makes a
        // new one of 1000 x 600.
        if (w > 0 && h > 0 && (scaledBackground.getWidth() != w || scaledBackground.getHeight() != h))
            scaledBackground = background.rescaled (w, h, juce::Graphics::highResamplingQuality);
        if (scaledBackground.isValid())
            g.drawImage (scaledBackground, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    juce::Graphics::ScopedSaveState saved (g);
    // From here on everything is drawn in canvas units and scaled to pixels. The saved state
    // undoes the transform when the method returns.
    g.addTransform (juce::AffineTransform::scale (uiScale));
    paintAmountBox (g);
    tuner::paintMainPage (g, tunerReading, tunerText.get());
    paintReadOuts (g);
}

void ZelvoGruskEditor::paintAmountBox (juce::Graphics& g)
{
    using namespace editorlayout::canvas;
    g.setColour (palette::amountBox);
    g.fillRoundedRectangle ({ amountBox.x, amountBox.y, amountBox.w, amountBox.h }, 3.0f);
    // Dimmed while the amount waits for a factory preset to blend.
    g.setColour (amountSlider.isEnabled() ? palette::amountText : palette::amountText.withMultipliedAlpha (0.4f));
    g.setFont (juce::Font (19.0f));
    // The slider moves in steps of 1, so the cast to int drops nothing from the value.
    g.drawText (juce::String ((int) amountSlider.getValue()) + " %",
                juce::Rectangle<float> (amountText.x, amountText.y, amountText.w, amountText.h),
                juce::Justification::centred, true);
}

void ZelvoGruskEditor::paintReadOuts (juce::Graphics& g)
{
    // The value of a knob while it is touched and for a while after, on a plate over its
    // painted caption, in the lettering of the captions.
    for (size_t i = 0; i < bigKnobs.size(); ++i)
    {
        if (! isReadOutShown (i))
            continue;
        const auto r = editorlayout::readOutRect (editorlayout::mainKnobs[i]);
        const juce::Rectangle<float> plate (r.x, r.y, r.w, r.h);
        g.setColour (palette::readOutPlate);
        g.fillRoundedRectangle (plate, 4.0f);
        auto font = juce::Font (editorlayout::readOutTextHeight, juce::Font::bold);
        font.setExtraKerningFactor (0.12f);
        g.setFont (font);
        auto& slider = bigKnobs[i]->slider;
        g.setColour (palette::engraving);
        // The text comes from the slider, so the read-out shows the value with the slider's own
        // decimals and unit.
        g.drawText (slider.getValueText (slider.getValue()), plate, juce::Justification::centred, true);
    }
}

void ZelvoGruskEditor::paintPresetMessage (juce::Graphics& g)
{
    if (presetMessage.isEmpty())
        return;
    g.setColour (accentColour);
    const auto area = presetMessageArea();
    // The letter size follows the height of the area, so on the main page the message grows and
    // shrinks with the window.
    const auto font = juce::Font ((float) area.getHeight() * 0.85f, juce::Font::bold);
    g.setFont (font);
    g.drawFittedText (fitPresetMessage (presetMessage, font, area.getWidth()), area,
                      page == Page::main ? juce::Justification::centredRight : juce::Justification::centredLeft, 1,
                      presetMessageSqueeze);
}

// The width is tested at the tightest squeeze that drawFittedText may use. "Not saved: No access
// (Permission denied)" becomes "Not saved: No access" when it is too long. A message without
// brackets comes back whole, and the shortened one is not measured again.
juce::String ZelvoGruskEditor::fitPresetMessage (const juce::String& message, const juce::Font& font, int width)
{
    // The system's own words in brackets ("(Permission denied)") are the first to go
    // where the sentence does not fit even squeezed; what is left still says why.
    const auto fits = [&font, width] (const juce::String& text) {
        return font.getStringWidthFloat (text) * presetMessageSqueeze <= (float) width;
    };
    if (fits (message) || ! message.contains (" ("))
        return message;
    return message.upToFirstOccurrenceOf (" (", false, false);
}

void ZelvoGruskEditor::paintHeader (juce::Graphics& g)
{
    g.setColour (palette::headerStrip);
    g.fillRect (0, 0, getWidth(), editorlayout::headerHeight);

    using namespace editorlayout::header;
    g.setColour (accentColour);
    drawFittedText (g, "ZELVO GRUSK", title, titleHeight, true);
    g.setColour (palette::subtitle);
    drawFittedText (g, "ALL-IN-ONE  2 PRO  -  quenderhal", subtitle, subtitleHeight, true);
    g.setColour (palette::smallHeaderText);
    drawFittedText (g, "Latency " + juce::String (processor.getLatencySamples()) + " samples (reported to host)",
                    latency, latencyHeight, false);

    // The tuner lines end before the preset box. Its left edge comes from the same layout call
    // that resized uses, so the two agree at every window width.
    tuner::paintHeader (g, tunerText.get(), editorlayout::layoutSidePage (getWidth(), getHeight()).presetBox.getX());
}

juce::Rectangle<int> ZelvoGruskEditor::getReadOutArea (size_t knob) const
{
    // The plate is drawn in canvas units, smoothed at its edges: a pixel more all round.
    return editorlayout::scaled (editorlayout::readOutRect (editorlayout::mainKnobs[knob]), uiScale).expanded (2);
}

juce::Rectangle<int> ZelvoGruskEditor::getTunerRepaintArea() const
{
    if (page == Page::main)
        return editorlayout::scaled (editorlayout::canvas::tunerArea, uiScale);
    // The tuner's own lines only: the meters and buttons beside them repaint themselves.
    return editorlayout::header::tunerLine.getUnion (editorlayout::header::tunerCaption);
}

void ZelvoGruskEditor::timerCallback()
{
    tick (juce::Time::getMillisecondCounterHiRes());
}

// Everything timed on this page takes its time from nowMs. The tuner reading is made before
// tunerText.update, which needs it, and the repaint then shows both the live and the held one.
void ZelvoGruskEditor::tick (double nowMs)
{
    lastTickMs = nowMs;
    if (compressorPanel != nullptr)
        compressorPanel->infoLabel.setText (tuner::gainChangeText (processor.gainChangeDisplay.load()),
                                            juce::dontSendNotification);

    if (doublerModeValue != nullptr)
        modeList.setSelected ((int) doublerModeValue->load());
    latencyModeButton.refresh(); // a host's restore may have switched it

    tunerReading = tuner::read (processor.pitchValidDisplay.load(), processor.detectedPitchDisplay.load(),
                                processor.targetPitchDisplay.load());
    tunerText.update (tunerReading, nowMs);
    repaint (getTunerRepaintArea());

    updateMeters (nowMs);
    showPresetOrigin();
    // The slot can change without a click on these buttons. A's toggle state tells which slot is
    // shown, 0 when it is on, and the buttons are touched only when the processor disagrees.
    if (processor.getCompareSlot() != (compareAButton.getToggleState() ? 0 : 1))
        showCompareSlot();

    if (presetMessage.isNotEmpty())
    {
        // The first tick after showPresetMessage sets the end time, and later ones compare against
        // it. The repaint is only a request that is carried out after this method, so the text is
        // already gone when the area is painted.
        if (presetMessageUntil == 0.0)
            presetMessageUntil = nowMs + presetMessageSeconds * 1000.0;
        else if (nowMs >= presetMessageUntil)
        {
            repaint (presetMessageArea());
            presetMessage.clear();
        }
    }

    for (size_t i = 0; i < bigKnobs.size(); ++i)
    {
        // A drag moves the end time forward on every tick, while a single touch does so once. With
        // readOutSeconds at 2, a knob let go just before the tick at 5000 ms keeps its plate until
        // the first tick at or after 7000.
        if (readOutDragging[i] || readOutTouched[i])
            readOutUntil[i] = nowMs + readOutSeconds * 1000.0;
        // Taken back once it has been used; otherwise the read-out would be renewed on each tick
        // and never expire.
        readOutTouched[i] = false;
        // Just expired: take the plate away.
        if (readOutUntil[i] > 0.0 && readOutUntil[i] <= nowMs)
        {
            readOutUntil[i] = 0.0;
            if (page == Page::main)
                repaint (getReadOutArea (i));
        }
    }
}

void ZelvoGruskEditor::updateMeters (double nowMs)
{
    // The meters count in seconds, the ticks in milliseconds.
    const double now = nowMs / 1000.0;
    // The sign is turned because the gain meters run upwards from 0 to 24 dB: a gain change of -6
    // dB arrives as 6.
    const float gainChange = -processor.gainChangePeakDisplay.load();
    inputMeter.update (LevelMeter::toDb (processor.inputPeakDisplay.load()), now);
    outputMeter.update (LevelMeter::toDb (processor.outputPeakDisplay.load()), now);
    gainMeter.update (gainChange, now);
    panelGainMeter.update (gainChange, now);
}

// The constructor registered the editor as a listener to its children as well, so this also sees
// clicks that land on any control inside it.
void ZelvoGruskEditor::mouseDown (const juce::MouseEvent&)
{
    lastPointerPress = juce::Time::getMillisecondCounter();
}

void ZelvoGruskEditor::globalFocusChanged (juce::Component* focused)
{
    // Focus changes are reported for the whole application; those outside this editor are ignored.
    if (focused == nullptr || ! isParentOf (focused))
        return;
    // The ring is for the keyboard's way through the controls; one that was just
    // clicked shows where the pointer is already.
    const bool byPointer = juce::Time::getMillisecondCounter() - lastPointerPress < 400;
    // A press at 10000 ms with the focus arriving at 10010 gives no ring, while a Tab at 10500
    // does. The setting is made anew each time a control gains focus, so one that was clicked
    // earlier can still show a ring later.
    focused->setHasFocusOutline (! byPointer);
}

void ZelvoGruskEditor::choosePresetFile (bool saving)
{
    const auto start = presetList.getUserFolder();
    if (! platformDialogsAllowed || ! juce::FileChooser::isPlatformDialogAvailable())
    {
        launchOwnDialog (saving, start);
        return;
    }

    // The chooser works in the background and has to stay alive until it calls back, so it is kept
    // in a member. Opening another replaces it.
    fileChooser = std::make_unique<juce::FileChooser> (saving ? "Save preset" : "Load preset", start, "*.zgpreset");
    const int mode = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting
                            : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    fileChooser->launchAsync (mode, [this, saving] (const juce::FileChooser& chooser) {
        finishChoice (saving, chooser.getResult());
    });
}

// Both dialogs end here. A cancelled one gives an empty File, so nothing happens. Saving accepts a
// name that does not exist yet, while loading needs a file that does.
void ZelvoGruskEditor::finishChoice (bool saving, const juce::File& chosen)
{
    if (saving)
    {
        if (chosen != juce::File())
            savePresetAs (chosen);
    }
    else if (chosen.existsAsFile())
    {
        loadPresetFrom (chosen);
    }
}

void ZelvoGruskEditor::launchOwnDialog (bool saving, const juce::File& start)
{
    // The framework's own dialog, where the platform has none, dressed in our look: its
    // browser, filter and window live together and go when the dialog closes.
    struct Dialog : public juce::Component
    {
        Dialog (bool save, const juce::File& from, juce::LookAndFeel& look)
            : filter ("*.zgpreset", {}, "Presets"),
              browser ((save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                             : juce::FileBrowserComponent::openMode)
                           | juce::FileBrowserComponent::canSelectFiles,
                       from, &filter, nullptr),
              box (save ? "Save preset" : "Load preset", {}, browser, save, palette::frame::dialogBackground)
        {
            box.setLookAndFeel (&look);
        }
        ~Dialog() override { box.setLookAndFeel (nullptr); }

        // The order of these members matters: the browser keeps a pointer to the filter and the
        // box a reference to the browser. They are destroyed in reverse, so neither loses what it
        // refers to.
        juce::WildcardFileFilter filter;
        juce::FileBrowserComponent browser;
        juce::FileChooserDialogBox box;
    };

    // Removes a dialog that is still open before another is made, so there is one at most.
    ownDialog.reset();
    auto dialog = std::make_unique<Dialog> (saving, start, zelvoLook);
    // The reference stays good after the move below, which hands over the pointer and leaves the
    // dialog itself where it is.
    auto& box = dialog->box;
    ownDialog = std::move (dialog);
    // The width follows the window between 360 and 600: a window of 300 gets 360, one of 450 gets
    // 450 and one of 1200 gets 600.
    box.centreAroundComponent (this, juce::jmin (600, juce::jmax (getWidth(), 360)), 500);
    box.setVisible (true);
    // The editor may be closed while the dialog is open, so the callback holds a SafePointer,
    // which turns null with it. The closing false tells JUCE not to delete the box, since it is
    // part of ownDialog.
    box.enterModalState (true, juce::ModalCallbackFunction::create ([safe = SafePointer<ZelvoGruskEditor> (this), saving] (int result) {
                             if (safe == nullptr || safe->ownDialog == nullptr)
                                 return;
                             auto& own = static_cast<Dialog&> (*safe->ownDialog);
                             // The file is read out while the browser still exists and kept as a
                             // copy. A result of 0 means the dialog was cancelled.
                             const auto chosen = result != 0 ? own.browser.getSelectedFile (0) : juce::File();
                             // The dialog may not be deleted inside its own callback.
                             juce::MessageManager::callAsync ([safe] {
                                 // Checked a second time because this runs later from the message
                                 // queue, and the editor can be gone by then.
                                 if (safe != nullptr)
                                     safe->ownDialog.reset();
                             });
                             safe->finishChoice (saving, chosen);
                         }),
                         false);
}
