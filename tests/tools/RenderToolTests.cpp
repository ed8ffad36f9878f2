// quillwave-render run as a user runs it, on the bundle the build made.
#include "FactoryPresets.h"
#include "Palette.h"
#include "PrivateDisplay.h"
#include "VstPresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
struct RunResult
{
    int exitCode = -1;
    std::string output; // standard output and error together
};

// Without DISPLAY, as on a machine with no display: the tool starts its own for a screenshot.
RunResult runCommand(const juce::StringArray& command)
{
    juce::StringArray withoutDisplay { "env", "-u", "DISPLAY" };
    withoutDisplay.addArray(command);
    juce::ChildProcess process;
    RunResult result;

    if (! process.start(withoutDisplay, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.output = process.readAllProcessOutput().toStdString();
    process.waitForProcessToFinish(120000);
    result.exitCode = int(process.getExitCode());
    return result;
}

RunResult render(juce::StringArray arguments)
{
    arguments.insert(0, QUILLWAVE_RENDER_TOOL);
    return runCommand(arguments);
}

struct Audio
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::AudioBuffer<float> samples;
};

Audio readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor(file.createInputStream().release(), true) };
    Audio audio;
    if (reader == nullptr)
        return audio;

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = int(reader->bitsPerSample);
    audio.floatingPoint = reader->usesFloatingPointData;
    audio.samples.setSize(int(reader->numChannels), int(reader->lengthInSamples));
    reader->read(&audio.samples, 0, int(reader->lengthInSamples), 0, true, true);
    return audio;
}

int firstNonZero(const juce::AudioBuffer<float>& samples)
{
    for (int i = 0; i < samples.getNumSamples(); ++i)
        if (samples.getSample(0, i) != 0.0f || samples.getSample(1, i) != 0.0f)
            return i;
    return -1;
}

// Energy above 2 kHz, through a second-order high-pass.
double energyAbove2kHz(const Audio& audio)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * 2000.0 / audio.sampleRate;
    const double alpha = std::sin(w) / (2.0 * 0.7071);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + std::cos(w)) / 2.0 / a0, b1 = -(1.0 + std::cos(w)) / a0, b2 = b0;
    const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;

    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, energy = 0;
    for (int i = 0; i < audio.samples.getNumSamples(); ++i)
    {
        const double x = audio.samples.getSample(0, i);
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        energy += y * y;
    }
    return energy;
}

// A picture of the whole panel: its size and the colours at three of its points.
void expectThePanel(const juce::Image& image)
{
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 876);
    EXPECT_EQ(image.getHeight(), 310);
    EXPECT_EQ(image.getPixelAt(5, 5), quillwave::palette::background);
    EXPECT_EQ(image.getPixelAt(20, 150), quillwave::palette::cream);
    EXPECT_EQ(image.getPixelAt(580, 90), quillwave::palette::lighterColumn);
}

struct Note
{
    int pitch;
    int onTick, offTick;
};

struct RenderToolTest : ::testing::Test
{
    // One folder per test process: ctest runs the tests in parallel.
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quillwave-render-test-" + juce::Uuid().toString());

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file(const char* name) const { return folder.getChildFile(name); }

