#pragma once

#include "ArtLookAndFeel.h"
#include "BigKnob.h"
#include "LookAssignments.h"
#include "MapContent.h"
#include "ModeList.h"
#include "Panel.h"
#include "TunerDisplay.h"
#include "ZelvoLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class ZelvoGruskProcessor;

// The plug-in window. Page 0 is the artwork with the everyday controls, page 1 the
// nine effect panels, page 2 every parameter in one list. A 50 ms timer brings the
// tuner and the compressor's gain change up to date and repaints only where they
// are drawn.
class ZelvoGruskEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    enum class Page
    {
        main,
        proPanels,
        mixer
    };

    explicit ZelvoGruskEditor (ZelvoGruskProcessor& owner);
    ~ZelvoGruskEditor() override;

    // Switches pages; showing the page already shown changes nothing.
    void showPage (Page newPage);
    Page getPage() const noexcept { return page; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One tick of the display timer (the timer calls it every 50 ms).
    void timerCallback() override;

    // For tests and benchmarks: the controls as a producer meets them.
    const std::vector<std::unique_ptr<BigKnob>>& getBigKnobs() const noexcept { return bigKnobs; }
    const std::vector<std::unique_ptr<Panel>>& getPanels() const noexcept { return panels; }
    Panel& getPanel (editorlayout::PanelId id) const { return *panelById[(size_t) id]; }
    juce::Slider& getMixFader() noexcept { return mixFader; }
    juce::ComboBox& getKeyBox() noexcept { return keyBox; }
    juce::ComboBox& getScaleBox() noexcept { return scaleBox; }
    juce::ToggleButton& getTuneButton() noexcept { return tuneButton; }
    ModeList& getModeList() noexcept { return modeList; }
    juce::Component& getProPage() noexcept { return proPage; }
    juce::Viewport& getMixerView() noexcept { return mixerView; }
    MapContent& getMixerContent() noexcept { return *mixerContent; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::Slider& getAmountSlider() noexcept { return amountSlider; }
    juce::TextButton& getProPanelsButton() noexcept { return proPanelsButton; }
    juce::TextButton& getOpenMixerButton() noexcept { return openMixerButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    Panel* getCompressorPanel() const noexcept { return compressorPanel; }
    const tuner::Reading& getTunerReading() const noexcept { return tunerReading; }
    bool hasBackground() const noexcept { return background.isValid(); }
    float getUiScale() const noexcept { return uiScale; }
    ZelvoLookAndFeel& getZelvoLook() noexcept { return zelvoLook; }
    ArtLookAndFeel& getArtLook() noexcept { return artLook; }
    const LookAssignments& getLookAssignments() const noexcept { return looks; }

    // Where the timer repaints: the tuner box on page 0, the header strip elsewhere.
    juce::Rectangle<int> getTunerRepaintArea() const;

    // Drops the decoded artwork, as if the resource could not be decoded.
    void dropBackgroundForTest()
    {
        background = {};
        scaledBackground = {};
    }

private:
    ZelvoGruskProcessor& processor;
    ZelvoLookAndFeel zelvoLook;
    ArtLookAndFeel artLook;
    Page page = Page::main;

    std::vector<std::unique_ptr<BigKnob>> bigKnobs;
    juce::Slider mixFader;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    juce::ComboBox keyBox, scaleBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> keyAttachment, scaleAttachment;
    juce::ToggleButton tuneButton { "TUNE ON" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> tuneAttachment;
    ModeList modeList;

    juce::Component proPage;
    std::vector<std::unique_ptr<Panel>> panels; // in creation order
    std::array<Panel*, editorlayout::numPanels> panelById {};
    Panel* compressorPanel = nullptr;

    juce::Viewport mixerView;
    std::unique_ptr<MapContent> mixerContent;

    juce::ComboBox presetBox;
    juce::Slider amountSlider;
    juce::TextButton proPanelsButton { "PRO PANELS" }, openMixerButton { "OPEN MIXER" }, saveButton { "SAVE" },
        loadButton { "LOAD" };
    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::Image background;
    juce::Image scaledBackground; // background at the window's size in device pixels
    tuner::Reading tunerReading;
    float uiScale = 1.0f;

    std::atomic<float>* doublerModeValue = nullptr;
    // The constrainer the editor made itself; a host's own one keeps its limits.
    juce::ComponentBoundsConstrainer* ownConstrainer = nullptr;

    // Last, so it hands the controls back before any of them or the looks go.
    LookAssignments looks { artLook, zelvoLook };

    void switchTo (Page newPage);
    void buildPanels();
    void setMainPageFocusOrder();
    void buildPresetBar();
    void paintMainPage (juce::Graphics& g);
    void paintHeader (juce::Graphics& g);
    void paintAmountBox (juce::Graphics& g);
    void choosePresetFile (bool saving);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoGruskEditor)
};
