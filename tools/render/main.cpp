// quillwave-render: a command-line VST3 host that plays MIDI through Quillwave.vst3 exactly as a
// DAW would, and writes the sound to a WAV file or a picture of the editor to a PNG file.
#include "CommandLine.h"
#include "DefaultPlugin.h"
#include "EditorScreenshot.h"
#include "OfflineRenderer.h"
#include "Performance.h"
#include "PluginHost.h"
#include "PresetChoice.h"
#include "ToolError.h"
#include "VirtualDisplay.h"

#include <filesystem>
#include <iostream>

namespace quillwave::render
{
namespace
{
    juce::File outputFile(const juce::String& path)
    {
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);

        if (file.isDirectory())
            throw ToolError("cannot write to " + file.getFullPathName().toStdString() + ": it is a folder");
        if (! file.getParentDirectory().isDirectory())
            throw ToolError("cannot write to " + file.getFullPathName().toStdString() + ": no such folder");

        return file;
    }

    // Writes next to the target under a temporary name and renames on success, so that a
    // failed run leaves no partial file behind.
    template <typename WriteFunction>
    void writeAtomically(const juce::File& target, WriteFunction&& write)
    {
        juce::TemporaryFile temporary(target);
        const auto name = target.getFullPathName().toStdString();

        {
            auto stream = temporary.getFile().createOutputStream();
            if (stream == nullptr || stream->failedToOpen())
                throw ToolError("cannot write to " + name);

            write(std::move(stream));
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            throw ToolError("cannot write to " + name);
    }

    void renderAudio(PluginHost& host, const Options& options)
    {
        const auto target = outputFile(options.outputFile);
        const auto performance = options.midiFile.isEmpty()
                                     ? demoPhrase()
                                     : readMidiFile(juce::File::getCurrentWorkingDirectory().getChildFile(options.midiFile));

        writeAtomically(
            target,
            [&](std::unique_ptr<juce::FileOutputStream> stream)
            {
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor(stream.get(), options.sampleRate, 2, 32, {}, 0) };
                if (writer == nullptr)
                    throw ToolError("cannot write a WAV file at " + juce::String(options.sampleRate).toStdString() + " Hz");
                static_cast<void>(stream.release()); // the writer owns it now

                OfflineRenderer renderer(host.instance(), options.sampleRate, options.blockSize,
                                         [&host](const juce::String& id) -> juce::AudioProcessorParameter&
                                         { return host.findParameter(id); });
                ProgressBar progress(stderr);
                renderer.render(performance, options.tailSeconds, *writer, progress);
            });
    }

    void writeScreenshot(PluginHost& host, const Options& options)
    {
        const auto target = outputFile(options.screenshotFile);
        const auto image = captureEditor(host.instance());

        writeAtomically(target,
                        [&](std::unique_ptr<juce::FileOutputStream> stream)
                        {
                            juce::PNGImageFormat png;
                            if (! png.writeImageToStream(image, *stream))
                                throw ToolError("cannot write the picture to " + target.getFullPathName().toStdString());
                        });
    }

    DefaultPlugin defaultPluginOfThisTool()
    {
        // /proc/self/exe names the binary itself, however it was started (a link, the PATH).
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        const auto toolFolder = error ? juce::File::getCurrentWorkingDirectory() : juce::File(executable.parent_path().string());
        return { toolFolder, juce::File::getSpecialLocation(juce::File::userHomeDirectory), QUILLWAVE_BUILD_TREE_BUNDLE };
    }

    int run(const juce::StringArray& arguments)
    {
        auto options = parseCommandLine(arguments);
        const auto defaultPlugin = defaultPluginOfThisTool();

        if (options.showHelp)
        {
            const auto found = defaultPlugin.find();
            std::cout << usage(found ? found->getFullPathName() : "none found in " + defaultPlugin.describePlaces(), factoryPresetNames());
            return 0;
        }

        if (options.showVersion)
        {
            std::cout << versionText() << '\n';
            return 0;
        }

        if (options.pluginPath.isEmpty())
        {
            const auto found = defaultPlugin.find();
            if (! found)
                throw ToolError("no " + std::string(DefaultPlugin::bundleName) + " found in " + defaultPlugin.describePlaces().toStdString()
                                + " (give one with --plugin)");
            options.pluginPath = found->getFullPathName();
        }

        // A preset's knobs come first; --param changes them.
        const auto preset = options.preset.isEmpty() ? PresetChoice {} : choosePreset(options.preset);
        options.parameters.insert(options.parameters.begin(), preset.knobs.begin(), preset.knobs.end());

        // Check the output paths before the work, so that nothing is done in vain.
        if (options.outputFile.isNotEmpty())
            outputFile(options.outputFile);
        if (options.screenshotFile.isNotEmpty())
            outputFile(options.screenshotFile);

        // The editor needs an X display, and JUCE has to see it from the start. Without the
        // editor, nothing may depend on a display: one going away would end the process.
        const auto display = options.screenshotFile.isNotEmpty() ? VirtualDisplay::startIfNeeded() : nullptr;
        if (options.screenshotFile.isNotEmpty())
            tolerateXErrors();
        else
            useNoDisplay();

        const juce::ScopedJuceInitialiser_GUI juce;

        PluginHost host(options.pluginPath, options.sampleRate, options.blockSize);

        for (const auto& setting : options.parameters)
            host.findParameter(setting.nameOrId);

        if (! preset.presetFile.empty())
            host.loadPresetFile(preset.presetFile, preset.componentState);
        host.applyStartingValues(options.parameters);

        if (options.showInfo)
            host.printInfo(std::cout);

        // The picture first: it shows the knobs as the rendering starts, not where the
        // performance's sweeps leave them.
        if (options.screenshotFile.isNotEmpty())
            writeScreenshot(host, options);

        if (options.outputFile.isNotEmpty())
            renderAudio(host, options);

        return 0;
    }
} // namespace
} // namespace quillwave::render

int main(int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    try
    {
        return quillwave::render::run(arguments);
    }
    catch (const quillwave::render::ToolError& error)
    {
        std::cerr << "quillwave-render: " << error.what() << '\n';
        return 2;
    }
}
