#pragma once
// Requests that a script or a test makes fail on purpose. Each backend declares the kinds of
// request it can fail ("sign-in", "score", "ad", ...) and takes an armed failure when such a
// request is made; the request then completes as a failure, as it would with a refusing service.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The kinds of games-service request a script can make fail, the same on every backend, so that a
// script reads the same on the local service and on a games server.
namespace games_faults {
inline constexpr const char* kSignIn = "sign-in";
inline constexpr const char* kScore = "score";
inline constexpr const char* kAchievement = "achievement";
inline constexpr const char* kScoresPage = "scores-page";
inline constexpr const char* kProfiles = "profiles";
}  // namespace games_faults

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
