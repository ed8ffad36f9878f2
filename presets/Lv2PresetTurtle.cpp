/*
 * Builds Turtle text by appending to one string, without parsing or checking the result. Both
 * documents start each preset through appendHeading, so the manifest and presets.ttl name a preset
 * by the same URI. Labels, descriptions and states go through turtleString, while URIs are put
 * between angle brackets as they stand and must already be valid.
 */
#include "Lv2PresetTurtle.h"

#include <cstdio>

namespace quillwave::presets
{
namespace
{
    bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

    std::string iri(std::string_view uri) { return "<" + std::string(uri) + ">"; }

    // Ends on a semicolon, which leaves the statement open: the caller must add at least one more
    // property and close it with a full stop.
    void appendHeading(std::string& turtle, std::string_view pluginUri, const Lv2Preset& preset)
    {
        turtle += iri(lv2PresetUri(pluginUri, preset.name)) + "\n";
        turtle += "\ta pset:Preset ;\n";
        turtle += "\tlv2:appliesTo " + iri(pluginUri) + " ;\n";
        turtle += "\trdfs:label " + turtleString(preset.name) + " ;\n";
    }
} // namespace

std::string lv2PresetUri(std::string_view pluginUri, std::string_view name)
{
    std::string slug;
    // A gap is only noted, then written when the next letter or digit arrives, so no dash starts
    // or ends the slug. "Warm Pad" gives "warm-pad", and so would "Warm (Pad)", so names must
    // differ in more than case and punctuation to get URIs of their own.
    bool gap = false;
    for (const char c : name)
    {
        if (! isAsciiLetterOrDigit(c))
        {
            gap = ! slug.empty();
            continue;
        }
        if (gap)
            slug += '-';
        gap = false;
        slug += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return std::string(pluginUri) + "#preset-" + slug;
}

std::string turtleString(std::string_view text)
{
    std::string literal = "\"";
    for (const char c : text)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would be taken for a
        // control character below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            literal += '\\';
            literal += c;
        }
        else if (c == '\n')
            literal += "\\n";
        else if (c == '\r')
            literal += "\\r";
        else if (c == '\t')
            literal += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(byte));
            literal += escape;
        }
        else
            literal += c;
    }
    return literal + "\"";
}

std::string lv2PresetsTurtle(std::string_view pluginUri, std::string_view stateKeyUri, const std::vector<Lv2Preset>& presets)
{
    std::string turtle = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                         "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                         "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                         "\n";
    // The state's key, described so that the presets' statements use a known property.
    turtle += iri(stateKeyUri) + "\n";
    turtle += "\ta rdf:Property ;\n";
    turtle += "\trdfs:label \"state\" ;\n";
    turtle += "\trdfs:comment \"The plug-in's saved state, as its state interface stores it.\" .\n";
    for (const auto& preset : presets)
    {
        turtle += "\n";
        appendHeading(turtle, pluginUri, preset);
        turtle += "\trdfs:comment " + turtleString(preset.description) + " ;\n";
        turtle += "\tstate:state [\n";
        turtle += "\t\t" + iri(stateKeyUri) + " " + turtleString(preset.state) + "\n";
        turtle += "\t] .\n";
    }
    return turtle;
}

std::string lv2ManifestEntries(std::string_view pluginUri, const std::vector<Lv2Preset>& presets)
{
    std::string turtle;
    for (const auto& preset : presets)
    {
        turtle += "\n";
        appendHeading(turtle, pluginUri, preset);
        // A relative reference, so presets.ttl must lie beside the manifest.
        turtle += "\trdfs:seeAlso <presets.ttl> .\n";
    }
    return turtle;
}

} // namespace quillwave::presets
