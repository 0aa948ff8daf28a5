#pragma once
// The time a lock allows, and the margin of a zone's hit window it is built from.

namespace dial {

// Percent of a turn that a zone's hit window reaches beyond each end of its arc (on top of one
// frame of needle travel), so a tap on the arc's very edge still counts.
inline constexpr float kHitMargin = 2.4f;

// Seconds for a lock of `pins` pins: a needle turn (of `speed` seconds) for every spare cycle
// and every second pin, plus the time the needle takes to cross each zone with both of its
// margins. 32-bit floats, integer halving, as the time budget has always been computed.
inline float LockTimeBudget(float speed, float xtraCycles, float zoneSize, int pins) {
  return speed * (xtraCycles + static_cast<float>(pins / 2)) +
         ((zoneSize + 2.0f * kHitMargin) / (360.0f / speed)) * static_cast<float>(pins);
}

// Doubling is exact: the sum above is the one written with 4.8 before.
static_assert(2.0f * kHitMargin == 4.8f);

}  // namespace dial
