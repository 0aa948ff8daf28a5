#include "server/game_verifier.h"

#include "platform/engine/log.h"
#include "scenes/run_replay.h"
#include "services/run_record.h"

namespace server {
namespace {

class GameVerifier final : public Verifier {
 public:
  GameVerifier() {
    // The game's log lines are no part of a verdict (nor of the server's log).
    engine::Log::SetEcho(false);
  }

  std::string BuildId() const override { return RulesBuildId(); }

  Verdict Verify(std::span<const std::uint8_t> bytes) override {
    Verdict v;
    std::string why;
    auto record = runs::Decode(bytes, &why);
    if (!record) {
      // Another build is worth telling apart: the player's game is older or newer than the
      // server, and nothing is wrong with the record itself.
      const bool this_version =
          bytes.size() > runs::kMagic.size() && bytes[runs::kMagic.size()] == runs::kFormatVersion;
      v.reason = this_version && runs::OtherBuild(bytes) ? "build" : "bad-record";
      v.message = "the record is refused: " + why;
      return v;
    }
    const scenes::ReplayResult result = scenes::ReplayHeadless(*record);
    if (result.diverged) {
      v.reason = "diverged";
      v.message = "the replay diverged at " + result.reason;
      return v;
    }
    v.kind = Verdict::Kind::kReplayed;
    v.won = result.end == scenes::LockEnd::Won;
    v.autoWin = result.autoWin;
    v.digest = result.digest;
    if (result.score) {
      v.score = result.score->score;
      v.board = result.score->board;
    } else {
      // A win that reports to no board (the countdown chest, a story chest below its full
      // size): its pins picked stand for its score.
      v.score = result.pins;
    }
    return v;
  }
};

}  // namespace

std::string RulesBuildId() {
  return runs::Hex(runs::ThisBuild());
}

std::unique_ptr<Verifier> MakeGameVerifier() {
  return std::make_unique<GameVerifier>();
}

}  // namespace server
