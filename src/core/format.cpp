#include "core/format.h"

#include <cmath>
#include <cstdio>

namespace {
std::string Format(double value, int decimals) {
  double scale = decimals == 2 ? 100.0 : 1.0;
  double r = std::round(value * scale) / scale;  // std::round: halves away from zero
  if (r == 0) r = 0;                             // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  return buf;
}
}  // namespace

std::string FormatF0(double value) { return Format(value, 0); }
std::string FormatF2(double value) { return Format(value, 2); }