    // The bytes of the WAV that a successful run with these arguments writes to file(name).
    juce::MemoryBlock renderedWav(juce::StringArray arguments, const char* name) const
    {
        arguments.addArray({ "-o", file(name).getFullPathName() });
        const auto result = render(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        juce::MemoryBlock wav;
        file(name).loadFileAsData(wav);
        return wav;
    }

    // A MIDI file at 960 ticks per quarter note: a conductor track with the tempi (tick,
    // beats per minute), then the notes (in the same track for format 0).
    juce::File writeMidi(const char* name, const std::vector<std::pair<int, double>>& tempi, const std::vector<Note>& notes, int format = 1,
                         const std::vector<std::pair<int, int>>& pedal = {})
    {
        juce::MidiMessageSequence conductor, music;
        for (const auto& [tick, bpm] : tempi)
        {
            auto tempo = juce::MidiMessage::tempoMetaEvent(juce::roundToInt(60000000.0 / bpm));
            tempo.setTimeStamp(tick);
            conductor.addEvent(tempo);
        }
        for (const auto& n : notes)
        {
            music.addEvent(juce::MidiMessage::noteOn(1, n.pitch, juce::uint8(100)), n.onTick);
            music.addEvent(juce::MidiMessage::noteOff(1, n.pitch), n.offTick);
        }
        for (const auto& [tick, value] : pedal)
            music.addEvent(juce::MidiMessage::controllerEvent(1, 64, value), tick);

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(960);
        if (format == 0)
        {
            conductor.addSequence(music, 0);
            conductor.updateMatchedPairs();
            midi.addTrack(conductor);
        }
        else
        {
            midi.addTrack(conductor);
            midi.addTrack(music);
        }

        auto target = file(name);
        target.deleteFile(); // FileOutputStream appends to an existing file
        juce::FileOutputStream out(target);
        EXPECT_TRUE(midi.writeTo(out, format));
        return target;
    }

    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }
};
} // namespace

