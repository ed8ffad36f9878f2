// The knobs as keyboard and screen-reader users meet them: the panel in a window of its own,
// as a host shows it, reached through JUCE's accessibility handlers and the window's key presses.
#include "Panel.h"
#include "PrivateDisplay.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillwave
{
namespace
{
    // Registered during static initialisation, before the tests run. GoogleTest takes ownership of
    // the environment and deletes it, so nothing here may.
    const auto* const privateDisplay = ::testing::AddGlobalTestEnvironment(new testing::PrivateDisplay);

    // Counts the gestures begun, and keeps the balance of begun and ended ones in open. After
    // complete gestures open is back at 0; a missing end leaves it positive, an end without a
    // start negative.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int gestures = 0;
        int open = 0;

        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override
        {
            gestures += starting ? 1 : 0;
            open += starting ? 1 : -1;
        }
    };

    struct KnobAccessTest : ::testing::Test
    {
        ZuvavidizoPlugin plugin;
        // Declared after the plugin so that it is destroyed first: the editor must not outlive its
        // processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor { plugin.createEditor() };

        KnobAccessTest()
        {
            // Puts the editor in a native window of its own. Without it getPeer() returns null,
            // and neither key presses nor keyboard focus could be tested.
            editor->addToDesktop(0);
            editor->setVisible(true);
        }

        // The same index picks a child of the editor and a row of knobTable, so the knobs must be
        // the first children and stand in table order. A child of another type throws
        // std::bad_cast.
        Knob& knob(int index) { return dynamic_cast<Knob&>(*editor->getChildComponent(index)); }
        const char* idOf(int index) { return knobTable[std::size_t(index)].row().id; }
        juce::RangedAudioParameter& parameterOf(int index) { return *plugin.parameterState.getParameter(idOf(index)); }
        float valueOf(int index) { return plugin.parameterState.getRawParameterValue(idOf(index))->load(); }

        // A key as the window receives it from the system.
        bool press(const juce::KeyPress& key) { return editor->getPeer()->handleKeyPress(key); }

        // Passing false leaves out focus held by a child, so a knob whose value box is being typed
        // into does not count as focused. The result is -1 when no knob has the focus.
        int focusedKnob()
        {
            for (int i = 0; i < Panel::numKnobs; ++i)
                if (knob(i).hasKeyboardFocus(false))
                    return i;
            return -1;
        }

        // At scale 1 a pixel in the image has the same coordinates as a point in the editor, so
        // differences can be compared with the knobs' bounds.
        juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }
    };

    // The boxes in which two pictures differ, as the union of the differing pixels.
    juce::Rectangle<int> differences(const juce::Image& a, const juce::Image& b)
    {
        // The first differing pixel starts the box and later ones widen it: (3, 4) and (7, 5) give
        // x 3, y 4, width 5 and height 2. It stays empty if the pictures match.
        juce::Rectangle<int> area;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    area = area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : area.getUnion({ x, y, 1, 1 });
        return area;
    }
} // namespace

TEST_F(KnobAccessTest, EachKnobTellsScreenReadersItsNameValueAndHint)
{
    // The defaults as text, in knob order. Each pass changes only its own knob's parameter, so the
    // later knobs are still at their defaults when they are read.
    const char* const values[] = { "50%", "50%", "25%", "50%", "48%", "70%" };

    for (int i = 0; i < Panel::numKnobs; ++i)
    {
        auto* handler = knob(i).getAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        SCOPED_TRACE(knob(i).getName());

        EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::slider);
        EXPECT_EQ(handler->getTitle(), knobTable[std::size_t(i)].row().name);
        EXPECT_EQ(handler->getHelp(), knobTable[std::size_t(i)].hint);

        auto* value = handler->getValueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_FALSE(value->isReadOnly());
        EXPECT_EQ(value->getCurrentValueAsString(), values[i]);

        const auto range = value->getRange();
        EXPECT_EQ(range.getMinimumValue(), 0.0);
        EXPECT_EQ(range.getMaximumValue(), 1.0);
        EXPECT_DOUBLE_EQ(range.getInterval(), 0.01); // a screen reader's step: one shown percent

        // The host's changes reach the reader, and the reader's text reaches the host.
        parameterOf(i).setValueNotifyingHost(0.123f);
        // 0.123 is 12.3 percent, shown as a whole number. No message loop runs in between, so the
        // knob must have followed the parameter within the call.
        EXPECT_EQ(value->getCurrentValueAsString(), "12%");
        value->setValueAsString("35%");
        EXPECT_FLOAT_EQ(valueOf(i), 0.35f);
    }
}

