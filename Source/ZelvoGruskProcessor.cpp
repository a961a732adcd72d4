#include "ZelvoGruskProcessor.h"

#include "FactoryPresets.h"
#include "StateReader.h"
#include "gui/ZelvoGruskEditor.h"

#include <cmath>

ZelvoGruskProcessor::ZelvoGruskProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, StateIds::stateType, createParameterLayout())
{
    for (int row = 0; row < numParams; ++row)
        rawParamValues[(size_t) row] = valueTreeState.getRawParameterValue (paramTable[(size_t) row].id);
    presetOrigin.values = currentValues();

    if (wrapperType == wrapperType_LV2)
        for (auto* parameter : getParameters())
            parameter->addListener (&editReporter);
}

ZelvoGruskProcessor::~ZelvoGruskProcessor()
{
    if (wrapperType == wrapperType_LV2)
        for (auto* parameter : getParameters())
            parameter->removeListener (&editReporter);
}

void ZelvoGruskProcessor::EditReporter::parameterValueChanged (int, float)
{
    // Called on whichever thread set the value; the host's own changes come in run().
    if (juce::MessageManager::existsAndIsCurrentThread() && quiet.load() == 0)
        processor.updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

bool ZelvoGruskProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void ZelvoGruskProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    blockCapacity = std::max (maximumExpectedSamplesPerBlock, 64);
    preparedRate.store (sampleRate);
    engine.setLatencyMode (getLatencyMode());
    engine.prepare (sampleRate, blockCapacity);
    const int latency = engine.getReportedLatency();
    // The bypass delay holds the longest mode's latency, so a switch needs no new ring.
    int longest = 0;
    for (const auto mode : { LatencyMode::studio, LatencyMode::live, LatencyMode::liveHigh })
        longest = std::max (longest, VocalEngine::reportedLatencyFor (sampleRate, mode));
    hostBypass.prepare (sampleRate, latency, blockCapacity, longest);
    for (auto* meter : { &inputMeter, &outputMeter, &gainChangeMeter })
        meter->prepare (sampleRate, meterWindowSeconds);

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    announceValuesToLv2Host();
}

void ZelvoGruskProcessor::announceValuesToLv2Host()
{
    // Other formats must not see this: to a VST3 host it would look like a user's edit
    // of all 99 parameters.
    if (wrapperType != wrapperType_LV2)
        return;

    const QuietEdits announcing (editReporter);
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void ZelvoGruskProcessor::runEngine (float* left, float* right, int numSamples)
{
    ParamSnapshot snapshot;
    for (size_t row = 0; row < (size_t) numParams; ++row)
        snapshot[row] = rawParamValues[row] != nullptr ? rawParamValues[row]->load (std::memory_order_relaxed)
                                                       : paramTable[row].defaultValue;

    double bpm = 120.0;
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto tempo = position->getBpm())
                bpm = *tempo;

    engine.process (left, right, numSamples, snapshot, bpm);

    gainChangeDisplay.exchange (engine.getGainChangeDb());
    detectedPitchDisplay.exchange ((float) engine.getDetectedPitchCents());
    targetPitchDisplay.exchange ((float) engine.getTargetPitchCents());
    pitchValidDisplay.exchange (engine.isPitchValid());
}

void ZelvoGruskProcessor::setLatencyMode (LatencyMode mode)
{
    if ((int) mode == latencyMode.exchange ((int) mode))
        return;
    // The rate of the last prepare (the base class may not know the host's own).
    const double rate = preparedRate.load();
    if (rate > 0.0)
        setLatencySamples (VocalEngine::reportedLatencyFor (rate, mode));
}

void ZelvoGruskProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, false);
}

void ZelvoGruskProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer, true);
}

void ZelvoGruskProcessor::processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples == 0 || blockCapacity == 0)
        return;

    // Some hosts exceed the block size they announced. Chunks of the prepared size keep
    // every buffer as it was sized, and give the same samples as the host's block would.
    measureBlock (buffer, inputMeter, inputPeakDisplay);
    float deepestGainChange = 0.0f;
    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);
    engine.setLatencyMode (getLatencyMode());
    hostBypass.setLatency (engine.getReportedLatency());
    for (int start = 0; start < numSamples; start += blockCapacity)
    {
        const int n = std::min (blockCapacity, numSamples - start);
        hostBypass.process (left + start, right + start, n, hostBypassed,
                            [this] (float* l, float* r, int length, bool restart) {
                                // After a bypass the engine's delay lines still hold what it heard before.
                                if (restart)
                                    engine.noteInputGap();
                                runEngine (l, r, length);
                            });
        deepestGainChange = std::min (deepestGainChange, gainChangeDisplay.load (std::memory_order_relaxed));
    }
    measureBlock (buffer, outputMeter, outputPeakDisplay);
    gainChangeMeter.add (-deepestGainChange, numSamples);
    gainChangePeakDisplay.store (-gainChangeMeter.get());
}

