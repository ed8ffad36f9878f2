/*
 * Reads the arguments once from left to right into an Options, then checks that the combination
 * asks for something that can be done. The first problem found throws ToolError, so a caller never
 * gets a partly filled result. When an option is repeated the last one counts, except that each
 * --param adds to the list in the order given. Paths, preset names and parameter names are taken
 * as text and not looked up here.
 */
#include "CommandLine.h"

#include "ModuleIdentity.h"
#include "ToolError.h"

#include <cmath>
#include <cstdlib>

namespace quillwave::render
{
namespace
{
    // The whole text as a finite number, or nothing.
    std::optional<double> parseNumber(const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return {};

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        // strtod stops at the first character it cannot use, so `end` must reach the end of the
        // text: "0.5x" is refused, "1e3" gives 1000. It also accepts "inf" and "nan" and turns
        // "1e999" into infinity, which is why the result must be finite too.
        const double value = std::strtod(utf8.c_str(), &end);

        if (end != utf8.c_str() + utf8.size() || ! std::isfinite(value))
            return {};

        return value;
    }

    ParameterSetting parseParameter(const juce::String& text)
    {
        // Splitting at the last '=' lets a name contain one: "A=B=0.3" sets "A=B" to 0.3. The test
        // below covers a missing '=' (-1) and one with no name before it (0).
        const int equals = text.lastIndexOfChar('=');
        if (equals <= 0)
            throw ToolError("--param needs NAME=VALUE, got \"" + text.toStdString() + "\"");

        const auto name = text.substring(0, equals).trim();
        const auto valueText = text.substring(equals + 1);
        const auto value = parseNumber(valueText);

        if (! value.has_value())
            throw ToolError("parameter value is not a number: \"" + valueText.toStdString() + "\" for " + name.toStdString());
        // Both ends are allowed. The check is made on the double, before it is narrowed to float.
        if (*value < 0.0 || *value > 1.0)
            throw ToolError("parameter value outside 0..1: " + valueText.trim().toStdString() + " for " + name.toStdString());

        return { name, static_cast<float>(*value) };
    }
} // namespace

Options parseCommandLine(const juce::StringArray& arguments)
{
    Options options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Takes the next argument and moves `i` onto it, so the loop does not read it again as an
        // option; each branch must therefore call this just once. `argument` still refers to the
        // option itself. The value is taken whatever it looks like: "-o --info" names an output
        // file "--info".
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= arguments.size())
                throw ToolError(argument.toStdString() + " needs a value");
            return arguments[++i];
        };

        if (argument == "-h" || argument == "--help")
        {
            options.showHelp = true;
        }
        else if (argument == "--version")
        {
            options.showVersion = true;
        }
        else if (argument == "--info")
        {
            options.showInfo = true;
        }
        else if (argument == "-o" || argument == "--output")
        {
            options.outputFile = value();
        }
        else if (argument == "--screenshot")
        {
            options.screenshotFile = value();
        }
        else if (argument == "--plugin")
        {
            options.pluginPath = value();
        }
        else if (argument == "--preset")
        {
            options.preset = value();
            // An empty preset means "none" in Options, so an empty value would otherwise be
            // ignored without a word.
            if (options.preset.isEmpty())
                throw ToolError("--preset needs a preset's name or a .vstpreset file");
        }
        else if (argument == "--param")
        {
            options.parameters.push_back(parseParameter(value()));
        }
        else if (argument == "--rate")
        {
            const auto text = value();
            const auto rate = parseNumber(text);
            // Testing has_value first matters: the comparisons after it read the number.
            if (! rate.has_value() || *rate < 8000.0 || *rate > 384000.0)
                throw ToolError("sample rate must be a number from 8000 to 384000: \"" + text.toStdString() + "\"");
            options.sampleRate = *rate;
        }
        else if (argument == "--block")
        {
            const auto text = value();
            const auto size = parseNumber(text);
            // The size is parsed as a double, so "512.0" and "5.12e2" both give 512 while "512.5"
            // is refused. The range test also guarantees that the cast to int below fits.
            if (! size.has_value() || *size < 1.0 || *size > 65536.0 || std::floor(*size) != *size)
                throw ToolError("block size must be a whole number from 1 to 65536: \"" + text.toStdString() + "\"");
            options.blockSize = static_cast<int>(*size);
        }
        else if (argument == "--tail")
        {
            const auto text = value();
            const auto seconds = parseNumber(text);
            if (! seconds.has_value() || *seconds < 0.0 || *seconds > 600.0)
                throw ToolError("tail must be a number of seconds from 0 to 600: \"" + text.toStdString() + "\"");
            // A tail of 0 is a real setting and differs from an unset one, which leaves the length
            // to the plug-in's tail.
            options.tailSeconds = *seconds;
        }
        else if (argument.startsWith("-") && argument != "-")
        {
            // Must come after the known options and before the file name, or a mistyped option
            // would be taken for a MIDI file. A lone "-" passes on as a file name. Negative values
            // do not get here: in "--tail -1" the -1 is consumed by value() and fails the range
            // check.
            throw ToolError("unknown option " + argument.toStdString() + " (see --help)");
        }
        else if (options.midiFile.isEmpty())
        {
            options.midiFile = argument;
        }
        else
        {
            throw ToolError("more than one MIDI file given: " + argument.toStdString());
        }
    }

    // Help, version and info each count as something to do, so they need no output file.
    if (! options.showHelp && ! options.showVersion && ! options.showInfo && options.outputFile.isEmpty()
        && options.screenshotFile.isEmpty())
        throw ToolError("nothing to do: give -o FILE.wav, --screenshot FILE.png or --info (see --help)");

    // A screenshot does not make up for the missing output: "song.mid --screenshot a.png" is
    // refused, as the MIDI file would go unused.
    if (options.midiFile.isNotEmpty() && options.outputFile.isEmpty())
        throw ToolError("a MIDI file was given but no output: add -o FILE.wav");

    return options;
}

