/*
 * Builds the plug-in window: paints its fixed artwork, sets up the knobs from knobTable and binds
 * each to its parameter. The constructor, paint and resized walk the table by the same index, and
 * the last two take their columns from knobX, so captions, hints and knobs line up. Keyboard
 * traversal keeps only the knobs, in the focus order the constructor gives them. The look is
 * shared by the knobs and owned by the panel, so the destructor detaches it first.
 */
#include "Panel.h"

#include "FontCompat.h"
#include "Palette.h"
#include "ParameterTable.h"

#include <algorithm>

namespace quillwave
{
namespace
{
    constexpr int knobLeft = 30;
    constexpr int knobTop = 129;
    constexpr int knobWidth = 136;
    constexpr int knobHeight = 113;

    // Left edge of a column: index 0 gives 30 and index 5 gives 710, whose column ends at 846,
    // inside the cream plate that ends at 860.
    int knobX(int index) { return knobLeft + knobWidth * index; }

    int highlightedKnob()
    {
        // The search is by parameter, not by a fixed position, so the lighter column follows the
        // knob if the table is reordered. With chorusDepth fifth in the table, the result is 4.
        const auto at =
            std::find_if(knobTable.begin(), knobTable.end(), [](const KnobSpec& k) { return k.parameter == highlightedKnobParameter; });
        return int(at - knobTable.begin());
    }

    // Tab goes from knob to knob. JUCE would also stop at each knob's value box, which is
    // editable and so takes the focus; the boxes stay reachable by the mouse.
    class KnobTraverser final : public juce::KeyboardFocusTraverser
    {
    public:
        juce::Component* getNextComponent(juce::Component* current) override { return step(current, 1); }
        juce::Component* getPreviousComponent(juce::Component* current) override { return step(current, -1); }

        std::vector<juce::Component*> getAllComponents(juce::Component* parent) override
        {
            auto all = juce::KeyboardFocusTraverser::getAllComponents(parent);
            // remove_if keeps the order of what remains, so the explicit focus order survives the
            // filtering.
            all.erase(std::remove_if(all.begin(), all.end(), [](auto* c) { return dynamic_cast<Knob*>(c) == nullptr; }), all.end());
            return all;
        }

    private:
        // From the knob that is, or holds, the current component.
        juce::Component* step(juce::Component* current, int direction)
        {
            const auto knobs = getAllComponents(current->findKeyboardFocusContainer());
            // The focus can be inside a knob, as when its value box is being edited. isParentOf
            // then finds the surrounding knob, and the step starts from there.
            const auto at = std::find_if(knobs.begin(), knobs.end(), [current](auto* k) { return k == current || k->isParentOf(current); });

            if (at == knobs.end())
                return nullptr;

            // The index stays signed so that stepping back from the first knob gives -1 and fails
            // the range test, instead of wrapping to a huge size_t. Stepping on from index 5 of
            // six gives 6, and both cases return nullptr.
            const auto index = (at - knobs.begin()) + direction;
            return index >= 0 && index < static_cast<std::ptrdiff_t>(knobs.size()) ? knobs[std::size_t(index)] : nullptr;
        }
    };
} // namespace

Panel::Panel(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters) : juce::AudioProcessorEditor(processor)
{
    // Screen readers meet the knobs as one group under the product's name. (Not a keyboard
    // focus container: the host window's own traversal must find the first knob to focus.)
    setTitle(processor.getName());
    setFocusContainerType(FocusContainerType::focusContainer);

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& spec = knobTable[std::size_t(i)];
        const auto& row = spec.row();
        auto& knob = knobs[std::size_t(i)];

        knob.setName(row.name);
        knob.setTitle(row.name); // what screen readers call it
        knob.setTooltip(spec.hint);
        // Starts at 1 because JUCE takes 0 to mean that no explicit order is set.
        knob.setExplicitFocusOrder(i + 1);
        knob.setLookAndFeel(&look);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 64, 24);
        knob.setColour(juce::Slider::rotarySliderFillColourId,
                       spec.parameter == highlightedKnobParameter ? palette::chorusValueArc : palette::valueArc);
        knob.setColour(juce::Slider::textBoxTextColourId, palette::valueText);
        knob.setColour(juce::Slider::textBoxBackgroundColourId, palette::valueBackground);
        knob.setColour(juce::Slider::textBoxOutlineColourId, palette::valueOutline);
        knob.setColour(juce::Slider::textBoxHighlightColourId, palette::valueHighlight);
        addAndMakeVisible(knob);

