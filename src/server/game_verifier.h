#pragma once
// The verifier that replays a record with the game's own rules, headless, in this process: what a
// replay worker's child runs.

#include <memory>
#include <string>

#include "server/verifier.h"

namespace server {

// The build id of the game's rules this server was built with.
std::string RulesBuildId();

std::unique_ptr<Verifier> MakeGameVerifier();

}  // namespace server
