// Writes the run record fuzzer's seeds into the folder given: records of the kinds the game
// writes (a short story win, an endless run with revives, a window's jittery frames, autoWin).

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "services/run_record.h"

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends.
void Write(const std::string& path, const runs::Record& r) {
  const std::vector<std::uint8_t> bytes = runs::Encode(r);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Each later record is a copy of the story with some fields changed, so an edit to the story
// reaches all four seeds.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  runs::Record story;
  story.layoutStream = {0x853c49e6748fea9bULL, 0xda3e39cb94b95bdbULL};
  story.entryStream = {0x1234, 0xda3e39cb94b95bdbULL};
  for (int f = 0; f < 375; ++f) story.AddFrame(1);
  story.events = {{60, runs::Input::Start}};
  // Taps fall at frames 100, 160, 220, 280 and 340, inside the 375 frames recorded above.
  for (std::uint32_t f = 100; f < 375; f += 60) story.events.push_back({f, runs::Input::Tap});
  Write(dir + "/story.pprn", story);

  runs::Record endless = story;
  endless.chestType = 1;
  endless.chestLevel = 0;
  endless.difficultyLevel = 7;
  // Replaces the story's events; the last falls on frame 374, the final one counting from 0.
  endless.events = {{0, runs::Input::Tap},     {30, runs::Input::Start},
                    {90, runs::Input::Tap},    {200, runs::Input::Revive},
                    {260, runs::Input::Start}, {300, runs::Input::Repeat},
                    {374, runs::Input::Back}};
  Write(dir + "/endless.pprn", endless);

  runs::Record window = story;
  window.quantum = 1.0f / 240;
  // The copy brings the story's 375 steps along; without the clear the window's frames would
  // follow them.
  window.steps.clear();
  // The test for 7 comes first, so frame 77 gets 5, not 3.
  for (int f = 0; f < 600; ++f) window.AddFrame(f % 7 == 0 ? 5 : (f % 11 == 0 ? 3 : 4));
  window.AddFrame(80);
  window.AddFrame(0);
  Write(dir + "/window.pprn", window);

  runs::Record auto_win = story;
  auto_win.autoWin = true;
  auto_win.chestType = 5;
  auto_win.minDistance = -7;
  auto_win.midDistance = 1 << 30;
  auto_win.xtraCycles = 3.5f;
  Write(dir + "/auto_win.pprn", auto_win);
  return 0;
}
