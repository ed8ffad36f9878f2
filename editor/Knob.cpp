/*
 * Turns key presses and screen-reader actions into slider changes that reach the host as complete
 * gestures. A key is looked up as a percent step, added to the current whole percent, clamped and
 * set inside one drag notification. Return takes another path: it opens the value box and sets a
 * flag, which the closing callback uses up to bring the focus back. A second flag decides whether
 * paint adds the focus ring, and key, mouse and focus events switch it.
 */
#include "Knob.h"

#include "NumberText.h"

#include <array>
#include <optional>
#include <utility>

namespace quillwave
{
namespace
{
    struct KeyStep
    {
        int keyCode;
        int percent; // added to the shown percentage, which is then clamped to 0..100
    };

    // Home and End need no case of their own: a step of 100 passes the end from any value and the
    // clamp does the rest. From 37, Home gives -63 and so 0; End gives 137 and so 100.
    const std::array<KeyStep, 8> keySteps { {
        { juce::KeyPress::rightKey, 1 },
        { juce::KeyPress::upKey, 1 },
        { juce::KeyPress::leftKey, -1 },
        { juce::KeyPress::downKey, -1 },
        { juce::KeyPress::pageUpKey, 10 },
        { juce::KeyPress::pageDownKey, -10 },
        { juce::KeyPress::homeKey, -100 },
        { juce::KeyPress::endKey, 100 },
    } };

    // The step a screen reader's increment and decrement take: one shown percent.
    constexpr double percentStep = 0.01;

    // An empty result makes keyPressed return false, which leaves the key to other handlers.
    std::optional<int> stepFor(const juce::KeyPress& key)
    {
        // Keys with modifiers stay the host's shortcuts.
        if (key.getModifiers().isAnyModifierKeyDown())
            return {};

        for (const auto& step : keySteps)
            if (key.getKeyCode() == step.keyCode)
                return step.percent;

        return {};
    }

    class KnobAccessibilityHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit KnobAccessibilityHandler(Knob& knobToWrap)
            : juce::AccessibilityHandler(knobToWrap, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
                                         Interfaces { std::make_unique<Value>(knobToWrap) }),
              knob(knobToWrap)
        {
        }

        juce::String getHelp() const override { return knob.getTooltip(); }

    private:
        class Value final : public juce::AccessibilityValueInterface
        {
        public:
            explicit Value(Knob& knobToWrap) : knob(knobToWrap) {}

            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return knob.getValue(); }

            void setValue(double newValue) override
            {
                // The gesture ends when this object goes out of scope, so the change is sent
                // synchronously to fall between its start and end.
                const juce::Slider::ScopedDragNotification gesture(knob);
                knob.setValue(newValue, juce::sendNotificationSync);
            }

            juce::String getCurrentValueAsString() const override { return knob.getTextFromValue(knob.getValue()); }
            void setValueAsString(const juce::String& text) override { setValue(knob.getValueFromText(text)); }

            AccessibleValueRange getRange() const override { return { { knob.getMinimum(), knob.getMaximum() }, percentStep }; }

        private:
            Knob& knob;
        };

        Knob& knob;
    };
} // namespace

Knob::Knob() { setWantsKeyboardFocus(true); }

bool Knob::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        typeValueFromKeyboard();
        return true;
    }

    const auto step = stepFor(key);
    if (! step.has_value())
        return false;

    showFocusRing(true);
    // Counting from the whole percent keeps steps on whole numbers: at 0.374, the right arrow goes
    // from 37 to 38 and sets 0.38, not 0.384.
    stepToPercent(wholePercent(static_cast<float>(getValue())) + *step);
    return true;
}

void Knob::typeValueFromKeyboard()
{
    // The value box is the slider's own label, made again whenever the look changes: listen to
    // the one there is now.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*>(child))
        {
            box->removeListener(this);
            box->addListener(this);
            typingFromKeyboard = true;
            showTextBox(); // selects the text, so that typing replaces it
            return;
        }
}

void Knob::editorHidden(juce::Label*, juce::TextEditor&)
{
    // The listener stays registered after the first Return, so this also runs when a box opened by
    // a click closes. The flag is false then, and the focus stays where it is.
    if (! std::exchange(typingFromKeyboard, false))
        return;

    // Back to the knob as the box closes, for the keys that turn it.
    if (isShowing())
        grabKeyboardFocus();
}

void Knob::stepToPercent(int percent)
{
    const ScopedDragNotification gesture(*this);
    setValue(juce::jlimit(0, 100, percent) * percentStep, juce::sendNotificationSync);
}

void Knob::paint(juce::Graphics& g)
{
    juce::Slider::paint(g);

    // The ring goes on top of the finished slider. A look-and-feel without LookMethods fails the
    // cast and draws none.
    if (focusRingShown)
        if (auto* look = dynamic_cast<LookMethods*>(&getLookAndFeel()))
            look->drawKnobFocusRing(g, getLookAndFeel().getSliderLayout(*this).sliderBounds);
}

void Knob::mouseDown(const juce::MouseEvent& e)
{
    // Clicking a knob that already has the focus brings no focusGained, so the ring has to be
    // hidden here too.
    showFocusRing(false);
    juce::Slider::mouseDown(e);
}

void Knob::focusGained(FocusChangeType cause) { showFocusRing(cause == focusChangedByTabKey); }

void Knob::focusLost(FocusChangeType /*cause*/) { showFocusRing(false); }

void Knob::showFocusRing(bool shouldShow)
{
    if (focusRingShown == shouldShow)
        return;

    focusRingShown = shouldShow;
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler() { return std::make_unique<KnobAccessibilityHandler>(*this); }

} // namespace quillwave