        // Attaching gives the slider the parameter's range and current value, and from then on
        // carries changes both ways.
        attachments[std::size_t(i)] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(parameters, row.id, knob);

        // After the attachment, so that this value is the one in force.
        knob.setDoubleClickReturnValue(true, static_cast<double>(row.defaultValue), juce::ModifierKeys::altModifier);
    }

    // Setting the size calls resized, which is where the knobs get their bounds.
    setSize(876, 310);
}

Panel::~Panel()
{
    // The knobs point to the look without owning it. This runs while all members are still alive;
    // afterwards they go in reverse order of declaration: attachments, knobs, look.
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
}

void Panel::paint(juce::Graphics& g)
{
    g.fillAll(palette::background);

    g.setColour(palette::accent);
    g.fillRoundedRectangle(22.0f, 17.0f, 5.0f, 43.0f, 2.5f);

    g.setColour(palette::cream);
    g.setFont(panelFont(31.0f, juce::Font::bold));
    g.drawFittedText(processor.getName(), 40, 10, 565, 53, juce::Justification::centredLeft, 1);

    g.setColour(palette::paleGreen);
    g.setFont(panelFont(13.0f, juce::Font::bold));
    g.drawText("8 VOICES  /  STEREO", 620, 14, 222, 46, juce::Justification::centredRight, true);

    g.setColour(palette::cream);
    g.fillRoundedRectangle(16.0f, 76.0f, 844.0f, 195.0f, 10.0f);

    g.setColour(palette::lighterColumn);
    // Column 4 starts at 574, so this starts at 577: 130 wide in a column of 136 leaves 3 px on
    // each side. It must come after the cream plate, which would cover it, and before the
    // captions, which it would cover.
    g.fillRoundedRectangle(float(knobX(highlightedKnob()) + 3), 85.0f, 130.0f, 176.0f, 7.0f);

    for (int i = 0; i < numKnobs; ++i)
    {
        g.setColour(palette::background);
        g.setFont(panelFont(15.0f, juce::Font::bold));
        g.drawText(knobTable[std::size_t(i)].caption, knobX(i), 98, knobWidth, 25, juce::Justification::centred, true);
        g.setFont(panelFont(11.0f, juce::Font::plain));
        // The knob ends at 129 + 113 = 242, so a hint at 244 just clears it.
        g.drawText(knobTable[std::size_t(i)].hint, knobX(i), 244, knobWidth, 18, juce::Justification::centred, true);
    }

    g.setColour(palette::paleGreen);
    g.setFont(panelFont(12.0f, juce::Font::plain));
    g.drawText("POLYPHONIC SYNTHESIZER", 22, 277, 320, 25, juce::Justification::centredLeft, true);
    g.setFont(panelFont(12.0f, juce::Font::plain));
    g.drawText("Double-click a knob to reset", 490, 277, 363, 25, juce::Justification::centredRight, true);
}

// A knob makes no traverser of its own, so JUCE's request climbs to this parent.
std::unique_ptr<juce::ComponentTraverser> Panel::createKeyboardFocusTraverser() { return std::make_unique<KnobTraverser>(); }

void Panel::resized()
{
    for (int i = 0; i < numKnobs; ++i)
        knobs[std::size_t(i)].setBounds(knobX(i), knobTop, knobWidth, knobHeight);
}

} // namespace quillwave
