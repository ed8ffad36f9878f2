/*
 * Checks the editor window against its plug-in: the layout, the two-way link between knobs and
 * parameters, mouse and text input, lifetime, and the painted pixels. PanelTest owns one plug-in
 * and one editor; a test changes a parameter through set() or through a knob, then reads it back
 * with value() or looks for it in snapshot(). The pixel tests turn an angle and a radius into a
 * window position with knobPoint() and compare colours with near() or hex(). Parameters have to be
 * set before the snapshot, since the picture is a copy that later changes do not reach.
 */
#include "Palette.h"
#include "Panel.h"
#include "ZuvavidizoPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <malloc.h>
#include <memory>

namespace quillwave
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // The window's colours come from its palette; the picture in the README is the one place
    // that holds literal pixels.
    using namespace palette;

    // The parameters the tests turn, by the engine value each drives.
    const char* const toneId = parameterFor(&EngineParams::tone).id;
    const char* const detuneId = parameterFor(&EngineParams::detune).id;
    const char* const attackId = parameterFor(&EngineParams::attack).id;
    const char* const levelId = parameterFor(&EngineParams::level).id;
    const char* const chorusDepthId = parameterFor(&EngineParams::chorusDepth).id;

    // Compares red, green and blue separately, the limit itself included; alpha plays no part.
    // With the default of 6, a red of 100 matches 106 but not 107. The 8-bit channels widen to int
    // before the subtraction, so 100 - 106 gives -6 and does not wrap.
    bool near(juce::Colour actual, juce::Colour expected, int tolerance = 6)
    {
        return std::abs(actual.getRed() - expected.getRed()) <= tolerance && std::abs(actual.getGreen() - expected.getGreen()) <= tolerance
               && std::abs(actual.getBlue() - expected.getBlue()) <= tolerance;
    }

    // Keeps the alpha digits, so comparing two of these strings is an exact test of all four
    // channels, and a failure prints readable colours.
    std::string hex(juce::Colour c) { return c.toDisplayString(true).toStdString(); }

    struct PanelTest : ::testing::Test
    {
        ZuvavidizoPlugin plugin;
        // Declared after the plug-in so that it is destroyed first: the editor's knobs are
        // attached to the plug-in's parameters.
        std::unique_ptr<juce::AudioProcessorEditor> editor { plugin.createEditor() };

        Panel& panel() { return dynamic_cast<Panel&>(*editor); }

        // Relies on the knobs being the panel's first children, in column order. The cast to a
        // reference throws if some other component stands at that index.
        juce::Slider& knob(int index) { return dynamic_cast<juce::Slider&>(*panel().getChildComponent(index)); }

        // Takes the normalised value, while value() reads the parameter in its own units. The
        // tests compare the two directly, which works because these parameters run from 0 to 1.
        void set(const char* id, float value) { plugin.parameterState.getParameter(id)->setValueNotifyingHost(value); }
        float value(const char* id) { return plugin.parameterState.getRawParameterValue(id)->load(); }

        // Drawn at scale 1, so a pixel in the picture has the same coordinates as the point in the
        // panel.
        juce::Image snapshot() { return panel().createComponentSnapshot(panel().getLocalBounds(), true, 1.0f); }

        // A point at the given angle (clockwise from 12 o'clock) and distance from knob i's centre.
        juce::Point<int> knobPoint(int index, float angle, float distance)
        {
            // The slider's bounds are relative to the knob, so the knob's position is added to get
            // panel coordinates: for knob 0 the centre is (68, 44.5) + (30, 129) = (98, 173.5).
            // The cosine is subtracted because y grows downwards, which puts angle 0 above the
            // centre.
            const auto area = knob(index).getLookAndFeel().getSliderLayout(knob(index)).sliderBounds.toFloat();
            const auto centre = area.getCentre() + knob(index).getPosition().toFloat();
            return { juce::roundToInt(centre.x + distance * std::sin(angle)), juce::roundToInt(centre.y - distance * std::cos(angle)) };
        }

        // Pixels in a box that differ clearly from the box's background colour.
        int inkIn(const juce::Image& image, juce::Rectangle<int> box, juce::Colour boxBackground)
        {
            // A pixel counts as soon as one channel is more than 40 away from the background, so
            // the faintest anti-aliased fringes of the text are left out.
            int count = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    count += near(image.getPixelAt(x, y), boxBackground, 40) ? 0 : 1;
            return count;
        }
    };

    // Builds an event as the target itself would receive it, with both positions in the target's
    // own coordinates. The event is marked as a drag exactly when the position differs from where
    // the button went down.
    juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                                juce::ModifierKeys mods, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 position,
                 mods,
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &target,
                 &target,
                 now,
                 downPosition,
                 now,
                 clicks,
                 position != downPosition };
    }

    // Ring and knob radii for the panel's 136 x 89 rotary areas.
    constexpr float ringRadius = 89.0f * 0.43f;
    // 89 * 0.43 = 38.27 for the ring, less 7 leaves 31.27 for the knob.
    constexpr float knobRadius = ringRadius - 7.0f;
    // Clockwise from 12 o'clock, 1.2 pi is 216 degrees, at the lower left, and 2.8 pi is one full
    // turn plus 144 degrees, at the lower right. A value v sits at 1.2 pi + v * 1.6 pi, so 0.5
    // points straight up at 2 pi.
    constexpr float startAngle = 1.2f * pi;
    constexpr float endAngle = 2.8f * pi;
} // namespace

