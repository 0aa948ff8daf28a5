// The run record's file format: what it writes reads back the same, what it refuses is said, a
// cut or damaged file never reads as something it is not, and a minute of play stays small.

#include "services/run_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/time.h"

namespace {

using runs::Event;
using runs::Input;
using runs::Record;

Record Sample() {
  Record r;
  r.layoutStream = {0x0123456789abcdefULL, 0xfedcba9876543211ULL};
  r.entryStream = {42, 0x14057b7ef767814fULL * 2 + 1};
  r.chestType = 0;
  r.chestLevel = 3;
  r.difficultyLevel = 7;
  r.lockLifeStoryChest = 123;
  r.xtraCycles = 6;
  r.minDistance = 25;
  r.midDistance = -50;
  r.autoWin = true;
  r.quantum = 1.0f / 240;
  // Steady, a tick up and down, a stall, a frame of nothing.
  for (std::uint32_t t : {4u, 4u, 4u, 5u, 4u, 3u, 80u, 4u, 0u, 4u, 4u}) r.AddFrame(t);
  r.events = {{0, Input::Tap},    {2, Input::Start},  {2, Input::Back}, {3, Input::Tap},
              {3, Input::Revive}, {7, Input::Repeat}, {10, Input::Tap}};
  return r;
}

std::string Refusal(const std::vector<std::uint8_t>& bytes, runs::DecodeOptions o = {}) {
  std::string why;
  auto r = runs::Decode(bytes, &why, o);
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(why.empty());
  return why;
}

TEST(RunRecordTest, WhatItWritesReadsBackTheSame) {
  const Record r = Sample();
  const auto bytes = runs::Encode(r);
  std::string why;
  auto back = runs::Decode(bytes, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, r);
  EXPECT_EQ(back->frames(), 11u);
  EXPECT_EQ(runs::Encode(*back), bytes);
  // A frame's step is the tick count times the quantum, as the engine takes it.
  EXPECT_EQ(back->StepSeconds(4), 4.0f * (1.0f / 240));
}

TEST(RunRecordTest, RefusesOtherVersionsAndBuildsSayingSo) {
  auto bytes = runs::Encode(Sample());
  auto other_version = bytes;
  other_version[4] = 2;
  EXPECT_NE(Refusal(other_version).find("format version 2"), std::string::npos);
  EXPECT_TRUE(runs::OtherBuild(other_version));

  auto other_build = bytes;
  other_build[5] ^= 0xFF;
  const std::string why = Refusal(other_build);
  EXPECT_NE(why.find("another build"), std::string::npos) << why;
  EXPECT_NE(why.find(runs::Hex(runs::ThisBuild())), std::string::npos) << why;
  EXPECT_TRUE(runs::OtherBuild(other_build));
  EXPECT_FALSE(runs::OtherBuild(bytes));
  // A tool may read any build's record.
  std::string any_why;
  EXPECT_TRUE(runs::Decode(other_build, &any_why, {.anyBuild = true})) << any_why;
}

TEST(RunRecordTest, RefusesWhatNoGameWrites) {
  const Record base = Sample();
  struct Case {
    const char* what;
    void (*change)(Record&);
    const char* says;
  };
  const Case cases[] = {
      {"a chest that is none", [](Record& r) { r.chestType = 6; }, "no chest"},
      {"a size the chest lacks", [](Record& r) { r.chestType = 1; }, "not a size"},
      {"a story size past the last", [](Record& r) { r.chestLevel = 5; }, "not a size"},
      {"difficulty 10", [](Record& r) { r.difficultyLevel = 10; }, "difficulty"},
      {"six hearts", [](Record& r) { r.maxHealth = 6; }, "hearts"},
      {"a story of no pins", [](Record& r) { r.lockLifeStoryChest = 0; }, "no pins"},
      {"no frames", [](Record& r) { r.steps.clear(); }, "no frames"},
      {"a frame past the cap", [](Record& r) { r.AddFrame(81); }, "the engine allows"},
      {"a quantum of nothing", [](Record& r) { r.quantum = 0; }, "quantum"},
      {"a quantum past the cap", [](Record& r) { r.quantum = 0.5f; }, "quantum"},
      {"xtraCycles not a number", [](Record& r) { r.xtraCycles = std::nanf(""); }, "xtraCycles"},
      {"an input after the last frame",
       [](Record& r) {
         r.events.push_back({11, Input::Tap});
       },
       "after the last frame"},
      {"two taps in a frame",
       [](Record& r) {
         r.events.push_back({10, Input::Tap});
       },
       "out of order"},
      {"inputs of a frame out of order",
       [](Record& r) {
         r.events = {{2, Input::Back}, {2, Input::Start}};
       },
       "out of order"},
  };
  for (const Case& c : cases) {
    Record r = base;
    c.change(r);
    const std::string why = Refusal(runs::Encode(r));
    EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
  }
  // Bytes the format does not have.
  auto bytes = runs::Encode(base);
  auto longer = bytes;
  longer.push_back(0);
  EXPECT_NE(Refusal(longer).find("follow the end"), std::string::npos);
  auto flags = bytes;
  flags[61] |= 0x02;  // the flags byte
  EXPECT_NE(Refusal(flags).find("flags"), std::string::npos);
  auto magic = bytes;
  magic[0] = 'X';
  EXPECT_NE(Refusal(magic).find("not a run record"), std::string::npos);
  EXPECT_NE(Refusal({}).find("not a run record"), std::string::npos);
  EXPECT_NE(Refusal(std::vector<std::uint8_t>(runs::kMaxRecordBytes + 1, 0)).find("more than"),
            std::string::npos);
}

TEST(RunRecordTest, EveryCutOfARecordIsRefused) {
  const auto bytes = runs::Encode(Sample());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::string why;
    EXPECT_FALSE(runs::Decode(std::span(bytes.data(), n), &why)) << "cut to " << n << " bytes";
    EXPECT_FALSE(why.empty()) << n;
  }
}

