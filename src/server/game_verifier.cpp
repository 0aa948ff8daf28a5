#include "server/game_verifier.h"

namespace server {
namespace {

// Until the game can replay a record headless, no record can be verified: every run waits in the
// queue, unjudged, for a server that can.
class GameVerifier final : public Verifier {
 public:
  std::string BuildId() const override { return RulesBuildId(); }
  Verdict Verify(std::span<const std::uint8_t>) override {
    Verdict v;
    v.reason = "unavailable";
    v.message = "this server cannot replay records yet";
    return v;
  }
};

}  // namespace

std::string RulesBuildId() {
  return "none";
}

std::unique_ptr<Verifier> MakeGameVerifier() {
  return std::make_unique<GameVerifier>();
}

}  // namespace server
