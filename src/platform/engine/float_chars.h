#pragma once
// Floating-point numbers to and from text, the same on every standard library: std::to_chars and
// std::from_chars where the library has them for floating point, our own otherwise (libc++ 13,
// the browser build's, has neither). Scripts print through these, so a run prints the same bytes
// on every platform.

#include <string>
#include <string_view>

namespace engine {

// The shortest text that reads back as the same float, as std::to_chars(first, last, value)
// writes it: "9", "0.8", "1e+10", "-1.5e-07", "inf", "nan".
std::string ShortestText(float value);
// Whether the whole of text is one number in std::from_chars' general format ([-]digits[.digits]
// [e[+-]digits], or inf / nan), within range; the value goes to out only when it is.
bool ParseDecimal(std::string_view text, float& out);
bool ParseDecimal(std::string_view text, double& out);

namespace portable {
// Our own versions, also where the library has its own: the tests hold them to the library's.
std::string ShortestText(float value);
bool ParseDecimal(std::string_view text, float& out);
bool ParseDecimal(std::string_view text, double& out);
}  // namespace portable

}  // namespace engine
