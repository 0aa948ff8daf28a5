#pragma once
// A run record: one lock as it was played, from entering it (GoToChest) to its end (won, failed,
// left), revives and repeats included. It holds what a replay needs to play the lock again
// exactly, and nothing else: where the lock's randomness came from, the starting state the lock
// reads, every frame's time step as the game used it and every input with its frame. No wall
// clock, no machine, and no score: a score is only ever what a replay of the record computes.
//
// The file format (docs/run-records.md) is our own, compact and versioned. This file knows
// nothing of the engine or the game's classes, so that the fuzz target builds it alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace runs {

// The format this build writes and reads.
inline constexpr std::uint8_t kFormatVersion = 1;
inline constexpr std::array<std::uint8_t, 4> kMagic{'P', 'P', 'R', 'N'};

// The build of the game's rules a record was made by: a hash of the sources of the rules and of
// the floating-point flags, computed when the game is built (cmake/build_id.cmake). A record
// replays exactly only on the build that made it.
using BuildId = std::array<std::uint8_t, 16>;
const BuildId& ThisBuild();
std::string Hex(const BuildId& id);

// Bounds of what a record may hold; the reader refuses anything beyond them before it
// allocates for it.
inline constexpr std::size_t kMaxRecordBytes = 1u << 20;
// About 19 hours at 60 frames a second.
inline constexpr std::uint32_t kMaxFrames = 1u << 22;
// The finest time step quantum a record may use (a tick of a tenth of a millisecond).
inline constexpr float kMinQuantum = 1e-4f;
// A lock starts with this many hearts (GameManager::maxHealth, always 5).
inline constexpr int kHearts = 5;

// The state of the engine's random stream (a PCG32's two words).
struct StreamState {
  std::uint64_t state = 0;
  std::uint64_t inc = 0;
  bool operator==(const StreamState&) const = default;
};

// What a player can do during a lock, each at a frame.
enum class Input : std::uint8_t {
  Tap = 0,     // the pointer went down (a touch anywhere, the space key)
  Start = 1,   // the start button (startChestButton)
  Revive = 2,  // a revive, as it takes effect: when its rewarded video has been watched
  Repeat = 3,  // the failure panel's repeat (repeatInfinit)
  Back = 4,    // back to the menu: the ready screen's Back or the failure panel's Menu
};
inline constexpr int kInputKinds = 5;
const char* InputName(Input input);

struct Event {
  std::uint32_t frame = 0;  // 0 is the frame that entered the lock
  Input input = Input::Tap;
  bool operator==(const Event&) const = default;
};

// A run of frames with the same time step, in ticks of the record's quantum.
struct StepRun {
  std::uint32_t ticks = 0;
  std::uint32_t frames = 0;
  bool operator==(const StepRun&) const = default;
};

struct Record {
  // Where the lock's randomness comes from: the stream as the CalculateChest that drew the
  // layout began, and as the lock was entered (only the shake draws during a lock).
  StreamState layoutStream;
  StreamState entryStream;
  // What that CalculateChest read: the chest, its size, the difficulty, the story so far, and
  // what the derivation before it left in the fields a type may keep (xtraCycles, minDistance,
  // midDistance: the previous type's).
  int chestType = 0;
  int chestLevel = 0;
  int difficultyLevel = 0;
  int lockLifeStoryChest = 5;
  float xtraCycles = 0;
  int minDistance = 0;
  int midDistance = 0;
  // The rest of the starting state the lock reads.
  int maxHealth = kHearts;
  bool autoWin = false;
  // Every frame's time step: `quantum` seconds a tick, the frames in order as runs.
  float quantum = 1.0f / 60.0f;
  std::vector<StepRun> steps;
  // Every input, in frame order; within a frame in the order of Input.
  std::vector<Event> events;

  std::uint32_t frames() const;
  // The time step of every frame in order, as the engine used it: ticks times the quantum.
  float StepSeconds(std::uint32_t ticks) const { return static_cast<float>(ticks) * quantum; }
  double Seconds() const;  // the record's play time

  // Appends a frame (the recorder, frame by frame).
  void AddFrame(std::uint32_t ticks);
  bool operator==(const Record&) const = default;
};

// The file's bytes.
std::vector<std::uint8_t> Encode(const Record& record);

struct DecodeOptions {
  // The build id is not checked (tools that read a record of any build, the fuzz target).
  bool anyBuild = false;
};
// The record in the bytes, or nullopt with the reason in `error`: not a record, another format
// version or another build (each said so), a value out of range or bytes left over, every
// length and count bounded before anything is allocated for it.
std::optional<Record> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                             DecodeOptions options = {});
// Whether the bytes are a record of another build (the reason says which); false for one of
// this build and for bytes that are no record at all.
bool OtherBuild(std::span<const std::uint8_t> bytes);

// The most ticks a frame may take under a quantum: the engine's cap on a frame's time.
std::uint32_t MaxTicks(float quantum);

}  // namespace runs
