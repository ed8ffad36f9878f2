#pragma once

// How note handling and the tests reach one voice slot: a view of its element in each of the
// lanes' arrays (simd/VoiceKernel.h), which hold the only copy of every voice's state.
#include "VoiceLanes.h"

#include <cstddef>
#include <iterator>

namespace quillwave
{

// One slot of the lanes, by reference: it owns nothing and stays valid as long as they do.
// Lanes is kernels::VoiceLanes, or the const of it for a read-only view.
template <typename Lanes>
class BasicVoice
{
public:
    BasicVoice(Lanes& lanes, int slot) noexcept : lanes(&lanes), slot(slot) {}

    int index() const noexcept { return slot; }

    auto& phase() const noexcept { return lanes->phase[slot]; }
    auto& increment() const noexcept { return lanes->increment[slot]; }
    auto& filter1State1() const noexcept { return lanes->filter1State1[slot]; }
    auto& filter1State2() const noexcept { return lanes->filter1State2[slot]; }
    auto& filter2State1() const noexcept { return lanes->filter2State1[slot]; }
    auto& filter2State2() const noexcept { return lanes->filter2State2[slot]; }
    auto& envelope() const noexcept { return lanes->envelope[slot]; }
    auto& velocityGain() const noexcept { return lanes->velocityGain[slot]; }
    auto& lastOutput() const noexcept { return lanes->lastOutput[slot]; }
    auto& stealResidual() const noexcept { return lanes->stealResidual[slot]; }
    auto& note() const noexcept { return lanes->note[slot]; }
    auto& channel() const noexcept { return lanes->channel[slot]; }
    auto& age() const noexcept { return lanes->age[slot]; }
    auto& keyDown() const noexcept { return lanes->keyDown[slot]; }
    auto& sustained() const noexcept { return lanes->sustained[slot]; }

    bool isActive() const noexcept { return note() >= 0; }
    bool isHeld() const noexcept { return keyDown() || sustained(); } // follows the attack curve
    bool isReleasing() const noexcept { return isActive() && ! isHeld(); }

    // Makes the slot free and silent, as at start-up: every field back to its default.
    void clear() const noexcept
    {
        static constexpr kernels::VoiceLanes freeSlots {};
        kernels::VoiceLanes::forEachArray([this](auto& field, const auto& freeField) { field[slot] = freeField[slot]; }, *lanes, freeSlots);
    }

private:
    Lanes* lanes;
    int slot;
};

using Voice = BasicVoice<kernels::VoiceLanes>;
using ConstVoice = BasicVoice<const kernels::VoiceLanes>;

// The eight voice slots: their lanes, and a Voice for each slot by index or in a range-for.
class VoiceSlots
{
public:
    static constexpr int size() noexcept { return design::numVoices; }

    Voice operator[](int slot) noexcept { return { state, slot }; }
    ConstVoice operator[](int slot) const noexcept { return { state, slot }; }

    // The lanes themselves, for the kernels.
    kernels::VoiceLanes& lanes() noexcept { return state; }
    const kernels::VoiceLanes& lanes() const noexcept { return state; }

    template <typename Slots, typename View>
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = View;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = View;

        Iterator(Slots& slots, int slot) noexcept : slots(&slots), slot(slot) {}
        View operator*() const noexcept { return (*slots)[slot]; }
        Iterator& operator++() noexcept
        {
            ++slot;
            return *this;
        }
        bool operator==(const Iterator& other) const noexcept { return slot == other.slot; }
        bool operator!=(const Iterator& other) const noexcept { return slot != other.slot; }

    private:
        Slots* slots;
        int slot;
    };

    Iterator<VoiceSlots, Voice> begin() noexcept { return { *this, 0 }; }
    Iterator<VoiceSlots, Voice> end() noexcept { return { *this, size() }; }
    Iterator<const VoiceSlots, ConstVoice> begin() const noexcept { return { *this, 0 }; }
    Iterator<const VoiceSlots, ConstVoice> end() const noexcept { return { *this, size() }; }

private:
    kernels::VoiceLanes state;
};

} // namespace quillwave
