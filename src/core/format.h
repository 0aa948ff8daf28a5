#pragma once
// Number formats of the displays: no decimals ("f0") and two decimals ("f2"), rounding halves
// away from zero.

#include <string>

std::string FormatF0(double value);
std::string FormatF2(double value);
// A counter on its way to a balance (the coin counter of a payout, the jewel counter of a
// harvest) in "f0". Its float rounds whole numbers above 2^24 (2^31 - 1 becomes 2^31), so it can
// pass the balance: what is shown never does, and never leaves the 32-bit range.
std::string FormatCounter(float value, int balance);
