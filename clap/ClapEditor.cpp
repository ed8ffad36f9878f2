/*
 * Wraps the processor's editor in a plain JUCE component and attaches that component to the window
 * handle the host supplies. Calls that touch the component take JUCE's message lock first. The
 * component follows the editor's scaled bounds, so a new scale changes the size reported
 * afterwards.
 */
#include "ClapEditor.h"

#include <cmath>
#include <cstring>

namespace quillwave::clap
{

// The editor inside a component of ours, which is what goes into the host's window.
class ClapEditor::Holder final : public juce::Component
{
public:
    explicit Holder(juce::AudioProcessor& processorToUse) : processor(processorToUse), editor(processor.createEditorIfNeeded())
    {
        setOpaque(true);
        if (editor != nullptr)
        {
            addAndMakeVisible(*editor);
            fitTheEditor();
        }
    }

    ~Holder() override
    {
        if (editor != nullptr)
        {
            // The processor keeps a pointer to its active editor and must drop it before the
            // editor is deleted, or it would be left dangling.
            processor.editorBeingDeleted(editor.get());
            editor = nullptr;
        }
    }

    bool hasEditor() const { return editor != nullptr; }

    void setScale(float scale)
    {
        editor->setScaleFactor(scale);
        fitTheEditor();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

private:
    void fitTheEditor()
    {
        // The bounds in the parent include the scale transform, which getWidth() would not: an 800
        // by 500 editor at 1.5 gives 1200 by 750.
        const auto bounds = editor->getBoundsInParent();
        setSize(bounds.getRight(), bounds.getBottom());
    }

    // Declared before the editor, because the editor's initialiser already calls this reference.
    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

ClapEditor::ClapEditor(juce::AudioProcessor& processor)
{
    const juce::MessageManagerLock lock;
    holder = std::make_unique<Holder>(processor);
}

ClapEditor::~ClapEditor()
{
    const juce::MessageManagerLock lock;
    holder = nullptr;
}

bool ClapEditor::supports(const char* api, bool isFloating)
{
#if JUCE_LINUX || JUCE_BSD
    return ! isFloating && api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
#elif JUCE_WINDOWS
    return ! isFloating && api != nullptr && std::strcmp(api, CLAP_WINDOW_API_WIN32) == 0;
#else
    return false;
#endif
}

bool ClapEditor::setScale(double scale)
{
    // The finite test catches NaN, which would slip through both comparisons; 0.25 and 8.0
    // themselves pass.
    if (! std::isfinite(scale) || scale < 0.25 || scale > 8.0)
        return false;
    const juce::MessageManagerLock lock;
    if (! holder->hasEditor())
        return false;
    holder->setScale(float(scale));
    return true;
}

void ClapEditor::size(std::uint32_t& width, std::uint32_t& height) const
{
    const juce::MessageManagerLock lock;
    width = std::uint32_t(holder->getWidth());
    height = std::uint32_t(holder->getHeight());
}

bool ClapEditor::setParent(const clap_window_t& window)
{
#if JUCE_WINDOWS
    void* const parent = window.win32;
#else
    // NOLINTNEXTLINE(performance-no-int-to-ptr): JUCE takes the parent X window's ID as a pointer-sized handle.
    void* const parent = reinterpret_cast<void*>(window.x11);
#endif
    if (! supports(window.api, false) || parent == nullptr)
        return false;

    const juce::MessageManagerLock lock;
    if (! holder->hasEditor())
        return false;
    // Leaving the desktop first drops any earlier native window, so the host may call this again
    // with another parent.
    holder->setVisible(false);
    holder->removeFromDesktop();
    holder->addToDesktop(0, parent);
    holder->setVisible(true);
    return true;
}

void ClapEditor::setVisible(bool visible)
{
    const juce::MessageManagerLock lock;
    holder->setVisible(visible);
}

} // namespace quillwave::clap
