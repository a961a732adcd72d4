// The standalone application: one window holding the processor and its editor (see
// StandaloneWindow), and the settings file the framework's standalone keeps
// ("~/.config/Zelvo Grusk 2 Pro.settings" on Linux).
#include "StandaloneWindow.h"

namespace
{
    // Owns the settings and the window. The window holds a plain pointer into the settings, so it
    // is created after them and released before them.
    class StandaloneApp : public juce::JUCEApplication
    {
    public:
        // The storage options have to be in place before initialise asks for the user settings,
        // which are opened from them.
        StandaloneApp()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
#else
            options.folderName = "";
#endif
            properties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        // Several copies may run side by side, so there is nothing to do when another one starts.
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            window = std::make_unique<StandaloneWindow> (getApplicationName(), properties.getUserSettings());
            window->setVisible (true);
        }

        void shutdown() override
        {
            // The window writes its position into the settings as it is destroyed, so it has to go
            // before they are saved.
            window = nullptr;
            properties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            if (window != nullptr)
                window->getHolder().savePluginState();

            // An open dialog is closed first; the quit comes again once it is gone.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                // Each retry runs this whole method again, saving the state once more, until no
                // modal component is left to cancel. The instance is looked up afresh because the
                // application may have ended within the 100 ms.
                juce::Timer::callAfterDelay (100, [] {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
                return;
            }
            quit();
        }

    private:
        juce::ApplicationProperties properties;
        std::unique_ptr<StandaloneWindow> window;
    };
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
