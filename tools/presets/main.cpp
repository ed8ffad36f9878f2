// quillwave-make-presets: writes the factory presets' files from their table at build time, each
// preset's state saved by the built VST3 module itself as a host would save it:
//   quillwave-make-presets <Quillwave.vst3> <folder for the .vstpreset files> [<Quillwave.lv2>]
// The VST3 presets go to the folder (replacing the .vstpreset files there); with an LV2 bundle,
// the same presets go into it as presets.ttl, declared in its manifest.
#include "PresetMaker.h"
#include "ToolError.h"
#include "VirtualDisplay.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: quillwave-make-presets <Quillwave.vst3> <preset folder> [<Quillwave.lv2>]\n";
        return 2;
    }

    try
    {
        quillwave::render::useNoDisplay();
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto here = juce::File::getCurrentWorkingDirectory();

        quillwave::presets::PresetMaker maker(here.getChildFile(argv[1]));
        maker.writeVst3Presets(here.getChildFile(argv[2]));
        if (argc == 4)
            maker.writeLv2Presets(here.getChildFile(argv[3]));
        return 0;
    }
    catch (const quillwave::render::ToolError& error)
    {
        std::cerr << "quillwave-make-presets: " << error.what() << '\n';
        return 1;
    }
}
