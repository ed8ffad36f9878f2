#include "AppSettings.h"

#include "ModuleIdentity.h"
#include "NumberText.h"
#include "XmlGuard.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quillwave::standalone::AppSettings
{
namespace
{
    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = identity::productName;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    constexpr const char rootTag[] = "PROPERTIES"; // what JUCE's PropertiesFile writes its values in

    bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

    // JUCE tries a file as its binary format before XML, then reads the first 8 KB alone to check
    // the root element's name, and its parser can step over the end of that cut when it falls in
    // a character. The app's files start with the XML declaration and the root's bare tag, far
    // ahead of the cut; a file that starts otherwise is not one of them.
    bool startsAsTheAppWritesIt(std::string_view text)
    {
        constexpr std::size_t longestDeclaration = 1024;
        const auto skipBlanks = [&text] { text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n"))); };

        skipBlanks();
        if (startsWith(text, "<?xml"))
        {
            const auto close = text.find("?>");
            if (close > longestDeclaration)
                return false;
            text.remove_prefix(close + 2);
            skipBlanks();
        }

        if (! startsWith(text, "<") || ! startsWith(text.substr(1), rootTag))
            return false;
        text.remove_prefix(1 + std::strlen(rootTag));
        skipBlanks();
        return startsWith(text, ">") || startsWith(text, "/>");
    }

    // The app keeps everything in elements and attributes. JUCE turns a value's element back into
    // text with a null line break after a text node, which ends the process.
    bool holdsText(const juce::XmlElement& element)
    {
        for (const auto* child : element.getChildIterator())
            if (child->isTextElement() || holdsText(*child))
                return true;
        return false;
    }

    bool isSafeToLoad(const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (file.getSize() > maxFileSize || ! file.loadFileAsData(bytes))
            return false;

        std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
        if (startsWith(text, "\xEF\xBB\xBF")) // the byte order mark an editor may add, which JUCE skips
            text.remove_prefix(3);

        if (! startsAsTheAppWritesIt(text) || ! isSafeToParseAsXml(text.data(), text.data() + text.size(), maxElements))
            return false;

        const auto document = juce::parseXML(juce::String::fromUTF8(text.data(), int(text.size())));
        return document != nullptr && document->hasTagName(rootTag) && ! holdsText(*document);
    }

    // JUCE reads some attributes of the device set-up as numbers (the sample rate), with a reader
    // that overflows on an exponent of many digits; no attribute the app writes starts so.
    bool holdsNumbersJuceReadsSafely(const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! juceReadsNumberSafely(element.getAttributeValue(i)))
                return false;

        for (const auto* child : element.getChildIterator())
            if (! holdsNumbersJuceReadsSafely(*child))
                return false;
        return true;
    }

    int countElements(const juce::XmlElement& element)
    {
        int count = 1;
        for (const auto* child : element.getChildIterator())
            count += countElements(*child);
        return count;
    }

    // Whether the settings hold what the app can keep: values that JUCE can parse safely (it
    // tries every value as XML when it saves, and the device set-up is read as XML), within the
    // limits with room for the app's own values, so that the file the app saves is read again.
    bool holdsWhatTheAppCanKeep(juce::PropertiesFile& settings)
    {
        const auto& values = settings.getAllProperties();
        int elements = 0;
        std::size_t text = 0;

        for (const auto& key : values.getAllKeys())
        {
            const auto value = values[key];
            const auto* bytes = value.toRawUTF8();
            if (! isSafeToParseAsXml(bytes, bytes + value.getNumBytesAsUTF8(), maxElements))
                return false;

            const auto element = juce::parseXML(value); // saved as elements when it parses
            if (element != nullptr && (holdsText(*element) || ! holdsNumbersJuceReadsSafely(*element)))
                return false;

            elements += 1 + (element != nullptr ? countElements(*element) : 0);
            text += key.getNumBytesAsUTF8() + value.getNumBytesAsUTF8();
        }

        return elements <= maxHeldElements && text <= maxHeldText;
    }

    // Settings that are neither read nor written, for a file that cannot be moved aside.
    std::unique_ptr<juce::PropertiesFile> readNorWritten() { return std::make_unique<juce::PropertiesFile>(juce::File(), options()); }

    bool keepAside(const juce::File& file)
    {
        const auto copy = damagedCopyOf(file);
        const bool moved = file.existsAsFile() && file.moveFileTo(copy);

        juce::Logger::writeToLog("Quillwave: cannot read the settings in " + file.getFullPathName()
                                 + (moved ? "; kept them as " + copy.getFileName() + " and" : ";") + " started from the defaults");
        return moved;
    }

} // namespace

juce::File damagedCopyOf(const juce::File& file) { return file.getSiblingFile(file.getFileName() + ".damaged"); }

std::unique_ptr<juce::PropertiesFile> open(const juce::File& file)
{
    const auto settingsIn = [](const juce::File& f) { return std::make_unique<juce::PropertiesFile>(f, options()); };

    if (file.exists() && ! (file.existsAsFile() && isSafeToLoad(file)))
        return keepAside(file) ? settingsIn(file) : readNorWritten();

    auto settings = settingsIn(file);
    if (settings->isValidFile() && holdsWhatTheAppCanKeep(*settings))
        return settings;

    settings.reset(); // unchanged, so it writes nothing
    return keepAside(file) ? settingsIn(file) : readNorWritten();
}

} // namespace quillwave::standalone::AppSettings