TEST_F(KnobAccessTest, TabVisitsTheKnobsInPanelOrderAndWrapsAround)
{
    // A screen reader moves the focus to the first knob; Tab goes on from there.
    knob(0).getAccessibilityHandler()->grabFocus();
    // The expected indices below count from knob 0, so the test cannot go on if the focus is
    // elsewhere.
    ASSERT_EQ(focusedKnob(), 0);

    for (const int expected : { 1, 2, 3, 4, 5, 0 })
    {
        EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::tabKey)));
        EXPECT_EQ(focusedKnob(), expected);
    }

    // Shift-Tab from the first knob wraps backwards to the last.
    EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(focusedKnob(), 5);

    // Screen readers walk the window's elements in the same order.
    std::vector<juce::AccessibilityHandler*> knobsInReadingOrder;
    // Keeps only the sliders, so other elements of the window may stand between them without
    // upsetting the order.
    for (auto* child : editor->getAccessibilityHandler()->getChildren())
        if (child->getRole() == juce::AccessibilityRole::slider)
            knobsInReadingOrder.push_back(child);

    ASSERT_EQ(knobsInReadingOrder.size(), std::size_t(Panel::numKnobs));
    for (int i = 0; i < Panel::numKnobs; ++i)
        EXPECT_EQ(knobsInReadingOrder[std::size_t(i)], knob(i).getAccessibilityHandler()) << i;
}

TEST_F(KnobAccessTest, ArrowAndPageKeysStepTheFocusedKnobByWholePercents)
{
    const auto key = [](int code, juce::ModifierKeys modifiers = {}) { return juce::KeyPress(code, modifiers, 0); };

    // A step starts from the whole percent on display, not from the exact value: 48.7% shows as
    // 49%, so one step right gives 50%, not 49.7%. Page keys move by ten percent, and results are
    // held within 0 and 1, as 5% minus 10% gives 0.
    const struct
    {
        const char* name;
        juce::KeyPress key;
        float from, to;
    } cases[] = {
        { "right from 48.7% (shown as 49%)", key(juce::KeyPress::rightKey), 0.487f, 0.50f },
        { "up", key(juce::KeyPress::upKey), 0.5f, 0.51f },
        { "left", key(juce::KeyPress::leftKey), 0.5f, 0.49f },
        { "down from 12.5% (shown as 12%)", key(juce::KeyPress::downKey), 0.125f, 0.11f },
        { "page up", key(juce::KeyPress::pageUpKey), 0.5f, 0.6f },
        { "page down past the end", key(juce::KeyPress::pageDownKey), 0.05f, 0.0f },
        { "right at the end", key(juce::KeyPress::rightKey), 1.0f, 1.0f },
        { "home", key(juce::KeyPress::homeKey), 0.63f, 0.0f },
        { "end", key(juce::KeyPress::endKey), 0.63f, 1.0f },
    };

    knob(4).getAccessibilityHandler()->grabFocus();
    ASSERT_EQ(focusedKnob(), 4);

    GestureCounter host;
    parameterOf(4).addListener(&host);

    for (const auto& c : cases)
    {
        parameterOf(4).setValueNotifyingHost(c.from);
        // Only the count of gestures is reset for each case. The balance in open carries over, so
        // a gesture left unfinished shows up in the checks that follow.
        host.gestures = 0;

        EXPECT_TRUE(press(c.key)) << c.name;
        EXPECT_FLOAT_EQ(valueOf(4), c.to) << c.name;
        // This also holds for the step right at 100%, where the value does not change.
        EXPECT_EQ(host.gestures, 1) << c.name << ": each key press is one gesture for the host";
        EXPECT_EQ(host.open, 0) << c.name;
    }

    // Keys with modifiers, and other keys, are left to the host.
    parameterOf(4).setValueNotifyingHost(0.5f);
    // A false result means that the window did not use the key.
    for (const auto& other : { key(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier),
                               key(juce::KeyPress::upKey, juce::ModifierKeys::commandModifier), key(juce::KeyPress::spaceKey) })
        EXPECT_FALSE(press(other)) << other.getTextDescription();
    EXPECT_FLOAT_EQ(valueOf(4), 0.5f);

    // The listener lives on this function's stack, and the parameter keeps a pointer to it until
    // it is removed.
    parameterOf(4).removeListener(&host);
}