void ZelvoGruskProcessor::measureBlock (const juce::AudioBuffer<float>& buffer, PeakWindow& meter,
                                        std::atomic<float>& display)
{
    const int numSamples = buffer.getNumSamples();
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (samples[i])); // NaN never wins a max
    }
    meter.add (peak, numSamples);
    display.store (meter.get());
}

juce::AudioProcessorEditor* ZelvoGruskProcessor::createEditor()
{
    return new ZelvoGruskEditor (*this);
}

void ZelvoGruskProcessor::setParameterPlain (int rowIndex, float plainValue)
{
    if (rowIndex < 0 || rowIndex >= numParams)
        return;
    if (auto* parameter = valueTreeState.getParameter (paramTable[(size_t) rowIndex].id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float ZelvoGruskProcessor::getParameterPlain (int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= numParams || rawParamValues[(size_t) rowIndex] == nullptr)
        return 0.0f;
    return rawParamValues[(size_t) rowIndex]->load();
}

void ZelvoGruskProcessor::applyFactoryPreset (int index, float amount)
{
    // Stored before any parameter moves, so that a state saved while the preset is
    // being applied already names it. The amount is kept as given; only a non-finite
    // one is replaced by the end it acts as, so the state never carries NaN.
    presetIndex.store (index);
    presetAmount.store (std::isfinite (amount) ? amount : (amount > 0.0f ? 1.0f : 0.0f));

    ParamSnapshot values = defaultSnapshot();
    blendFactoryPreset (index, amount, values);

    for (int row = 0; row < numParams; ++row)
        if (! paramTable[(size_t) row].global)
            setParameterPlain (row, values[(size_t) row]);
    notePresetOrigin (PresetOrigin::Kind::factory);
}

int ZelvoGruskProcessor::getNumPrograms()
{
    return wrapperType == wrapperType_LV2 ? (int) getFactoryPresets().size() : 1;
}

int ZelvoGruskProcessor::getCurrentProgram()
{
    return wrapperType == wrapperType_LV2 ? juce::jlimit (0, getNumPrograms() - 1, presetIndex.load()) : 0;
}

void ZelvoGruskProcessor::setCurrentProgram (int index)
{
    if (wrapperType == wrapperType_LV2 && index >= 0 && index < getNumPrograms())
        applyFactoryPreset (index, 1.0f);
}

const juce::String ZelvoGruskProcessor::getProgramName (int index)
{
    if (wrapperType != wrapperType_LV2)
        return "Current settings";
    const auto& presets = getFactoryPresets();
    return index >= 0 && index < (int) presets.size() ? juce::String (presets[(size_t) index].name) : juce::String();
}

void ZelvoGruskProcessor::applyDoublerMode (int mode)
{
    setParameterPlain (Param::dblMode, (float) mode);

    const auto& modeTemplate = doublerModeTemplates[(size_t) juce::jlimit (0, (int) doublerModeTemplates.size() - 1, mode)];
    setParameterPlain (Param::dblVoices, modeTemplate.voices);
    setParameterPlain (Param::dblDelay, modeTemplate.delayMs);
    setParameterPlain (Param::dblDetune, modeTemplate.detuneCents);
    setParameterPlain (Param::dblWidth, modeTemplate.widthPercent);
    setParameterPlain (Param::dblOct, modeTemplate.octavePercent);

    if (getParameterPlain (Param::dbl) < doublerAudibleThreshold)
        setParameterPlain (Param::dbl, doublerAmountOnModeChoice);
}

// Host state and preset files share one writer (createPresetXml, through
// writeStateXml) and one reader (loadPresetXml, through readStateTree).
std::unique_ptr<juce::XmlElement> ZelvoGruskProcessor::createPresetXml()
{
    // The live value of every parameter is what a restore must bring back: the
    // framework's tree holds a value only for parameters that moved since it was
    // attached, and may hold one the parameter rounded away.
    StateContents contents;
    contents.presetIndex = presetIndex.load();
    contents.presetAmount = presetAmount.load();
    contents.latencyMode = getLatencyMode();
    for (int row = 0; row < numParams; ++row)
        contents.values[(size_t) row] = getParameterPlain (row);

    return writeStateXml (contents, valueTreeState.copyState());
}

void ZelvoGruskProcessor::loadPresetXml (const juce::XmlElement& xml, bool restoresInstance)
{
    auto tree = readStateTree (xml);
    if (! tree.isValid())
        return;

    presetIndex.store ((int) tree.getProperty (StateIds::presetIndex));
    presetAmount.store ((float) (double) tree.getProperty (StateIds::presetAmount));
    // The latency mode belongs to the instance: a host restores it with the rest (an
    // older state without it restores studio); a preset file leaves it as it is.
    if (restoresInstance)
        setLatencyMode (readLatencyMode (tree));
    valueTreeState.replaceState (tree);
}

void ZelvoGruskProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = createPresetXml())
        copyXmlToBinary (*xml, destData);
}

void ZelvoGruskProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A blob too large to copy is one more unreadable state; nothing may throw into the host.
    try
    {
        if (auto xml = readStateBlob (data, sizeInBytes))
        {
            // The host restoring its own state is not an edit to report back to it.
            const QuietEdits restoring (editReporter);
            loadPresetXml (*xml, true);
            notePresetOrigin (PresetOrigin::Kind::restored);
            // Parameters the restore left unchanged are not announced by the wrapper.
            announceValuesToLv2Host();
        }
    }
    catch (const std::bad_alloc&)
    {
    }
}

juce::File ZelvoGruskProcessor::withPresetExtension (const juce::File& chosen)
{
    return chosen.withFileExtension ("zgpreset");
}

bool ZelvoGruskProcessor::savePresetFile (const juce::File& file)
{
    return writePresetFile (file).wasOk();
}

juce::Result ZelvoGruskProcessor::writePresetFile (const juce::File& file)
{
    if (file == juce::File())
        return juce::Result::fail ("no file was chosen");
    if (file.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way");
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("its folder does not exist");

    auto xml = createPresetXml();
    if (xml == nullptr)
        return juce::Result::fail ("there is no state to save");
    // The latency mode is the instance's, not the preset's: a file carries sound only.
    xml->removeAttribute (StateIds::latencyMode);

    // The default format: UTF-8 header, two-space indentation, attributes wrapped past
    // 60 columns, CR LF line ends.
    const auto text = xml->toString (juce::XmlElement::TextFormat());
    const auto numBytes = text.getNumBytesAsUTF8();

    // Written beside the target and moved over it only when complete, so a failed write
    // leaves the old file (or none) rather than half a preset.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return juce::Result::fail ("the folder cannot be written to (" + out.getStatus().getErrorMessage() + ")");

        out.write (text.toRawUTF8(), numBytes);
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("writing failed (" + out.getStatus().getErrorMessage() + ")");
    }

    // A full disk or a file-size limit can cut a write short without the stream
    // reporting an error: only a file of the full length is a saved preset.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return juce::Result::fail ("the disk is full");
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the old file could not be replaced");
    return juce::Result::ok();
}

bool ZelvoGruskProcessor::loadPresetFile (const juce::File& file)
{
    const auto xml = readPresetFile (file);
    if (xml == nullptr)
        return false;

    loadPresetXml (*xml);
    notePresetOrigin (PresetOrigin::Kind::file, file);
    return true;
}

ParamSnapshot ZelvoGruskProcessor::currentValues() const
{
    ParamSnapshot values {};
    for (int row = 0; row < numParams; ++row)
        values[(size_t) row] = getParameterPlain (row);
    return values;
}

void ZelvoGruskProcessor::notePresetOrigin (PresetOrigin::Kind kind, const juce::File& file)
{
    PresetOrigin origin;
    origin.kind = kind;
    origin.file = file;
    origin.values = currentValues();
    {
        const juce::ScopedLock lock (presetOriginLock);
        presetOrigin = origin;
    }
    ++presetOriginVersion;
}

PresetOrigin ZelvoGruskProcessor::getPresetOrigin() const
{
    const juce::ScopedLock lock (presetOriginLock);
    return presetOrigin;
}

bool ZelvoGruskProcessor::hasMovedSincePresetOrigin() const
{
    const auto left = getPresetOrigin().values;
    for (int row = 0; row < numParams; ++row)
        if (getParameterPlain (row) != left[(size_t) row])
            return true;
    return false;
}

void ZelvoGruskProcessor::notePresetFileSaved (const juce::File& file)
{
    notePresetOrigin (PresetOrigin::Kind::file, file);
}

CompareSlot ZelvoGruskProcessor::currentSettings() const
{
    CompareSlot settings;
    settings.filled = true;
    settings.values = currentValues();
    settings.presetIndex = presetIndex.load();
    settings.presetAmount = presetAmount.load();
    settings.origin = getPresetOrigin();
    return settings;
}

void ZelvoGruskProcessor::switchCompareSlot (int slot)
{
    if ((slot != 0 && slot != 1) || slot == compareSlot)
        return;

    compareSlots[(size_t) compareSlot] = currentSettings();
    compareSlot = slot;
    const auto& target = compareSlots[(size_t) slot];
    if (! target.filled)
    {
        compareSlots[(size_t) slot] = currentSettings();
        return;
    }

    for (int row = 0; row < numParams; ++row)
    {
        const float value = target.values[(size_t) row];
        if (getParameterPlain (row) == value)
            continue;
        if (auto* parameter = valueTreeState.getParameter (paramTable[(size_t) row].id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    }
    presetIndex.store (target.presetIndex);
    presetAmount.store (target.presetAmount);
    {
        const juce::ScopedLock lock (presetOriginLock);
        presetOrigin = target.origin;
    }
    ++presetOriginVersion;
}

void ZelvoGruskProcessor::copyCompareSlotToOther()
{
    compareSlots[(size_t) (1 - compareSlot)] = currentSettings();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelvoGruskProcessor();
}