TEST_F(RenderToolTest, RendersAMidiFileToAFloatWavThatStartsAtTheNotesSample)
{
    // At 120 beats per minute a note at tick 960 starts at 0.5 s and ends at 1 s.
    const auto midi = writeMidi("one-note.mid", { { 0, 120.0 } }, { { 60, 960, 1920 } });
    const auto wav = file("one-note.wav");

    const auto result = render({ midi.getFullPathName(), "-o", wav.getFullPathName(), "--rate", "44100", "--tail", "0.5" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");

    const auto audio = readWav(wav);
    EXPECT_EQ(audio.sampleRate, 44100.0);
    EXPECT_EQ(audio.samples.getNumChannels(), 2);
    EXPECT_EQ(audio.bitsPerSample, 32);
    EXPECT_TRUE(audio.floatingPoint);
    EXPECT_EQ(audio.samples.getNumSamples(), 44100 + 22050);
    EXPECT_EQ(firstNonZero(audio.samples), 22050);
    EXPECT_GT(audio.samples.getMagnitude(0, audio.samples.getNumSamples()), 0.01f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.samples.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(audio.samples.getSample(ch, i)));
}

TEST_F(RenderToolTest, HonoursTempoChangesInFormatZeroAndOneFiles)
{
    // One beat at 120 then 60 beats per minute: beat 2 falls at 0.5 + 1.0 seconds.
    for (const int format : { 0, 1 })
    {
        SCOPED_TRACE("format " + std::to_string(format));
        const auto midi = writeMidi("tempo.mid", { { 0, 120.0 }, { 960, 60.0 } }, { { 64, 1920, 2400 } }, format);
        const auto wav = file("tempo.wav");

        const auto result = render({ midi.getFullPathName(), "-o", wav.getFullPathName(), "--tail", "0.2" });
        ASSERT_EQ(result.exitCode, 0) << result.output;

        const auto audio = readWav(wav);
        EXPECT_EQ(firstNonZero(audio.samples), 72000);
        EXPECT_EQ(audio.samples.getNumSamples(), 96000 + 9600);
    }
}

TEST_F(RenderToolTest, RendersTheSameAudioTwiceAndAtAnyBlockSize)
{
    const auto midi = writeMidi("chords.mid", { { 0, 100.0 } },
                                { { 48, 0, 1900 }, { 55, 5, 1900 }, { 64, 480, 2400 }, { 67, 1000, 3000 }, { 72, 1441, 1500 } }, 1,
                                { { 700, 127 }, { 2500, 0 } });

    const auto renderWith = [&](const char* name, const char* blockSize)
    {
        auto wav = file(name);
        const auto result = render({ midi.getFullPathName(), "-o", wav.getFullPathName(), "--block", blockSize });
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return wav;
    };

    const auto first = renderWith("first.wav", "512");
    const auto second = renderWith("second.wav", "512");
    const auto otherBlocks = renderWith("other.wav", "37");

    juce::MemoryBlock a, b, c;
    first.loadFileAsData(a);
    second.loadFileAsData(b);
    otherBlocks.loadFileAsData(c);

    EXPECT_GT(a.getSize(), 100000u);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c); // pedal changes included: they land on their own samples too
}

TEST_F(RenderToolTest, EveryInstructionSetTheEnvironmentAsksForSoundsTheSameThroughTheModule)
{
    // Guards the dispatch cap: each named set renders through the real VST3, bit for bit alike,
    // and a request the module cannot follow is said in one line and rendered anyway.
    const auto midi = writeMidi("sets.mid", { { 0, 120.0 } }, { { 48, 0, 1900 }, { 55, 5, 1900 }, { 64, 480, 2400 } }, 1);
    const auto renderWith = [&](const char* request)
    {
        if (request == nullptr)
            unsetenv("QUILLWAVE_INSTRUCTION_SET");
        else
            setenv("QUILLWAVE_INSTRUCTION_SET", request, 1);
        auto wav = file((std::string("set-") + (request == nullptr ? "none" : request) + ".wav").c_str());
        const auto result = render({ midi.getFullPathName(), "-o", wav.getFullPathName(), "--tail", "0.2" });
        unsetenv("QUILLWAVE_INSTRUCTION_SET");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        juce::MemoryBlock bytes;
        wav.loadFileAsData(bytes);
        return std::pair(bytes, result.output);
    };

    const auto [unset, unsetOutput] = renderWith(nullptr);
    EXPECT_EQ(unsetOutput.find("QUILLWAVE_INSTRUCTION_SET"), std::string::npos);
    for (const char* request : { "sse2", "avx2", "avx512", "avx1024" })
    {
        SCOPED_TRACE(request);
        const auto [bytes, output] = renderWith(request);
        EXPECT_TRUE(bytes == unset);
        if (std::string(request) == "avx1024")
        {
            EXPECT_NE(output.find("QUILLWAVE_INSTRUCTION_SET=avx1024 is not sse2, avx2 or avx512; rendering with"), std::string::npos)
                << output;
        }
    }
}

TEST_F(RenderToolTest, EndsTheDefaultTailOnceTheOutputStaysSilent)
{
    // A quarter of a second, then the shortest release: about 0.17 s to silence.
    const auto midi = writeMidi("short.mid", { { 0, 120.0 } }, { { 60, 0, 480 } });
    const auto wav = file("short.wav");

    ASSERT_EQ(render({ midi.getFullPathName(), "-o", wav.getFullPathName(), "--param", "Release=0" }).exitCode, 0);

    const auto audio = readWav(wav);
    const int n = audio.samples.getNumSamples();
    EXPECT_GT(n, 12000 + 8000);  // the note and its release
    EXPECT_LT(n, 12000 + 48000); // far before the plug-in's six-second tail
    EXPECT_LT(audio.samples.getMagnitude(n - 4800, 4800), 1.0e-6f);
}

TEST_F(RenderToolTest, ParametersChangeTheSoundInTheirDirection)
{
    const auto midi = writeMidi("tone.mid", { { 0, 120.0 } }, { { 45, 0, 1920 }, { 57, 0, 1920 } });

    const auto energyFor = [&](const char* setting)
    {
        const auto wav = file("tone.wav");
        const auto result = render({ midi.getFullPathName(), "-o", wav.getFullPathName(), "--param", setting, "--tail", "0" });
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return energyAbove2kHz(readWav(wav));
    };

    EXPECT_LT(energyFor("Tone=0"), energyFor("Tone=1") / 100.0);
    EXPECT_LT(energyFor("p0=0"), energyFor("p0=1") / 100.0);
    EXPECT_EQ(energyFor("Level=0"), 0.0);
}

TEST_F(RenderToolTest, RendersTheDemoPhraseWithoutAMidiFile)
{
    const auto wav = file("demo.wav");
    const auto result = render({ "-o", wav.getFullPathName() });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const auto audio = readWav(wav);
    const double seconds = audio.samples.getNumSamples() / audio.sampleRate;
    EXPECT_GT(seconds, 10.0);
    EXPECT_LT(seconds, 16.0);
    EXPECT_GT(audio.samples.getRMSLevel(0, 0, audio.samples.getNumSamples()), 0.01f);
}

TEST_F(RenderToolTest, RefusesBadInputWithOneLineAndLeavesNoFile)
{
    const auto midi = writeMidi("ok.mid", { { 0, 120.0 } }, { { 60, 0, 960 } });
    file("not-midi.mid").replaceWithText("this is not a MIDI file");
    file("Fake.vst3").createDirectory();
    file("Junk.vst3").replaceWithText("junk");
    file("Junk.clap").replaceWithText("junk");
    file("Fake.lv2").createDirectory();
    const auto otherPreset = quillwave::presets::writeVstPreset({ "0123456789ABCDEF0123456789ABCDEF", { 1, 2, 3 }, {}, {} });
    file("Other.vstpreset").replaceWithData(otherPreset.data(), otherPreset.size());
    const auto out = file("out.wav").getFullPathName();
    const auto before = listing();

    const struct
    {
        const char* name;
        juce::StringArray arguments;
        const char* message;
    } cases[] = {
        { "missing bundle", { "--plugin", file("Missing.vst3").getFullPathName(), "-o", out }, "no such plug-in" },
        { "folder that is no plug-in", { "--plugin", file("Fake.vst3").getFullPathName(), "-o", out }, "not a loadable VST3" },
        { "file that is no plug-in", { "--plugin", file("Junk.vst3").getFullPathName(), "-o", out }, "not a loadable VST3" },
        { "LV2 bundle with no description", { "--plugin", file("Fake.lv2").getFullPathName(), "-o", out }, "not a loadable LV2" },
        { "missing MIDI file", { file("missing.mid").getFullPathName(), "-o", out }, "no such MIDI file" },
        { "not a MIDI file", { file("not-midi.mid").getFullPathName(), "-o", out }, "not a Standard MIDI File" },
        { "unknown parameter", { midi.getFullPathName(), "-o", out, "--param", "Loudness=0.5" }, "unknown parameter: Loudness" },
        { "value above 1", { midi.getFullPathName(), "-o", out, "--param", "Tone=1.5" }, "outside 0..1" },
        { "value below 0", { midi.getFullPathName(), "-o", out, "--param", "Tone=-0.1" }, "outside 0..1" },
        { "value not a number", { midi.getFullPathName(), "-o", out, "--param", "Tone=loud" }, "not a number" },
        { "no such output folder", { midi.getFullPathName(), "-o", file("nowhere/out.wav").getFullPathName() }, "no such folder" },
        { "output is a folder", { midi.getFullPathName(), "-o", folder.getFullPathName() }, "is a folder" },
        { "unwritable picture path", { "--screenshot", file("nowhere/panel.png").getFullPathName() }, "no such folder" },
        { "file that is no CLAP plug-in", { "--plugin", file("Junk.clap").getFullPathName(), "-o", out }, "not a loadable CLAP" },
        { "unknown preset", { midi.getFullPathName(), "-o", out, "--preset", "Loud Pad" }, "no factory preset is called \"Loud Pad\"" },
        { "missing preset file",
          { midi.getFullPathName(), "-o", out, "--preset", file("gone.vstpreset").getFullPathName() },
          "no such preset file" },
        { "a file that is no preset",
          { midi.getFullPathName(), "-o", out, "--preset", file("ok.mid").getFullPathName() },
          "not a VST3 preset file" },
        { "another plug-in's preset",
          { midi.getFullPathName(), "-o", out, "--preset", file("Other.vstpreset").getFullPathName() },
          "another plug-in" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = render(c.arguments);

        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        EXPECT_EQ(listing(), before);
    }
}

TEST_F(RenderToolTest, InfoShowsWhatAHostSees)
{
    const auto result = render({ "--info" });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    for (const char* expected : { "Quillwave", "Kestrune", "Instrument|Synth", "1.0.0", "Output (Stereo)", "Parameters: 2087", "Tone",
                                  "Chorus Depth", "48%", "Latency:    0 samples", "Tail:       6 s" })
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
}

TEST_F(RenderToolTest, ShowsProgressOnATerminalOnlyForLongRenders)
{
    // In one-sample blocks the host makes a call per sample: 45 s of eight held notes take well
    // over a second to render, however fast the engine is.
    std::vector<Note> chord;
    chord.reserve(8);
    for (int i = 0; i < 8; ++i)
        chord.push_back({ 48 + 3 * i, 0, 86400 });
    const auto midi = writeMidi("long.mid", { { 0, 120.0 } }, chord);
    const auto wav = file("long.wav");
    const juce::String command =
        juce::String(QUILLWAVE_RENDER_TOOL) + " " + midi.getFullPathName() + " -o " + wav.getFullPathName() + " --block 1 --tail 0";

    const auto quiet = render({ midi.getFullPathName(), "-o", wav.getFullPathName(), "--block", "1", "--tail", "0" });
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.output, "");

    // script(1) gives the tool a terminal.
    const auto onTerminal = runCommand({ "script", "-qefc", command, "/dev/null" });
    EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.output;
    EXPECT_NE(onTerminal.output.find("rendering ["), std::string::npos) << onTerminal.output;
}

TEST_F(RenderToolTest, WritesAPictureOfTheEditorOpenedThroughTheHostAsTheRenderStarts)
{
    // With the demo phrase rendered in the same run, which sweeps Tone from 25 % to 40 %.
    const auto png = file("panel.png");
    const auto result = render({ "--screenshot", png.getFullPathName(), "--param", "Tone=0", "-o", file("demo.wav").getFullPathName() });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom(png);
    expectThePanel(image);
    if (! image.isValid())
        return;

    // Regression: the picture showed the knobs where the sweep left them. Tone's pointer
    // (centre 98, 173.5; it runs from 14 to 25 pixels out) points at 0, to the lower left.
    const auto pointer = image.getPixelAt(86, 189);
    EXPECT_GT(pointer.getRed(), 0xe0) << pointer.toDisplayString(true);
    EXPECT_GT(pointer.getGreen(), 0xd8) << pointer.toDisplayString(true);
}

TEST_F(RenderToolTest, HelpNamesTheDefaultPluginByItsPlainPath)
{
    const auto result = render({ "--help" });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const std::string label = "(default: ";
    const auto start = result.output.find(label);
    ASSERT_NE(start, std::string::npos) << result.output;
    const auto path = result.output.substr(start + label.size(), result.output.find(')', start) - start - label.size());

    EXPECT_EQ(path.find("/.."), std::string::npos) << path;
    EXPECT_EQ(juce::File(path).getFileName(), "Quillwave.vst3") << path;
    EXPECT_TRUE(juce::File(path).isDirectory()) << path;
}

TEST_F(RenderToolTest, FindsThePluginInstalledBesideItBeforeTheBuildTrees)
{
    // The tool copied into each installed layout, with the built bundle linked in where that
    // layout keeps it; --help names the bundle a render would load.
    const juce::File tool { QUILLWAVE_RENDER_TOOL };
    const juce::File builtBundle { QUILLWAVE_VST3_BUNDLE };
    ASSERT_TRUE(builtBundle.isDirectory());
    const auto home = file("home");

    const struct
    {
        const char* name;
        const char* toolAt;
        const char* bundleAt; // nullptr: none installed
    } cases[] = {
        { "the Debian package", "usr/bin/quillwave-render", "usr/lib/vst3/Quillwave.vst3" },
        { "the unpacked tarball", "Quillwave-linux/quillwave-render", "Quillwave-linux/Quillwave.vst3" },
        { "the tarball's install", "home/.local/bin/quillwave-render", "home/.vst3/Quillwave.vst3" },
        { "nothing installed", "elsewhere/quillwave-render", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto copy = folder.getChildFile(c.toolAt);
        ASSERT_TRUE(copy.getParentDirectory().createDirectory());
        ASSERT_TRUE(tool.copyFileTo(copy));
        ASSERT_TRUE(copy.setExecutePermission(true));
        if (c.bundleAt != nullptr)
        {
            ASSERT_TRUE(folder.getChildFile(c.bundleAt).getParentDirectory().createDirectory());
            ASSERT_TRUE(builtBundle.createSymbolicLink(folder.getChildFile(c.bundleAt), true));
        }

        const auto help = runCommand({ "env", "HOME=" + home.getFullPathName(), copy.getFullPathName(), "--help" });
        const auto renderWithoutPlugin =
            runCommand({ "env", "HOME=" + home.getFullPathName(), copy.getFullPathName(), "-o", file("out.wav").getFullPathName() });

        if (c.bundleAt != nullptr)
        {
            EXPECT_NE(help.output.find("(default: " + folder.getChildFile(c.bundleAt).getFullPathName().toStdString() + ")"),
                      std::string::npos)
                << help.output;
            EXPECT_EQ(renderWithoutPlugin.exitCode, 0) << renderWithoutPlugin.output;
        }
        else
        {
            // One line that names each place it looked.
            EXPECT_EQ(renderWithoutPlugin.exitCode, 2);
            EXPECT_EQ(std::count(renderWithoutPlugin.output.begin(), renderWithoutPlugin.output.end(), '\n'), 1)
                << renderWithoutPlugin.output;
            for (const auto* place : { "lib/vst3/Quillwave.vst3", "elsewhere/Quillwave.vst3" })
                EXPECT_NE(renderWithoutPlugin.output.find(place), std::string::npos) << renderWithoutPlugin.output;
            EXPECT_NE(help.output.find("(default: none found in "), std::string::npos) << help.output;
        }
        file("out.wav").deleteFile();
    }
}

// Regression: the plug-in's JUCE connected to an X display (to any server on :0 when DISPLAY
// was unset), and the render ended with "X connection to :0.0 broken" when that server went
// away. Audio needs no display: the tool keeps off every one, here the one DISPLAY names, a
// private server that goes away while the tool renders.
TEST_F(RenderToolTest, RendersWithoutADisplayWhileOneComesAndGoes)
{
    std::unique_ptr<quillwave::render::VirtualDisplay> display;
    try
    {
        display = quillwave::render::VirtualDisplay::start(); // names itself in DISPLAY, which the tool inherits
    }
    catch (const quillwave::render::ToolError& error)
    {
        GTEST_SKIP() << "no private X display could be started: " << error.what();
    }
    ASSERT_NE(display, nullptr);

    // Fifteen seconds in one-sample blocks: long enough for the server to go well before the end.
    const auto midi = writeMidi("held.mid", { { 0, 120.0 } }, { { 48, 0, 28800 }, { 55, 0, 28800 } });
    const auto wav = file("held.wav");
    const auto before = listing();

    juce::ChildProcess renderer;
    ASSERT_TRUE(renderer.start(
        juce::StringArray { QUILLWAVE_RENDER_TOOL, midi.getFullPathName(), "-o", wav.getFullPathName(), "--block", "1", "--tail", "0" }));

    // Once the render is writing, the server is killed.
    while (renderer.isRunning() && listing() == before)
        juce::Thread::sleep(5);
    display.reset(); // stops the server and takes its name out of DISPLAY

    const auto output = renderer.readAllProcessOutput();
    ASSERT_TRUE(renderer.waitForProcessToFinish(300000));
    EXPECT_EQ(renderer.getExitCode(), 0u) << output;
    ASSERT_TRUE(wav.existsAsFile());
    EXPECT_EQ(readWav(wav).samples.getNumSamples(), 15 * 48000);
}

#if defined(QUILLWAVE_CLAP_MODULE) && defined(QUILLWAVE_VST3_PRESETS_DIR)
// The CLAP plug-in built from the same sources, through the project's CLAP host: the same samples
// as the VST3, knobs set before the start and presets included.
TEST_F(RenderToolTest, RendersTheSameSamplesThroughTheClapAsThroughTheVst3)
{
    const auto midi = writeMidi("chords.mid", { { 0, 100.0 } },
                                { { 48, 0, 1900 }, { 55, 5, 1900 }, { 64, 480, 2400 }, { 67, 1000, 3000 }, { 72, 1441, 1500 } }, 1,
                                { { 700, 127 }, { 2500, 0 } });
    const auto presetFile = juce::File(QUILLWAVE_VST3_PRESETS_DIR).getChildFile("Glass Pad.vstpreset").getFullPathName();

    const struct
    {
        const char* name;
        juce::StringArray arguments;
    } cases[] = {
        { "MIDI file with the pedal", { midi.getFullPathName() } },
        { "demo phrase with its Tone sweep, in odd blocks", { "--block", "37" } },
        { "knobs set before the start", { midi.getFullPathName(), "--param", "Release=0.1", "--param", "p4=0.9" } },
        { "a factory preset", { midi.getFullPathName(), "--preset", "Brass Stab" } },
        { "a preset file", { midi.getFullPathName(), "--preset", presetFile } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto renderThrough = [&](const juce::StringArray& plugin, const char* name)
        {
            auto arguments = c.arguments;
            arguments.addArray(plugin);
            return renderedWav(arguments, name);
        };

        const auto vst3 = renderThrough({}, "vst3.wav");
        const auto clap = renderThrough({ "--plugin", QUILLWAVE_CLAP_MODULE }, "clap.wav");

        EXPECT_GT(vst3.getSize(), 200000u);
        EXPECT_TRUE(vst3 == clap) << "sizes " << vst3.getSize() << " and " << clap.getSize(); // the tail ends alike too
    }

    const auto info = render({ "--plugin", QUILLWAVE_CLAP_MODULE, "--info" });
    for (const char* expected : { "Format:     CLAP", "Outputs:    Output (Stereo)", "Parameters: 6", "Tone", "Tail:       6 s" })
        EXPECT_NE(info.output.find(expected), std::string::npos) << expected << " in " << info.output;
}
#endif

#ifdef QUILLWAVE_LV2_BUNDLE
// The LV2 bundle built from the same sources, through JUCE's LV2 hosting. (Knobs set before the
// start are left out: JUCE's LV2 client prepares the processor before the host hands it its
// knobs, so the LV2 glides to them over the first milliseconds where the VST3 starts on them.)
TEST_F(RenderToolTest, RendersTheSameSamplesThroughTheLv2AsThroughTheVst3)
{
    const auto midi = writeMidi("chords.mid", { { 0, 100.0 } },
                                { { 48, 0, 1900 }, { 55, 5, 1900 }, { 64, 480, 2400 }, { 67, 1000, 3000 }, { 72, 1441, 1500 } }, 1,
                                { { 700, 127 }, { 2500, 0 } });

    const struct
    {
        const char* name;
        juce::StringArray arguments;
    } cases[] = {
        { "MIDI file with the pedal", { midi.getFullPathName() } },
        { "demo phrase with its Tone sweep, in odd blocks", { "--block", "37" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto renderThrough = [&](const juce::StringArray& plugin, const char* name)
        {
            auto arguments = c.arguments;
            arguments.addArray(plugin);
            return renderedWav(arguments, name);
        };

        const auto vst3 = renderThrough({}, "vst3.wav");
        const auto lv2 = renderThrough({ "--plugin", QUILLWAVE_LV2_BUNDLE }, "lv2.wav");

        EXPECT_GT(vst3.getSize(), 200000u);
        EXPECT_TRUE(vst3 == lv2) << "sizes " << vst3.getSize() << " and " << lv2.getSize(); // tails end alike too
    }
}

    #ifdef QUILLWAVE_VST3_PRESETS_DIR
TEST_F(RenderToolTest, APresetSoundsAsItsValuesGivenOneByOneByNameAndByFile)
{
    const auto midi = writeMidi("chord.mid", { { 0, 120.0 } }, { { 48, 0, 960 }, { 60, 0, 960 }, { 67, 240, 960 } });

    const auto renderWith = [&](juce::StringArray arguments, const char* name)
    {
        arguments.add(midi.getFullPathName());
        return renderedWav(arguments, name);
    };

    // The six values as --param options, the first one's changed when asked.
    const auto valuesOf = [](const quillwave::presets::FactoryPreset& preset, std::optional<float> tone = {})
    {
        juce::StringArray options;
        for (std::size_t k = 0; k < quillwave::parameterTable.size(); ++k)
            options.addArray({ "--param", juce::String(quillwave::parameterTable[k].id) + "="
                                              + juce::String(k == 0 && tone ? *tone : preset.values[k]) });
        return options;
    };

    const auto init = renderWith({}, "init.wav");
    for (const auto* name : { "Warm Pad", "Sub Bass", "Wide Chorus" })
    {
        SCOPED_TRACE(name);
        const auto preset = *quillwave::presets::findFactoryPreset(name);
        const auto byValues = renderWith(valuesOf(preset), "values.wav");
        const auto presetFile = juce::File(QUILLWAVE_VST3_PRESETS_DIR).getChildFile(juce::String(name) + ".vstpreset");

        EXPECT_GT(byValues.getSize(), 100000u);
        EXPECT_FALSE(byValues == init);
        EXPECT_TRUE(renderWith({ "--preset", juce::String(name).toLowerCase() }, "name.wav") == byValues);
        EXPECT_TRUE(renderWith({ "--preset", presetFile.getFullPathName() }, "file.wav") == byValues); // the module loads the file
        #ifdef QUILLWAVE_LV2_BUNDLE
        auto lv2Values = valuesOf(preset);
        lv2Values.addArray({ "--plugin", QUILLWAVE_LV2_BUNDLE });
        EXPECT_TRUE(renderWith({ "--preset", name, "--plugin", QUILLWAVE_LV2_BUNDLE }, "lv2.wav")
                    == renderWith(lv2Values, "lv2-values.wav"));
        #endif

        // A --param after the preset changes that preset's value.
        auto changed = juce::StringArray { "--preset", presetFile.getFullPathName(), "--param", "Tone=0.9" };
        EXPECT_TRUE(renderWith(changed, "changed.wav") == renderWith(valuesOf(preset, 0.9f), "changed-by-values.wav"));
    }

    // The LV2 takes no preset file: one line, and no rendering.
    const auto result = render({ "--plugin", QUILLWAVE_LV2_BUNDLE, "--preset",
                                 juce::File(QUILLWAVE_VST3_PRESETS_DIR).getChildFile("Init.vstpreset").getFullPathName(), "-o",
                                 file("no.wav").getFullPathName() });
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find("the LV2 plug-in takes no .vstpreset file"), std::string::npos) << result.output;
    EXPECT_FALSE(file("no.wav").exists());
}
    #endif

TEST_F(RenderToolTest, InfoShowsWhatAnLv2HostSeesAndFindsKnobsByTheirIds)
{
    const auto result = render({ "--plugin", QUILLWAVE_LV2_BUNDLE, "--info", "--param", "p0=0.3" });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    for (const char* expected : { "Quillwave", "Kestrune", "LV2 https://kestrune.com/plugins/quillwave", "Output (Stereo)",
                                  "Tone            0.300", "Chorus Depth    0.480" })
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
}

TEST_F(RenderToolTest, OpensTheLv2EditorThroughJucesLv2Hosting)
{
    const auto png = file("panel.png");
    const auto result = render({ "--plugin", QUILLWAVE_LV2_BUNDLE, "--screenshot", png.getFullPathName() });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    expectThePanel(juce::ImageFileFormat::loadFrom(png));
}

// Regression: LV2 hosts load ~/.lv2 first and keep the first of two bundles with one URI, so an
// installed copy stood in for the bundle asked for.
TEST_F(RenderToolTest, LoadsTheLv2BundleAskedForEvenWithAnotherCopyInstalled)
{
    // The installed copy cannot be loaded: using it fails the run.
    const auto home = file("home");
    const auto installed = home.getChildFile(".lv2").getChildFile("Quillwave.lv2");
    ASSERT_TRUE(juce::File(QUILLWAVE_LV2_BUNDLE).copyDirectoryTo(installed));
    for (const auto& library : installed.findChildFiles(juce::File::findFiles, false, "*.so"))
        ASSERT_TRUE(library.replaceWithText("not a library"));

    const auto result = runCommand({ "env", "HOME=" + home.getFullPathName(), QUILLWAVE_RENDER_TOOL, "--plugin", QUILLWAVE_LV2_BUNDLE, "-o",
                                     file("lv2.wav").getFullPathName(), "--tail", "0" });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_GT(readWav(file("lv2.wav")).samples.getNumSamples(), 48000);
}
#endif