TEST_F(KnobAccessTest, ReturnOpensTheValueBoxForTypingWhereReturnConfirmsAndEscapeCancels)
{
    const auto openBox = [this](int index) -> juce::TextEditor*
    {
        for (auto* child : knob(index).getChildren())
            if (auto* box = dynamic_cast<juce::Label*>(child))
                return box->getCurrentTextEditor();
        return nullptr;
    };

    const struct
    {
        const char* name;
        int closingKey;
        float to;
    } cases[] = {
        { "Return confirms", juce::KeyPress::returnKey, 0.3f },
        { "Escape cancels", juce::KeyPress::escapeKey, 0.48f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        parameterOf(4).setValueNotifyingHost(0.48f);
        knob(4).getAccessibilityHandler()->grabFocus();
        GestureCounter host;
        parameterOf(4).addListener(&host);

        EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::returnKey)));
        auto* box = openBox(4);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->hasKeyboardFocus(false));
        EXPECT_EQ(box->getHighlightedText(), "48%"); // typing replaces it

        box->insertTextAtCaret("30");
        EXPECT_TRUE(press(juce::KeyPress(c.closingKey)));
        // The box hears its keys through a message of its own.
        for (int i = 0; i < 3000 && openBox(4) != nullptr; ++i) // a guard against a hang, not a time limit
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(openBox(4), nullptr);
        EXPECT_FLOAT_EQ(valueOf(4), c.to);
        EXPECT_EQ(host.gestures, c.to == 0.48f ? 0 : 1);
        EXPECT_EQ(focusedKnob(), 4) << "the focus comes back to the knob, for the keys that turn it";
        parameterOf(4).removeListener(&host);
    }
}

TEST_F(KnobAccessTest, TheFocusRingShowsOnlyOnceTheKeyboardIsUsed)
{
    // Taken before any knob has the focus, as the reference for the comparisons below.
    const auto atRest = snapshot();

    // The window becoming active focuses the first knob: nothing changes on screen.
    editor->getPeer()->handleFocusGain();
    ASSERT_EQ(focusedKnob(), 0);
    EXPECT_TRUE(differences(snapshot(), atRest).isEmpty());

    // Tab shows where the focus went, inside that knob's own area.
    press(juce::KeyPress(juce::KeyPress::tabKey));
    ASSERT_EQ(focusedKnob(), 1);
    EXPECT_TRUE(knob(1).showsFocusRing());
    const auto changed = differences(snapshot(), atRest);
    EXPECT_FALSE(changed.isEmpty());
    // The ring has to stay within the knob's bounds.
    EXPECT_TRUE(knob(1).getBounds().contains(changed)) << changed.toString();

    // A click hides it again; a key shows it.
    const juce::Point<float> centre { 68.0f, 44.0f };
    juce::Component& clicked = knob(1);
    // The event goes straight to the knob, near the middle of its rotary area and in its own
    // coordinates. The value must not move, or the picture below would differ from the one at
    // rest.
    clicked.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &clicked, &clicked, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false));
    EXPECT_FALSE(knob(1).showsFocusRing());
    EXPECT_TRUE(differences(snapshot(), atRest).isEmpty());

    // Page up also turns the knob, so the picture no longer matches the one at rest and only the
    // ring's flag is checked.
    press(juce::KeyPress(juce::KeyPress::pageUpKey));
    EXPECT_TRUE(knob(1).showsFocusRing());

    // Focus leaving the window takes the ring with it.
    editor->getPeer()->handleFocusLoss();
    EXPECT_FALSE(knob(1).showsFocusRing());
}

} // namespace quillwave
