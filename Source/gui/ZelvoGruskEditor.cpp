#include "ZelvoGruskEditor.h"

#include "../Parameters.h"
#include "../ZelvoGruskProcessor.h"
#include "FactoryPresets.h"
#include "Palette.h"

#if ZG_HAS_BINARY_DATA
#include "BinaryData.h"
#endif

using Attachments = juce::AudioProcessorValueTreeState;

namespace
{
    constexpr int displayTickMs = 50;

    struct PanelEntry
    {
        int row;
        const char* caption; // empty: the row's host name
    };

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

ZelvoGruskEditor::ZelvoGruskEditor (ZelvoGruskProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    auto& state = processor.getValueTreeState();

    setLookAndFeel (&zelvoLook);
    setResizable (true, true);
    ownConstrainer = getConstrainer();
    setOpaque (true);

    background = decodeBackground();

    for (const auto& place : editorlayout::mainKnobs)
    {
        bigKnobs.push_back (std::make_unique<BigKnob> (state, place, *this));
        looks.add (bigKnobs.back()->slider, LookAssignments::When::always);
    }

    const auto& mixRow = paramTable[Param::mix];
    mixFader.setSliderStyle (juce::Slider::LinearVertical);
    mixFader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    looks.add (mixFader, LookAssignments::When::always);
    mixFader.setPopupDisplayEnabled (true, true, this, 2000);
    mixFader.setTextValueSuffix (" %");
    mixFader.setNumDecimalPlacesToDisplay (0);
    mixFader.setDoubleClickReturnValue (true, 100.0);
    mixFader.setTitle (mixRow.name);
    addAndMakeVisible (mixFader);
    mixAttachment = widgetsetup::attach<Attachments::SliderAttachment> (state, Param::mix, mixFader);

    const std::pair<juce::ComboBox*, int> boxes[] { { &keyBox, Param::key }, { &scaleBox, Param::scale } };
    for (auto [box, row] : boxes)
    {
        widgetsetup::fillChoices (*box, row);
        looks.add (*box, LookAssignments::When::always);
        box->getProperties().set (ArtLookAndFeel::patchProperty, (int) palette::mainDropDownFill.getARGB());
        box->setTitle (paramTable[(size_t) row].name);
        addAndMakeVisible (*box);
    }
    keyAttachment = widgetsetup::attach<Attachments::ComboBoxAttachment> (state, Param::key, keyBox);
    scaleAttachment = widgetsetup::attach<Attachments::ComboBoxAttachment> (state, Param::scale, scaleBox);

    looks.add (tuneButton, LookAssignments::When::always);
    addAndMakeVisible (tuneButton);
    tuneAttachment = widgetsetup::attach<Attachments::ButtonAttachment> (state, Param::tuneOn, tuneButton);

    modeList.onChange = [this] (int mode) { processor.applyDoublerMode (mode); };
    looks.add (modeList, LookAssignments::When::onMainPage);
    addAndMakeVisible (modeList);

    buildPanels();
    addChildComponent (proPage);

    mixerContent = std::make_unique<MapContent> (state);
    mixerView.setViewedComponent (mixerContent.get(), false);
    mixerView.setScrollBarsShown (true, false);
    addChildComponent (mixerView);

    buildPresetBar();

    proPanelsButton.onClick = [this] { showPage (page == Page::proPanels ? Page::main : Page::proPanels); };
    openMixerButton.onClick = [this] { showPage (page == Page::mixer ? Page::main : Page::mixer); };
    looks.add (amountSlider, LookAssignments::When::onMainPage);
    looks.add (proPanelsButton, LookAssignments::When::onMainPage);
    looks.add (openMixerButton, LookAssignments::When::onMainPage);
    addAndMakeVisible (proPanelsButton);
    addAndMakeVisible (openMixerButton);
    saveButton.onClick = [this] { choosePresetFile (true); };
    loadButton.onClick = [this] { choosePresetFile (false); };
    addChildComponent (saveButton);
    addChildComponent (loadButton);

    doublerModeValue = state.getRawParameterValue (paramTable[Param::dblMode].id);

    // The text boxes of the sliders took their colours when they were made, before
    // their sliders had a parent with this look; let them take them again.
    sendLookAndFeelChange();
    setMainPageFocusOrder();

    switchTo (Page::main);
    startTimer (displayTickMs);
}

ZelvoGruskEditor::~ZelvoGruskEditor()
{
    stopTimer();
    fileChooser.reset();

    // The listed controls are handed back by `looks`; the editor lets go of its own.
    setLookAndFeel (nullptr);

    mixerView.setViewedComponent (nullptr, false);
}

void ZelvoGruskEditor::setMainPageFocusOrder()
{
    // Tab walks the main page as it reads: the preset bar, the pitch row, the knobs
    // row by row, the dry/wet fader, then the page buttons.
    std::vector<juce::Component*> order { &presetBox, &amountSlider, &tuneButton, &keyBox, &scaleBox };
    for (auto& knob : bigKnobs)
        order.push_back (&knob->slider);
    order.insert (order.end(), { &mixFader, &proPanelsButton, &openMixerButton, &saveButton, &loadButton });

    mixFader.setWantsKeyboardFocus (true);
    amountSlider.setWantsKeyboardFocus (true);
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
        panelById[(size_t) contents.id] = &panel;
        proPage.addAndMakeVisible (panel);

        for (const auto& entry : contents.toggles)
            panel.addToggle (entry.row, entry.caption);
        for (const auto& entry : contents.choices)
            panel.addChoice (entry.row, entry.caption);
        for (const auto& entry : contents.knobs)
            panel.addKnob (entry.row, entry.caption);
    }

