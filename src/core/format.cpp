#include "core/format.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

std::string Print(double value, int decimals) {
  char buf[512];  // room for the largest double in fixed notation
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string Format(double value, int decimals) {
  // printf rounds the exact binary value correctly but sends an exact half to the even digit.
  // The exact halves at this precision are the values whose 2^(decimals + 1) multiple is an odd
  // integer (the scaling is exact); those are printed with one more digit, which is then the
  // final 5, and rounded up in magnitude by hand.
  double scaled = std::ldexp(value, decimals + 1);
  std::string out;
  if (std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0) {
    out = Print(value, decimals + 1);
    out.pop_back();                     // the 5
    if (decimals == 0) out.pop_back();  // and the point before it
    std::size_t first = out[0] == '-' ? 1 : 0;
    std::size_t i = out.size();
    bool carry = true;
    while (carry && i > first) {
      char& c = out[--i];
      if (c == '.') continue;
      if (c == '9') {
        c = '0';
      } else {
        ++c;
        carry = false;
      }
    }
    if (carry) out.insert(first, 1, '1');
  } else {
    out = Print(value, decimals);
  }
  // A value that rounds to zero shows no sign.
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) {
    out.erase(0, 1);
  }
  return out;
}

}  // namespace

std::string FormatF0(double value) {
  return Format(value, 0);
}
std::string FormatF2(double value) {
  return Format(value, 2);
}

std::string FormatCounter(float value, int balance) {
  double v = value;
  if (!(v <= balance)) v = balance;  // NaN too
  constexpr double kLowest = std::numeric_limits<int>::min();
  if (v < kLowest) v = kLowest;
  return FormatF0(v);
}
