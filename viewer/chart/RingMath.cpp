/*
 * Turns the ring's fill state, head, page and cursor into slot numbers; a window that wraps past
 * the ring's end comes back as two spans, older first.
 */
#include "viewer/chart/RingMath.h"

#include <algorithm>

namespace ringmath {

namespace {

SlotSpan span(std::uint64_t first, std::uint64_t end, std::uint32_t capacity)
{
    // Clamped into the ring so a drawing walk can never leave it.
    first = std::min<std::uint64_t>(first, capacity);
    end = std::min<std::uint64_t>(end, capacity);
    // end is raised to first so size() never wraps below zero.
    return {std::uint32_t(first), std::uint32_t(std::max(first, end))};
}

}  // namespace

VisibleSlots visibleSlots(const RingState& s)
{
    VisibleSlots v;
    const std::uint64_t n = s.points;
    const std::uint64_t c = s.capacity;
    const std::uint64_t count = std::min<std::uint64_t>(s.count, c);
    if (s.live) {
        if (s.head == 0) {
            // Still filling: the last n of the count slots, e.g. count 10, n 4 gives slots 6..10.
            v.part[0] = count <= n ? span(0, count, s.capacity) : span(count - n, count, s.capacity);
        } else if (s.head < n) {
            // Wrapped: the older part runs to the ring's end. Example: count 100, head 3, n 10
            // gives 93..100 then 0..3.
            const std::uint64_t first = count + s.head >= n ? count + s.head - n : 0;
            v.part[0] = span(first, count, s.capacity);
            v.part[1] = span(0, s.head, s.capacity);
        } else {
            v.part[0] = span(s.head - n, s.head, s.capacity);
        }
    } else {
        // A history page starting within n of the end wraps: its tail runs to the ring's end, the
        // rest from slot 0 to pageEnd.
        if (c >= n && s.pageStart > c - n) {
            v.part[0] = span(s.pageStart, c, s.capacity);
            v.part[1] = span(0, std::uint64_t(s.pageEnd) + 1, s.capacity);
        } else {
            v.part[0] = span(s.pageStart, std::uint64_t(s.pageEnd) + 1, s.capacity);
        }
    }
    return v;
}

std::uint32_t cursorSlot(const RingState& s, std::uint32_t c)
{
    const std::uint32_t cap = s.capacity;
    if (cap == 0)
        return 0;
    if (!s.live)
        return std::uint32_t((std::uint64_t(s.pageStart % cap) + c) % cap);
    if (s.count < s.points)
        return c;
    if (s.count < cap)
        return s.count - s.points + c;
    // Ring full: (Capacity - WindowIntervals + Head + c - 1) mod Capacity,
    // i.e. (Head - N + c) mod Capacity, without leaving unsigned range.
    return std::uint32_t((std::uint64_t(cap) - s.windowIntervals + s.head + c - 1) % cap);
}

void pageSlots(const RingState& s, std::uint32_t pageIndex, std::uint32_t& first, std::uint32_t& last)
{
    if (s.capacity == 0) {
        first = last = 0;
        return;
    }
    // Pages step by points - 1, so a page's last slot is the next one's first: points 5, head 0
    // gives 0..4, then 4..8.
    const std::uint64_t step = s.points > 0 ? s.points - 1 : 0;
    first = std::uint32_t((s.head + std::uint64_t(pageIndex) * step) % s.capacity);
    last = std::uint32_t((first + step) % s.capacity);
}

std::uint32_t nextWriteSlot(std::uint32_t count, std::uint32_t head, std::uint32_t capacity)
{
    // Filling writes at count; a full ring writes at head.
    if (count != capacity)
        return count;
    return head == capacity ? 0 : head;
}

}  // namespace ringmath
