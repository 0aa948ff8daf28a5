#pragma once
// Requests that a script or a test makes fail on purpose. Each backend declares the kinds of
// request it can fail ("sign-in", "score", "ad", ...) and takes an armed failure when such a
// request is made; the request then completes as a failure, as it would with a refusing service.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ServiceFaults {
 public:
  // A kind of request that can be made to fail; declaring it twice is harmless.
  static void Declare(std::string_view kind);
  static bool IsDeclared(std::string_view kind);
  // The declared kinds, in the order they were declared.
  static std::vector<std::string> Declared();
  // The next request of `kind` fails (each call arms one more).
  static void Arm(std::string_view kind);
  // True, once per Arm, when the request being made now must fail.
  static bool Take(std::string_view kind);
  // Disarms everything (the declarations stay).
  static void Clear();
};

}  // namespace platform