    compressorPanel = &getPanel (editorlayout::PanelId::compressor);
    auto& info = compressorPanel->infoLabel;
    info.setJustificationType (juce::Justification::centredRight);
    info.setColour (juce::Label::textColourId, palette::gainChangeText);
    info.setFont (juce::Font (12.0f));
    info.setVisible (true);
}

void ZelvoGruskEditor::buildPresetBar()
{
    const auto& presets = getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        presetBox.addItem (juce::String (presets[i].name), (int) i + 1);
    presetBox.setSelectedId (processor.getPresetIndex() + 1, juce::dontSendNotification);
    presetBox.setTitle ("Preset");
    presetBox.onChange = [this] { processor.applyFactoryPreset (presetBox.getSelectedId() - 1, (float) amountSlider.getValue() * 0.01f); };

    amountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    amountSlider.setRange (0.0, 100.0, 1.0);
    amountSlider.setTextValueSuffix (" %");
    amountSlider.setTitle ("Preset Amount");
    amountSlider.setValue (processor.getPresetAmount() * 100.0, juce::dontSendNotification);
    amountSlider.onValueChange = [this] {
        processor.applyFactoryPreset (presetBox.getSelectedId() - 1, (float) amountSlider.getValue() * 0.01f);
        if (page == Page::main)
            repaint (editorlayout::scaled (editorlayout::canvas::amountArea, uiScale));
    };

    addAndMakeVisible (presetBox);
    addAndMakeVisible (amountSlider);
}

void ZelvoGruskEditor::showPage (Page newPage)
{
    if (newPage != page)
        switchTo (newPage);
}

void ZelvoGruskEditor::switchTo (Page newPage)
{
    page = newPage;

    const bool main = page == Page::main;
    for (auto& knob : bigKnobs)
        knob->slider.setVisible (main);
    for (auto* c : std::initializer_list<juce::Component*> { &mixFader, &keyBox, &scaleBox, &tuneButton, &modeList })
        c->setVisible (main);
    proPage.setVisible (page == Page::proPanels);
    mixerView.setVisible (page == Page::mixer);
    saveButton.setVisible (! main);
    loadButton.setVisible (! main);

    looks.showPage (main);

    if (main)
        amountSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    else
        amountSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 18);

    proPanelsButton.setButtonText (page == Page::proPanels ? "BACK" : "PRO PANELS");
    openMixerButton.setButtonText (page == Page::mixer ? "BACK" : "OPEN MIXER");

    using namespace editorlayout;
    if (main)
    {
        if (auto* c = getConstrainer())
        {
            c->setFixedAspectRatio ((double) designWidth / (double) designHeight);
            if (c == ownConstrainer)
                setResizeLimits (mainPageMinWidth, mainPageMinHeight, mainPageMaxWidth, mainPageMaxHeight);
        }
        setSize (mainPageWidth, mainPageHeight);
    }
    else
    {
        if (auto* c = getConstrainer())
        {
            c->setFixedAspectRatio (0.0);
            if (c == ownConstrainer)
                setResizeLimits (sidePageMinWidth, sidePageMinHeight, sidePageMaxWidth, sidePageMaxHeight);
        }
        setSize (sidePageWidth, sidePageHeight);
    }

    resized();
    repaint();
}