TEST(RunRecordTest, EveryChangedByteIsRefusedOrReadsAsWhatItSays) {
  const auto bytes = runs::Encode(Sample());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    for (std::uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
      auto changed = bytes;
      changed[i] ^= flip;
      std::string why;
      auto r = runs::Decode(changed, &why);
      if (!r) {
        EXPECT_FALSE(why.empty());
        continue;
      }
      // What it says, it says again: the same record comes back from its own bytes.
      auto again = runs::Decode(runs::Encode(*r));
      ASSERT_TRUE(again) << "byte " << i;
      EXPECT_EQ(*again, *r) << "byte " << i;
    }
}

// The engine's rounding of measured frame times, as the window feeds it.
std::vector<std::uint32_t> WindowTicks(const std::vector<float>& measured) {
  engine::Time::Reset();
  engine::Time::SetQuantum(1.0f / 240);
  std::vector<std::uint32_t> ticks;
  for (float m : measured) {
    engine::Time::BeginFrame(m);
    ticks.push_back(engine::Time::frameTicks());
  }
  engine::Time::SetQuantum(0);
  engine::Time::Reset();
  return ticks;
}

TEST(RunRecordTest, AMinuteOfPlayIsSmall) {
  // Headless: every frame one tick. A tap a second.
  Record headless;
  for (int f = 0; f < 3600; ++f) headless.AddFrame(1);
  for (std::uint32_t f = 30; f < 3600; f += 60) headless.events.push_back({f, Input::Tap});
  const std::size_t headless_bytes = runs::Encode(headless).size();
  EXPECT_LT(headless_bytes, 300u);

  // A window at 60 Hz whose frames come a millisecond or two early or late, and now and then a
  // slow one, rounded by the engine to ticks of 1/240 s; a tap a second.
  std::vector<float> measured;
  std::uint32_t noise = 12345;
  for (int f = 0; f < 3600; ++f) {
    noise = noise * 1103515245u + 12345u;
    const float jitter = (static_cast<float>((noise >> 16) % 4001) / 1000.0f - 2.0f) / 1000.0f;
    measured.push_back(f % 97 == 0 ? 0.040f : 1.0f / 60 + jitter);
  }
  Record window;
  window.quantum = 1.0f / 240;
  for (std::uint32_t t : WindowTicks(measured)) window.AddFrame(t);
  for (std::uint32_t f = 30; f < 3600; f += 60) window.events.push_back({f, Input::Tap});
  const std::size_t window_bytes = runs::Encode(window).size();
  EXPECT_LE(window_bytes, 4096u);
  ASSERT_TRUE(runs::Decode(runs::Encode(window)));
  RecordProperty("headless_minute_bytes", static_cast<int>(headless_bytes));
  RecordProperty("window_minute_bytes", static_cast<int>(window_bytes));
}

}  // namespace
