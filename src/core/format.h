#pragma once
// Number formats of the displays: no decimals ("f0") and two decimals ("f2"), rounding halves
// away from zero.

#include <string>

std::string FormatF0(double value);
std::string FormatF2(double value);
