#pragma once
// Slot arithmetic of the chart's history ring, as pure functions.
//
// The ring holds Capacity time stamps (and, per curve, Capacity samples at the
// same indices). While it fills, Count grows and Head stays 0; once full, Head
// is the slot the next reading overwrites, with Head = Capacity meaning "wrap
// to slot 0 next". Everything that turns (Live, Head, Count, page, cursor)
// into slot numbers lives here so it can be checked case by case. Do not
// "simplify" the unsigned arithmetic: the cases below are the ones the stored
// data relies on, including where consecutive history pages share a sample.

#include <cstdint>

namespace ringmath {

struct SlotSpan {
    std::uint32_t first = 0;  // first slot
    std::uint32_t end = 0;    // one past the last slot
    std::uint32_t size() const { return end > first ? end - first : 0; }
};

// The slots a window shows, oldest first: part[0] then part[1].
struct VisibleSlots {
    SlotSpan part[2];
    std::uint32_t size() const { return part[0].size() + part[1].size(); }
};

struct RingState {
    bool live = true;
    std::uint32_t head = 0;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    std::uint32_t points = 0;           // PointsPerWindow
    std::uint32_t windowIntervals = 0;
    std::uint32_t pageStart = 0;
    std::uint32_t pageEnd = 0;
};

// Slots of the visible window (live or history page). Every slot returned is
// below capacity, whatever the state.
VisibleSlots visibleSlots(const RingState& s);

// Ring slot of the sample under the cursor at position cursorIndex.
std::uint32_t cursorSlot(const RingState& s, std::uint32_t cursorIndex);

// First and last slot of history page pageIndex (page 0 begins at the oldest sample).
void pageSlots(const RingState& s, std::uint32_t pageIndex, std::uint32_t& first, std::uint32_t& last);

// Slot that the next reading writes (its time stamp and its curve values).
std::uint32_t nextWriteSlot(std::uint32_t count, std::uint32_t head, std::uint32_t capacity);

}  // namespace ringmath
