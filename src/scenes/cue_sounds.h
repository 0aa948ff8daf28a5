#pragma once
// The game's nine sound cues, synthesised in code (44.1 kHz mono 16-bit) so that nothing has to
// ship beside the binary. Every call builds the same samples.

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "core/cues.h"
#include "platform/engine/audio.h"

// The clip of a cue, named after it; null for a name that is not a cue.
std::shared_ptr<const engine::AudioClip> MakeCueClip(std::string_view cue);

// Every cue the game plays, in the order of the cue table.
inline constexpr std::array<std::string_view, cues::kAll.size()> kCueNames = [] {
  std::array<std::string_view, cues::kAll.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = cues::kAll[i].name();
  return names;
}();

// kCueNames as a list.
std::vector<std::string_view> CueNames();
