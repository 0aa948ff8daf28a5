/*
 * Checks the engine's own float formatting and parsing against the standard library's to_chars and
 * from_chars, which serve as the reference. The first test gathers edge cases, powers of two, a
 * dense run of tenths and random bit patterns in one list, then compares the two texts of each
 * value. The second runs a table of texts through both parsers, comparing acceptance and value,
 * then repeats the comparison for float output.
 */
#include "platform/engine/float_chars.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies the bits rather than converting the number, so 0x3f800000 gives 1.0f; memcpy does this
// without breaking the aliasing rules.
float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// With no format or precision given, to_chars writes the shortest text that reads back as the same
// float. It adds no terminator, so the string must be cut at end.
std::string LibraryText(float v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(buf, end);
}

// The browser build prints floats with our own formatting (its library has none): every float
// must come out as the library's to_chars writes it, or a script would print other bytes there.
TEST(FloatCharsTest, OurShortestTextIsTheLibrarysForEveryKindOfFloat) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1,
                               -1,
                               0.1f,
                               0.8f,
                               9,
                               59.5f,
                               1e-3f,
                               1e-4f,
                               1e4f,
                               1e5f,
                               123456.0f,
                               1234567.0f,
                               12345678.0f,
                               123456789.0f,
                               1.5e-7f,
                               16777216.0f,
                               16777217.0f,
                               33554436.0f,
                               1e10f,
                               1e11f,
                               3.4028235e38f,
                               1.17549435e-38f,
                               1.4e-45f,
                               2147483648.0f,
                               0.3f,
                               2.0f / 3,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  // Every power of two and its neighbours: where the gap below a float is half the gap above.
  for (int e = -149; e <= 127; ++e) {
    // The exponents run from the smallest subnormal, 2^-149, whose lower neighbour is 0, to the
    // largest finite power, 2^127.
    const float p = std::ldexp(1.0f, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0f),
                                 std::nextafter(p, std::numeric_limits<float>::infinity())});
  }
  // Whole numbers and tenths around the fixed/scientific switch.
  for (int i = 0; i < 200000; ++i) values.push_back(static_cast<float>(i) * 0.1f);
  for (float v = 1; v < 1e15f; v *= 1.37f) values.insert(values.end(), {v, std::round(v)});
  // The fixed seed gives the same floats on every run, so a mismatch can be reproduced.
  std::mt19937 random(12345);
  for (int i = 0; i < 500000; ++i) {
    const float v = FromBits(static_cast<std::uint32_t>(random()));
    // Random bits can also form infinities, which are already listed, and NaNs, whose sign may
    // show in the library's text; NaN is checked apart below.
    if (std::isfinite(v)) values.push_back(v);
  }
  int wrong = 0;
  for (float v : values) {
    const std::string ours = engine::portable::ShortestText(v);
    const std::string theirs = LibraryText(v);
    // Only the first ten mismatches are printed, but wrong counts them all for the final check.
    if (ours != theirs && ++wrong <= 10) ADD_FAILURE() << theirs << " came out as " << ours;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(engine::portable::ShortestText(std::nanf("")), "nan");
}

struct ParseCase {
  const char* text;
  bool ok;
};

TEST(FloatCharsTest, OurParseTakesWhatTheLibrarysTakesWholeAndReadsTheSameValue) {
  const ParseCase cases[] = {
      {"0", true},     {"-0", true},        {"1.5", true},  {".5", true},      {"5.", true},
      {"-3.5", true},  {"1e3", true},       {"1E-3", true}, {"1e+3", true},    {"86400", true},
      {"inf", true},   {"-Infinity", true}, {"nan", true},  {"nan(x1)", true}, {"3.4e38", true},
      {"1e-30", true}, {"", false},         {"-", false},   {"+1", false},     {" 1", false},
      {"1 ", false},   {"0x10", false},     {"1e", false},  {"1e+", false},    {".", false},
      {"1..2", false}, {"abc", false},      {"--1", false}, {"1e400", false},  {"1e-400", false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string_view text = c.text;
    // No text in the table reads as 7, so a 7 left in ours shows that nothing was written.
    double ours = 7, theirs = 7;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), theirs);
    // from_chars succeeds on a valid prefix: "1e" reads as 1 and stops at the e. Only reaching the
    // end counts as taking the whole text.
    const bool library_ok = ec == std::errc() && end == text.data() + text.size();
    EXPECT_EQ(library_ok, c.ok);
    EXPECT_EQ(engine::portable::ParseDecimal(text, ours), c.ok);
    if (c.ok && !std::isnan(theirs)) {
      // Comparing bytes tells -0 from 0, which == would treat as equal.
      EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0);
    }
    if (!c.ok) {
      EXPECT_EQ(ours, 7);  // nothing written on failure
    }
  }
  // Floats as the sliders take them: the same value as the library reads, overflow refused.
  for (const char* text : {"0.8", "9", "1e-3", "123.456", "3.4028235e38", "-2.5"}) {
    float ours = 0, theirs = 0;
    std::from_chars(text, text + std::strlen(text), theirs);
    ASSERT_TRUE(engine::portable::ParseDecimal(text, ours)) << text;
    EXPECT_EQ(ours, theirs) << text;
  }
  // 1e39 fits a double but exceeds the largest float, about 3.4e38, so the limit must be that of
  // the output type.
  float f = 1;
  EXPECT_FALSE(engine::portable::ParseDecimal("1e39", f));
  EXPECT_EQ(f, 1);
}

}  // namespace