TEST_F(PanelTest, IsAFixedSizeWindowWithSixKnobsInTheirColumns)
{
    EXPECT_EQ(panel().getWidth(), 876);
    EXPECT_EQ(panel().getHeight(), 310);
    EXPECT_FALSE(panel().isResizable());
    ASSERT_EQ(panel().getNumChildComponents(), 6);

    for (int i = 0; i < 6; ++i)
    {
        // Six columns of 136 starting at x = 30 end at 846, which leaves the same margin of 30 on
        // the right of the 876 wide window. Of a knob's 113 pixels of height the rotary part takes
        // 89 and the remaining 24 are left for the value box.
        EXPECT_EQ(knob(i).getBounds(), juce::Rectangle<int>(30 + 136 * i, 129, 136, 113));
        EXPECT_EQ(knob(i).getLookAndFeel().getSliderLayout(knob(i)).sliderBounds, juce::Rectangle<int>(0, 0, 136, 89));
        EXPECT_EQ(knob(i).getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ(knob(i).getTooltip(), knobTable[std::size_t(i)].hint);
    }

    panel().setSize(1000, 500); // a host asking for another size changes nothing inside
    EXPECT_EQ(knob(5).getBounds(), juce::Rectangle<int>(710, 129, 136, 113));
}

TEST_F(PanelTest, KnobsShowTonesDetuneAttackReleaseChorusDepthLevelInThatOrder)
{
    const struct
    {
        const char* name;
        const char* id;
        // Compared exactly below. 0.48f and 0.7f are float literals because the parameter's
        // default is a float: widened to double it is not the same number as 0.48 or 0.7. 0.5 and
        // 0.25 are exact in both types.
        double defaultValue;
    } expected[] = { { "Tone", toneId, 0.5 },
                     { "Detune", detuneId, 0.5 },
                     { "Attack", attackId, 0.25 },
                     { "Release", parameterFor(&EngineParams::release).id, 0.5 },
                     { "Chorus Depth", chorusDepthId, 0.48f },
                     { "Level", levelId, 0.7f } };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(knob(i).getName(), expected[i].name);

        // The knob drives its parameter ...
        knob(i).setValue(0.123, juce::sendNotificationSync);
        // The synchronous notification has reached the parameter by the time setValue returns.
        // 0.123 lies between two whole percents, so its exact arrival also shows that the knob
        // does not snap to the percentage it displays.
        EXPECT_FLOAT_EQ(value(expected[i].id), 0.123f);

        // ... and follows the host's changes of it.
        set(expected[i].id, 0.8f);
        // No message loop runs in between: a change made on the message thread reaches the knob at
        // once. The tolerance covers the widening of 0.8f to double.
        EXPECT_NEAR(knob(i).getValue(), 0.8, 1e-6);

        EXPECT_EQ(knob(i).getDoubleClickReturnValue(), expected[i].defaultValue);
        EXPECT_TRUE(knob(i).isDoubleClickReturnEnabled());
    }
}