// The defaults and option names in this text are written out by hand, so a change in Options or
// parseCommandLine has to be repeated here. `factoryPresets` is appended last, exactly as given,
// so its indentation and line ends are up to the caller.
juce::String usage(const juce::String& defaultPlugin, const juce::String& factoryPresets)
{
    return "Usage: quillwave-render [options] [MIDI-FILE]\n"
           "\n"
           "Loads the Quillwave plug-in (VST3, LV2 or CLAP) as a host does and renders a\n"
           "Standard MIDI File (or, without one, a built-in demo phrase) to a 32-bit float\n"
           "stereo WAV.\n"
           "The file's events are played as written, each at its exact sample: no note-off\n"
           "is added or dropped, and times go from ticks and tempo straight to samples,\n"
           "rounded half away from zero.\n"
           "\n"
           "  -o, --output FILE.wav    render to this file\n"
           "  --screenshot FILE.png    open the plug-in's editor and write a picture of it\n"
           "  --info                   print what a host sees of the plug-in\n"
           "  --plugin PATH            the Quillwave.vst3 or .lv2 bundle or Quillwave.clap (default: "
           + defaultPlugin
           + ")\n"
             "  --rate HZ                sample rate (default 48000)\n"
             "  --block N                block size in samples (default 512)\n"
             "  --preset NAME|FILE       start from a factory preset (by name) or from a\n"
             "                           .vstpreset file of Quillwave (not with the LV2)\n"
             "  --param NAME=VALUE       set a parameter by name or ID before rendering, e.g.\n"
             "                           --param Tone=0.3 --param p4=0.8 (values 0..1); after\n"
             "                           a preset, it changes that preset's value\n"
             "  --tail SECONDS           render this long after the last event (default: the\n"
             "                           plug-in's tail, cut once the output stays below -120 dBFS)\n"
             "  -h, --help               this text\n"
             "  --version                the version\n"
             "\n"
             "Factory presets (for --preset):\n"
           + factoryPresets;
}

juce::String versionText() { return juce::String("quillwave-render ") + identity::versionString; }

} // namespace quillwave::render