void ZelvoGruskEditor::resized()
{
    using namespace editorlayout;
    if (page == Page::main)
    {
        const auto layout = layoutMainPage (getWidth());
        uiScale = layout.uiScale;
        for (size_t i = 0; i < bigKnobs.size(); ++i)
            bigKnobs[i]->slider.setBounds (layout.knobs[i]);
        mixFader.setBounds (layout.mixFader);
        presetBox.setBounds (layout.presetBox);
        amountSlider.setBounds (layout.amountSlider);
        tuneButton.setBounds (layout.tuneButton);
        keyBox.setBounds (layout.keyBox);
        scaleBox.setBounds (layout.scaleBox);
        proPanelsButton.setBounds (layout.proPanelsButton);
        openMixerButton.setBounds (layout.openMixerButton);
        modeList.setBounds (layout.modeList);
        return;
    }

    uiScale = 1.0f;
    const auto layout = layoutSidePage (getWidth(), getHeight());
    presetBox.setBounds (layout.presetBox);
    amountSlider.setBounds (layout.amountSlider);
    proPanelsButton.setBounds (layout.proPanelsButton);
    openMixerButton.setBounds (layout.openMixerButton);
    saveButton.setBounds (layout.saveButton);
    loadButton.setBounds (layout.loadButton);
    mixerView.setBounds (layout.content);
    proPage.setBounds (layout.content);
    mixerContent->setSize (layout.mixerContentWidth, mixerContent->getContentHeight());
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
        if (w > 0 && h > 0 && (scaledBackground.getWidth() != w || scaledBackground.getHeight() != h))
            scaledBackground = background.rescaled (w, h, juce::Graphics::highResamplingQuality);
        if (scaledBackground.isValid())
            g.drawImage (scaledBackground, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (uiScale));
    paintAmountBox (g);
    tuner::paintMainPage (g, tunerReading);
}

void ZelvoGruskEditor::paintAmountBox (juce::Graphics& g)
{
    using namespace editorlayout::canvas;
    g.setColour (palette::amountBox);
    g.fillRoundedRectangle ({ amountBox.x, amountBox.y, amountBox.w, amountBox.h }, 3.0f);
    g.setColour (palette::amountText);
    g.setFont (juce::Font (19.0f));
    g.drawText (juce::String ((int) amountSlider.getValue()) + " %",
                juce::Rectangle<float> (amountText.x, amountText.y, amountText.w, amountText.h),
                juce::Justification::centred, true);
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

    tuner::paintHeader (g, tunerReading);
}

juce::Rectangle<int> ZelvoGruskEditor::getTunerRepaintArea() const
{
    if (page == Page::main)
        return editorlayout::scaled (editorlayout::canvas::tunerArea, uiScale);
    return { 0, 0, getWidth(), editorlayout::headerHeight };
}

void ZelvoGruskEditor::timerCallback()
{
    if (compressorPanel != nullptr)
        compressorPanel->infoLabel.setText (tuner::gainChangeText (processor.gainChangeDisplay.load()),
                                            juce::dontSendNotification);

    if (doublerModeValue != nullptr)
        modeList.setSelected ((int) doublerModeValue->load());

    tunerReading = tuner::read (processor.pitchValidDisplay.load(), processor.detectedPitchDisplay.load(),
                                processor.targetPitchDisplay.load());

    repaint (getTunerRepaintArea());
}

void ZelvoGruskEditor::choosePresetFile (bool saving)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto start = documents.isDirectory() ? documents : juce::File();

    fileChooser = std::make_unique<juce::FileChooser> (saving ? "Save preset" : "Load preset", start, "*.zgpreset");

    if (saving)
    {
        fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [this] (const juce::FileChooser& chooser) {
                                      const auto chosen = chooser.getResult();
                                      if (chosen == juce::File())
                                          return;
                                      processor.savePresetFile (ZelvoGruskProcessor::withPresetExtension (chosen));
                                  });
    }
    else
    {
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [this] (const juce::FileChooser& chooser) {
                                      const auto chosen = chooser.getResult();
                                      if (chosen.existsAsFile())
                                          processor.loadPresetFile (chosen);
                                  });
    }
}
