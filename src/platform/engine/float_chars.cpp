#include "platform/engine/float_chars.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace engine {
namespace portable {
namespace {

// A decimal candidate: digits (no sign) times 10^(exponent - digits.size() + 1).
struct Decimal {
  std::string digits;
  int exponent = 0;  // of the first digit
};

std::string Text(const Decimal& d) {
  return d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
}

bool ReadsBackAs(const Decimal& d, float value) {
  const float back = std::strtof(Text(d).c_str(), nullptr);
  return std::memcmp(&back, &value, sizeof value) == 0;
}

// The same number of digits, one unit in the last place up or down; empty when that would change
// the number of digits.
Decimal Step(Decimal d, int by) {
  std::string& s = d.digits;
  if (by > 0) {
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] == '9') s[--i] = '0';
    if (i == 0) return {};
    ++s[i - 1];
  } else {
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] == '0') s[--i] = '9';
    if (i == 0 || (i == 1 && s[0] == '1' && s.size() > 1)) return {};
    --s[i - 1];
  }
  return d;
}

// The shortest digits that read back as value (positive, finite): the correctly rounded ones
// of each length, or a neighbour of them, the closest to value when two qualify.
Decimal Shortest(float value) {
  char buf[64];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(value));
    Decimal rounded;
    const char* p = buf;
    for (; *p != 'e'; ++p)
      if (*p != '.') rounded.digits += *p;
    rounded.exponent = std::atoi(p + 1);
    if (ReadsBackAs(rounded, value)) return rounded;
    Decimal best;
    long double best_gap = 0;
    for (int by : {-1, 1}) {
      Decimal n = Step(rounded, by);
      if (n.digits.empty() || !ReadsBackAs(n, value)) continue;
      const long double gap = std::fabs(std::strtold(Text(n).c_str(), nullptr) - value);
      if (best.digits.empty() || gap < best_gap) best = n, best_gap = gap;
    }
    if (!best.digits.empty()) return best;
  }
  // Nine digits always read back; not reached.
  std::snprintf(buf, sizeof buf, "%.8e", static_cast<double>(value));
  return Shortest(std::strtof(buf, nullptr));
}

}  // namespace

std::string ShortestText(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  std::string out = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return out + "inf";
  if (value == 0) return out + "0";
  const float a = std::fabs(value);
  Decimal d = Shortest(a);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  const int n = static_cast<int>(d.digits.size());
  // value = digits * 10^e
  const int e = d.exponent - n + 1;
  // Fixed where it is no longer than scientific, as the standard's to_chars decides it: e.g.
  // 1e-3 is "0.001" but 1e4 is "1e+04"'s "10000", 1234e-7 is "0.0001234", 1234e5 "1.234e+08".
  const bool fixed = n == 1 ? (e >= -3 && e <= 4) : (e >= -(n + 3) && e <= 5);
  if (!fixed) {
    out += d.digits[0];
    if (n > 1) out.append(1, '.').append(d.digits, 1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+',
                  std::abs(d.exponent));
    return out + exponent;
  }
  if (e >= 0) {
    // A whole number: the digits and zeros when they are its exact value, else the exact value
    // (above 2^24 the shortest digits may not be the float's own).
    std::uint64_t whole = std::strtoull(d.digits.c_str(), nullptr, 10);
    for (int i = 0; i < e; ++i) whole *= 10;
    if (static_cast<std::uint64_t>(a) == whole) return out.append(d.digits).append(e, '0');
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.0f", static_cast<double>(a));
    return out + exact;
  }
  const int whole_digits = n + e;
  if (whole_digits > 0) {
    return out.append(d.digits, 0, whole_digits).append(1, '.').append(d.digits, whole_digits);
  }
  return out.append("0.").append(-whole_digits, '0').append(d.digits);
}

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((text[i] | 0x20) != word[i]) return false;
  return true;
}

// The length of the longest prefix that std::from_chars (general format) reads as a number; 0
// when none. Whether the digits are all zero goes to zero.
std::size_t NumberLength(std::string_view text, bool& special, bool& zero) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::string_view rest = text.substr(i);
  special = true;
  zero = false;
  if (StartsWithNoCase(rest, "infinity")) return i + 8;
  if (StartsWithNoCase(rest, "inf")) return i + 3;
  if (StartsWithNoCase(rest, "nan")) {
    std::size_t j = i + 3;
    if (j < text.size() && text[j] == '(') {
      std::size_t k = j + 1;
      while (k < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_'))
        ++k;
      if (k < text.size() && text[k] == ')') return k + 1;
    }
    return j;
  }
  special = false;
  zero = true;
  std::size_t digits = 0;
  auto is_digit = [&](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  while (is_digit(i)) zero &= text[i++] == '0', ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (is_digit(i)) zero &= text[i++] == '0', ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (is_digit(j)) {
      while (is_digit(j)) ++j;
      i = j;
    }
  }
  return i;
}

template <class T>
bool Parse(std::string_view text, T& out, T (*convert)(const char*, char**)) {
  bool special = false, zero = false;
  if (text.empty() || NumberLength(text, special, zero) != text.size()) return false;
  const std::string copy(text);
  errno = 0;
  const T v = convert(copy.c_str(), nullptr);
  // Out of range: past the largest finite value, or so small that nothing but 0 is left.
  if (!special && (std::isinf(v) || (v == 0 && !zero))) return false;
  out = v;
  return true;
}

}  // namespace

bool ParseDecimal(std::string_view text, float& out) {
  return Parse<float>(text, out, std::strtof);
}
bool ParseDecimal(std::string_view text, double& out) {
  return Parse<double>(text, out, std::strtod);
}

}  // namespace portable

#if defined(__cpp_lib_to_chars)
std::string ShortestText(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : portable::ShortestText(value);
}
template <class T>
bool ParseWithLibrary(std::string_view text, T& out) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}
bool ParseDecimal(std::string_view text, float& out) {
  return ParseWithLibrary(text, out);
}
bool ParseDecimal(std::string_view text, double& out) {
  return ParseWithLibrary(text, out);
}
#else
std::string ShortestText(float value) {
  return portable::ShortestText(value);
}
bool ParseDecimal(std::string_view text, float& out) {
  return portable::ParseDecimal(text, out);
}
bool ParseDecimal(std::string_view text, double& out) {
  return portable::ParseDecimal(text, out);
}
#endif

}  // namespace engine
