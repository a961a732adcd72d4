#pragma once

#include "ArtLookAndFeel.h"
#include "BigKnob.h"
#include "ControlSlider.h"
#include "LatencyModeButton.h"
#include "LevelMeter.h"
#include "LookAssignments.h"
#include "MapContent.h"
#include "ModeList.h"
#include "Panel.h"
#include "PresetList.h"
#include "StepButton.h"
#include "TunerDisplay.h"
#include "ZelvoLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ZelvoGruskProcessor;

// The preset drop-down: it reads the user's preset folder again each time it opens.
class PresetBox : public juce::ComboBox
{
public:
    std::function<void()> beforePopup;

    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        juce::ComboBox::showPopup();
    }
};

// The plug-in window. Page 0 is the artwork with the everyday controls, page 1 the
// nine effect panels, page 2 every parameter in one list. A 50 ms timer brings the
// tuner, the meters, the preset bar and the compressor's gain change up to date and
// repaints only where they are drawn.
class ZelvoGruskEditor : public juce::AudioProcessorEditor, private juce::Timer, private juce::FocusChangeListener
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

    // Switches pages; showing the page already shown changes nothing. Each page comes
    // back at the size it last had in this window.
    void showPage (Page newPage);
    Page getPage() const noexcept { return page; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

    // One tick of the display timer (the timer calls it every 50 ms with the clock).
    void timerCallback() override;
    void tick (double nowMs);

    // For tests and benchmarks: the controls as a producer meets them.
    const std::vector<std::unique_ptr<BigKnob>>& getBigKnobs() const noexcept { return bigKnobs; }
    const std::vector<std::unique_ptr<Panel>>& getPanels() const noexcept { return panels; }
    Panel& getPanel (editorlayout::PanelId id) const { return *panelById[(size_t) id]; }
    ControlSlider& getMixFader() noexcept { return mixFader; }
    juce::ComboBox& getKeyBox() noexcept { return keyBox; }
    juce::ComboBox& getScaleBox() noexcept { return scaleBox; }
    juce::ToggleButton& getTuneButton() noexcept { return tuneButton; }
    ModeList& getModeList() noexcept { return modeList; }
    juce::Component& getProPage() noexcept { return proPage; }
    juce::Viewport& getMixerView() noexcept { return mixerView; }
    MapContent& getMixerContent() noexcept { return *mixerContent; }
    PresetBox& getPresetBox() noexcept { return presetBox; }
    ControlSlider& getAmountSlider() noexcept { return amountSlider; }
    juce::Button& getPreviousPresetButton() noexcept { return previousPresetButton; }
    juce::Button& getNextPresetButton() noexcept { return nextPresetButton; }
    juce::TextButton& getProPanelsButton() noexcept { return proPanelsButton; }
    juce::TextButton& getOpenMixerButton() noexcept { return openMixerButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getCompareButton (int slot) noexcept { return slot == 0 ? compareAButton : compareBButton; }
    juce::TextButton& getCompareCopyButton() noexcept { return compareCopyButton; }
    LevelMeter& getInputMeter() noexcept { return inputMeter; }
    LevelMeter& getOutputMeter() noexcept { return outputMeter; }
    LevelMeter& getGainMeter() noexcept { return gainMeter; }
    LevelMeter& getPanelGainMeter() noexcept { return panelGainMeter; }
    // Where the live-mode switch goes: an empty place in the header of pages 1 and 2.
    juce::Component& getLiveModeSlot() noexcept { return liveModeSlot; }
    LatencyModeButton& getLatencyModeButton() noexcept { return latencyModeButton; }
    Panel* getCompressorPanel() const noexcept { return compressorPanel; }
    const tuner::Reading& getTunerReading() const noexcept { return tunerReading; }
    const tuner::Reading& getShownTunerReading() const noexcept { return tunerText.get(); }
    const PresetList& getPresetList() const noexcept { return presetList; }
    // The folder whose preset files the box lists: the SAVE dialog's start folder (the
    // user's documents), or another one a test gives.
    void setUserPresetFolder (const juce::File& folder);
    const juce::String& getPresetMessage() const noexcept { return presetMessage; }
    // Which main-page knobs show their value read-out now.
    bool isReadOutShown (size_t knob) const noexcept { return readOutTouched[knob] || readOutUntil[knob] > lastTickMs; }
    bool hasBackground() const noexcept { return background.isValid(); }
    float getUiScale() const noexcept { return uiScale; }
    ZelvoLookAndFeel& getZelvoLook() noexcept { return zelvoLook; }
    ArtLookAndFeel& getArtLook() noexcept { return artLook; }
    const LookAssignments& getLookAssignments() const noexcept { return looks; }

    // What a main-page knob's value read-out repaints.
    juce::Rectangle<int> getReadOutArea (size_t knob) const;
    // Where the timer repaints: the tuner box on page 0, the header's tuner lines elsewhere.
    juce::Rectangle<int> getTunerRepaintArea() const;

    // Drops the decoded artwork, as if the resource could not be decoded.
    void dropBackgroundForTest()
    {
        background = {};
        scaledBackground = {};
    }

    // The preset bar's file actions without their dialogs: what choosing this file in the
    // SAVE or LOAD dialog does.
    void savePresetAs (const juce::File& chosen);
    void loadPresetFrom (const juce::File& chosen);
    // The editor's own file dialog, used where the platform has none (and by tests);
    // null while none is open.
    juce::Component* getOwnFileDialog() const noexcept { return ownDialog.get(); }
    void setPlatformDialogsAllowed (bool allowed) noexcept { platformDialogsAllowed = allowed; }
    void choosePresetFile (bool saving);

    static constexpr double presetMessageSeconds = 4.0;
    // A message of the preset bar as painted in an area this wide: whole, squeezed down to
    // presetMessageSqueeze, or without its bracketed detail; longer ones end in an ellipsis.
    static juce::String fitPresetMessage (const juce::String& message, const juce::Font& font, int width);
    static constexpr float presetMessageSqueeze = 0.75f;
    static constexpr double readOutSeconds = 2.0;

private:
    ZelvoGruskProcessor& processor;
    ZelvoLookAndFeel zelvoLook;
    ArtLookAndFeel artLook;
    Page page = Page::main;
    std::array<std::optional<juce::Point<int>>, 3> pageSizes; // as each page was last left

    std::vector<std::unique_ptr<BigKnob>> bigKnobs;
    ControlSlider mixFader;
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

    PresetBox presetBox;
    ControlSlider amountSlider;
    StepButton previousPresetButton { "Previous preset", -1 }, nextPresetButton { "Next preset", 1 };
    juce::TextButton proPanelsButton { "PRO PANELS" }, openMixerButton { "OPEN MIXER" }, saveButton { "SAVE" },
        loadButton { "LOAD" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::Component> ownDialog;
    bool platformDialogsAllowed = true;
    PresetList presetList;
    int shownOriginVersion = -1;
    bool shownMoved = false;
    juce::String presetMessage;
    double presetMessageUntil = 0.0;

    juce::TextButton compareAButton { "A" }, compareBButton { "B" }, compareCopyButton { "A>B" };
    LevelMeter inputMeter, outputMeter, gainMeter, panelGainMeter;
    juce::Component liveModeSlot;
    LatencyModeButton latencyModeButton { processor };

    juce::Image background;
    juce::Image scaledBackground; // background at the window's size in device pixels
    tuner::Reading tunerReading;
    tuner::TextHold tunerText;
    float uiScale = 1.0f;
    std::array<double, 6> readOutUntil {};
    std::array<bool, 6> readOutDragging {};
    std::array<bool, 6> readOutTouched {};
    double lastTickMs = 0.0;
    juce::uint32 lastPointerPress = 0;

    std::atomic<float>* doublerModeValue = nullptr;
    // The constrainer the editor made itself; a host's own one keeps its limits.
    juce::ComponentBoundsConstrainer* ownConstrainer = nullptr;

    // Last, so it hands the controls back before any of them or the looks go.
    LookAssignments looks { artLook, zelvoLook };

    void switchTo (Page newPage);
    void buildPanels();
    void setMainPageFocusOrder();
    void buildPresetBar();
    void buildCompare();
    void paintMainPage (juce::Graphics& g);
    void paintHeader (juce::Graphics& g);
    void paintAmountBox (juce::Graphics& g);
    void paintReadOuts (juce::Graphics& g);
    void paintPresetMessage (juce::Graphics& g);

    void fillPresetBox();
    void showPresetOrigin();
    void choosePreset (int position);
    void stepPreset (int direction);
    void showPresetMessage (const juce::String& message);
    juce::Rectangle<int> presetMessageArea() const;
    void launchOwnDialog (bool saving, const juce::File& start);
    void finishChoice (bool saving, const juce::File& chosen);

    void touchKnob (size_t knob, bool dragging);
    void updateMeters (double nowMs);
    void showCompareSlot();

    void globalFocusChanged (juce::Component* focused) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoGruskEditor)
};