TEST_F(PanelTest, DoubleClickAndAltClickResetTheKnobToItsDefault)
{
    const float defaults[] = { 0.5f, 0.5f, 0.25f, 0.5f, 0.48f, 0.7f };

    // Each reset starts from 0.9, which is none of the defaults, so a click that does nothing
    // cannot pass.
    for (int i = 0; i < 6; ++i)
    {
        auto& k = knob(i);
        const juce::Point<float> centre { 68.0f, 44.0f };
        const auto id = knobTable[std::size_t(i)].row().id;

        set(id, 0.9f);
        k.mouseDoubleClick(mouseEvent(k, centre, centre, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_NEAR(value(id), defaults[i], 1e-6) << "double-click " << i;

        set(id, 0.9f);
        const juce::ModifierKeys altClick { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier };
        // Alt-click resets on a single press, where the double-click above goes through a handler
        // of its own. The release follows so that the knob is not left in the middle of a mouse
        // action.
        k.mouseDown(mouseEvent(k, centre, centre, altClick, 1));
        k.mouseUp(mouseEvent(k, centre, centre, altClick, 1));
        EXPECT_NEAR(value(id), defaults[i], 1e-6) << "alt-click " << i;
    }
}

TEST_F(PanelTest, HorizontalAndVerticalDragsBothTurnAKnob)
{
    auto& tone = knob(0);
    const juce::Point<float> start { 68.0f, 44.0f };
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };

    const struct
    {
        const char* name;
        juce::Point<float> end;
        bool increases;
    } drags[] = { { "right", { 128.0f, 44.0f }, true },
                  { "left", { 8.0f, 44.0f }, false },
                  { "up", { 68.0f, -16.0f }, true },
                  { "down", { 68.0f, 104.0f }, false } };

    // Each drag covers 60 pixels from the same starting point and has to move the value by more
    // than 0.05 from the middle, so a jitter in the right direction is not enough. The upward drag
    // ends at y = -16, outside the knob, and still has to count.
    for (const auto& drag : drags)
    {
        set(toneId, 0.5f);
        // The press has to come first, since the drag is measured from it.
        tone.mouseDown(mouseEvent(tone, start, start, left, 1));
        tone.mouseDrag(mouseEvent(tone, drag.end, start, left, 1));
        tone.mouseUp(mouseEvent(tone, drag.end, start, left, 1));

        if (drag.increases)
            EXPECT_GT(value(toneId), 0.55f) << drag.name;
        else
            EXPECT_LT(value(toneId), 0.45f) << drag.name;
    }
}

TEST_F(PanelTest, TheValueBoxShowsThePercentageAndTakesTypedText)
{
    auto& chorus = knob(4);
    EXPECT_TRUE(chorus.isTextBoxEditable());
    EXPECT_EQ(chorus.getTextFromValue(chorus.getValue()), "48%");

    auto* box = dynamic_cast<juce::Label*>(chorus.getChildComponent(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "48%");

    // Leading spaces and the percent sign are accepted, and the box then rewrites its text in its
    // own format: "  35%" becomes 0.35 and is shown as "35%".
    box->setText("  35%", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(value(chorusDepthId), 0.35f);
    EXPECT_EQ(box->getText(), "35%");

    // A bare number is read as a percentage too, and one beyond the range is limited: 150 would be
    // 1.5 and ends at 1.0.
    box->setText("150", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(value(chorusDepthId), 1.0f);
}

TEST(PanelLifecycle, OpensAtTheParametersCurrentValues)
{
    ZuvavidizoPlugin plugin;
    // Set before the editor exists, and away from the defaults of 0.25 and 0.7, so the knobs can
    // only show these values by reading the parameters when they are created.
    plugin.parameterState.getParameter(attackId)->setValueNotifyingHost(0.9f);
    plugin.parameterState.getParameter(levelId)->setValueNotifyingHost(0.1f);

    const std::unique_ptr<juce::AudioProcessorEditor> editor { plugin.createEditor() };
    auto& attack = dynamic_cast<juce::Slider&>(*editor->getChildComponent(2));
    auto& level = dynamic_cast<juce::Slider&>(*editor->getChildComponent(5));

    EXPECT_NEAR(attack.getValue(), 0.9, 1e-6);
    EXPECT_NEAR(level.getValue(), 0.1, 1e-6);
}

TEST(PanelLifecycle, ManyPanelsComeAndGoWithoutLeavingAnythingBehind)
{
    ZuvavidizoPlugin plugin;
    const auto cycle = [&plugin](int times)
    {
        for (int i = 0; i < times; ++i)
        {
            // Lives for one pass of the loop, so each panel is gone before the next is built,
            // while the one plug-in outlives them all.
            const std::unique_ptr<juce::AudioProcessorEditor> editor { plugin.createEditor() };
            editor->setVisible(true);
        }
    };

    // Deliver the messages the panels posted, which hold memory until they are dispatched: all of
    // them, however long that takes, by waiting for one posted after them.
    const auto settle = []
    {
        // Shared with the posted callback, which may still run after settle() has given up and
        // returned; a plain local would be gone by then.
        auto delivered = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([delivered] { *delivered = true; });
        for (int i = 0; i < 3000 && ! *delivered; ++i) // a guard against a hang
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    };

    cycle(20); // warm up JUCE's own caches (fonts, look-and-feel defaults)
    settle();
    // Bytes the C library's heap has handed out and not got back. Both readings follow a settle(),
    // so undelivered messages do not count as growth. The limit of 64 KiB over 200 panels leaves
    // about 330 bytes for each.
    const auto before = mallinfo2().uordblks;
    cycle(200);
    settle();
    const auto after = mallinfo2().uordblks;

    // One panel with its knobs, attachments and look takes tens of kilobytes: a leak per panel
    // would show as megabytes.
    EXPECT_LT(after > before ? after - before : 0u, 64u * 1024u);

    // No knob attachment may still listen: changing every parameter must touch no dead panel.
    for (const auto& spec : parameterTable)
        plugin.parameterState.getParameter(spec.id)->setValueNotifyingHost(0.3f);
}

TEST_F(PanelTest, PaintsTheArtworkInItsColours)
{
    const auto image = snapshot();

    // These points lie in flat areas, so the colours are compared exactly, alpha included, instead
    // of through near().
    EXPECT_EQ(hex(image.getPixelAt(5, 5)), hex(background));
    EXPECT_EQ(hex(image.getPixelAt(24, 38)), hex(accent)) << "accent bar";
    EXPECT_EQ(hex(image.getPixelAt(20, 150)), hex(cream)) << "light panel";
    EXPECT_EQ(hex(image.getPixelAt(855, 265)), hex(cream)) << "light panel, lower right";
    EXPECT_EQ(hex(image.getPixelAt(5, 200)), hex(background)) << "outside the light panel";

    // The lighter column stands behind the fifth knob only.
    EXPECT_EQ(hex(image.getPixelAt(580, 90)), hex(lighterColumn));
    EXPECT_EQ(hex(image.getPixelAt(580, 255)), hex(lighterColumn));
    // Six pixels into each of the other columns, 30 + 136 * i + 6. The fifth would be 580, which
    // is checked above.
    for (const int x : { 36, 172, 308, 444, 716 })
        EXPECT_EQ(hex(image.getPixelAt(x, 90)), hex(cream)) << x;
}

TEST_F(PanelTest, DrawsEveryTextInsideItsBox)
{
    const auto image = snapshot();

    EXPECT_GT(inkIn(image, { 40, 10, 565, 53 }, background), 200) << "title";
    EXPECT_GT(inkIn(image, { 620, 14, 222, 46 }, background), 50) << "voices / stereo";
    EXPECT_GT(inkIn(image, { 22, 277, 320, 25 }, background), 50) << "footer left";
    EXPECT_GT(inkIn(image, { 490, 277, 363, 25 }, background), 50) << "footer right";

    for (int i = 0; i < 6; ++i)
    {
        // Ink is counted against what lies behind the text, and the fifth column has a background
        // of its own.
        const auto columnBackground = i == 4 ? lighterColumn : cream;
        EXPECT_GT(inkIn(image, { 30 + 136 * i, 98, 136, 25 }, columnBackground), 30) << "caption " << i;
        EXPECT_GT(inkIn(image, { 30 + 136 * i, 244, 136, 18 }, columnBackground), 20) << "hint " << i;
    }

    // The title sits left in its box, the footer's second line right in its.
    EXPECT_EQ(inkIn(image, { 400, 10, 205, 53 }, background), 0);
    // Text aligned the other way, or running too long, would leave ink in these parts: the last
    // 205 pixels of the title's box and the first 100 of the footer's.
    EXPECT_EQ(inkIn(image, { 490, 277, 100, 25 }, background), 0);
}

TEST_F(PanelTest, DrawsTheValueArcInTheKnobsOwnColour)
{
    const auto image = snapshot();
    // 0.1 pi out of a sweep of 1.6 pi is the position of the value 0.0625, and the lowest default
    // is 0.25.
    const float justAfterStart = startAngle + 0.1f * pi; // every default lies further on

    for (int i = 0; i < 6; ++i)
    {
        const auto p = knobPoint(i, justAfterStart, ringRadius);
        EXPECT_TRUE(near(image.getPixelAt(p.x, p.y), i == 4 ? chorusValueArc : valueArc))
            << "knob " << i << ": " << hex(image.getPixelAt(p.x, p.y));

        // 2.75 pi corresponds to a value of about 0.97, past the highest default of 0.7, so the
        // bare track has to show here.
        const auto beyond = knobPoint(i, endAngle - 0.05f * pi, ringRadius);
        EXPECT_TRUE(near(image.getPixelAt(beyond.x, beyond.y), track)) << "knob " << i << " track";
    }
}

TEST_F(PanelTest, NoValueArcAtTheMinimumAndAFullOneAtTheMaximumWithThePointerAtTheEnds)
{
    set(toneId, 0.0f);
    set(detuneId, 1.0f);
    // One picture serves both cases: knob 0 stands at its minimum and knob 1 at its maximum.
    const auto image = snapshot();

    for (const float along : { 0.05f, 0.5f, 0.95f })
    {
        // The three angles are 1.28 pi, 2 pi and 2.72 pi: near the start, at the top and near the
        // end, each a little inside the ends of the arc.
        const float angle = startAngle + along * (endAngle - startAngle);
        const auto atMinimum = knobPoint(0, angle, ringRadius);
        const auto atMaximum = knobPoint(1, angle, ringRadius);
        EXPECT_TRUE(near(image.getPixelAt(atMinimum.x, atMinimum.y), track)) << along;
        EXPECT_TRUE(near(image.getPixelAt(atMaximum.x, atMaximum.y), valueArc)) << along;
    }

    // The pointer runs from 0.46 to 0.81 of the knob radius along the value angle.
    for (const float along : { 0.55f, 0.7f })
    {
        const auto start = knobPoint(0, startAngle, along * knobRadius);
        const auto end = knobPoint(1, endAngle, along * knobRadius);
        EXPECT_TRUE(near(image.getPixelAt(start.x, start.y), pointer, 12)) << hex(image.getPixelAt(start.x, start.y));
        EXPECT_TRUE(near(image.getPixelAt(end.x, end.y), pointer, 12)) << hex(image.getPixelAt(end.x, end.y));
    }

    // Not at the centre, nor pointing anywhere else.
    const auto centre = knobPoint(0, 0.0f, 0.0f);
    // A wider tolerance makes a negative check stricter: the pixel has to be clearly different
    // from the pointer's colour, not just outside a narrow band around it.
    EXPECT_FALSE(near(image.getPixelAt(centre.x, centre.y), pointer, 40));
    // 2 pi is straight up, where the pointer would stand at 0.5, and 0.63 is about the middle of
    // its length. With the value at 0 it must be absent there.
    const auto elsewhere = knobPoint(0, 2.0f * pi, 0.63f * knobRadius);
    EXPECT_FALSE(near(image.getPixelAt(elsewhere.x, elsewhere.y), pointer, 40));
}

TEST(PanelLookEdges, TinyAndOddAreasDrawWithoutFailing)
{
    // Used without a panel or a plug-in. The first loop has no expectations: its 15 drawings, from
    // an empty area to one of odd size, pass by returning normally.
    PanelLook look;
    juce::Slider slider;
    slider.setColour(juce::Slider::rotarySliderFillColourId, chorusValueArc);
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);

    for (const auto& area : { juce::Rectangle<int>(0, 0, 0, 0), juce::Rectangle<int>(5, 5, 1, 1), juce::Rectangle<int>(5, 5, 16, 16),
                              juce::Rectangle<int>(5, 5, 17, 17), juce::Rectangle<int>(0, 0, 200, 10) })
        for (const float position : { 0.0f, 0.5f, 1.0f })
            look.drawRotarySlider(g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position, startAngle, endAngle, slider);

    // A wide, flat area: the circle follows the shorter side, centred.
    juce::Image flat(juce::Image::ARGB, 200, 40, true);
    {
        // The inner scope ends the drawing context before the pixels are read, so everything drawn
        // has reached the image.
        juce::Graphics flatGraphics(flat);
        look.drawRotarySlider(flatGraphics, 0, 0, 200, 40, 0.5f, startAngle, endAngle, slider);
    }
    // The image starts out transparent, so zero alpha means untouched. A circle limited by the
    // height of 40 and centred at x = 100 stays between x = 80 and 120: it misses x = 20 and
    // covers the centre.
    EXPECT_EQ(flat.getPixelAt(20, 20).getAlpha(), 0);
    EXPECT_GT(flat.getPixelAt(100, 20).getAlpha(), 0);
}

TEST_F(PanelTest, LooksLikeThePictureInTheReadme)
{
    // docs/panel.png is the panel at its defaults, as drawn here; scripts/update-panel-picture.sh
    // redraws it after a deliberate change. Anti-aliased edges may differ a little.
    constexpr int tolerance = 8; // per colour channel, out of 255
    const auto expected = juce::ImageFileFormat::loadFrom(juce::File { QUILLWAVE_README_PANEL_PNG });
    ASSERT_TRUE(expected.isValid()) << QUILLWAVE_README_PANEL_PNG;

    const auto image = snapshot();
    // Both sizes have to match before the loop, which uses one picture's bounds to read the two of
    // them.
    ASSERT_EQ(image.getWidth(), expected.getWidth());
    ASSERT_EQ(image.getHeight(), expected.getHeight());

    int differing = 0;
    // The first differing pixel starts this box and later ones extend it: (10, 5) and then (12, 9)
    // give x 10 to 12 and y 5 to 9. The message subtracts 1 because a rectangle's right and bottom
    // edges are exclusive.
    juce::Rectangle<int> where;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! near(image.getPixelAt(x, y), expected.getPixelAt(x, y), tolerance))
            {
                where = differing++ == 0 ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({ x, y, 1, 1 });
            }

    EXPECT_EQ(differing, 0) << differing << " pixels differ, within x " << where.getX() << ".." << where.getRight() - 1 << ", y "
                            << where.getY() << ".." << where.getBottom() - 1 << " (this build's picture: " << QUILLWAVE_PANEL_PNG << ")";
}

TEST_F(PanelTest, WritesThePanelAtItsDefaultsAsPng)
{
    const auto image = snapshot();
    const juce::File file { QUILLWAVE_PANEL_PNG };
    // A FileOutputStream on an existing file appends to it, so without this the new picture would
    // land behind the old one.
    file.deleteFile();

    juce::PNGImageFormat png;
    juce::FileOutputStream out(file);
    // A test of its own, so the picture named in the comparison's failure message is written even
    // when that comparison fails.
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(png.writeImageToStream(image, out));
}

} // namespace quillwave
