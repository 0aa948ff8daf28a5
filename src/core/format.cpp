#include "core/format.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string Format(double value, int decimals) {
  // printf rounds the exact binary value correctly, but sends an exact half to the even digit.
  // The exact halves at this precision are the values whose 2^(decimals + 1) multiple is an odd
  // integer; those are moved a half unit outwards first, which lands exactly on the away-from-zero
  // result. Scaling by a power of two and that shift are both exact.
  double scaled = std::ldexp(value, decimals + 1);
  if (std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0) {
    value += std::copysign(std::ldexp(1.0, -(decimals + 1)), value);
  }
  char buf[512];  // room for the largest double in fixed notation
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string out(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  // A value that rounds to zero shows no sign.
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) {
    out.erase(0, 1);
  }
  return out;
}

}  // namespace

std::string FormatF0(double value) { return Format(value, 0); }
std::string FormatF2(double value) { return Format(value, 2); }
