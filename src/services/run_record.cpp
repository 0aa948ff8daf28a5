/*
 * Turns a played lock into compact bytes and back. Encode writes a fixed head in little-endian
 * order, then varints, the bit-packed time steps and the inputs as gaps between frames; Decode
 * reads the same fields in the same order, so a change to one side needs the matching change in
 * the other. Decode treats its bytes as possibly damaged: a bad value ends it with a reason
 * instead of a record. Both sides start the step coding from zero ticks and the input coding from
 * frame 0, and must keep doing so together.
 */
#include "services/run_record.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "build_id.h"  // generated: kRulesBuildId
#include "platform/engine/time.h"
#include "progression/chest_type.h"

namespace runs {

namespace {

// ThisBuild copies sizeof(BuildId) bytes out of the generated array; a shorter array would be read
// past its end.
static_assert(sizeof(kRulesBuildId) == sizeof(BuildId), "the generated build id is 16 bytes");

// The fixed part at the head of a record: magic, version, build id, quantum, the two stream
// states, then five single bytes.
constexpr std::size_t kHeadBytes = 4 + 1 + 16 + 4 + 16 + 16 + 5;
constexpr std::uint8_t kFlagAutoWin = 0x01;
// Three bits give room for kinds 0 to 7, of which 0 to 4 are in use. The frame gap sits right
// above these bits, so another width here changes the file format.
constexpr int kEventKindBits = 3;
static_assert(kInputKinds <= (1 << kEventKindBits), "an event's kind fits its bits");

// --- writing ----------------------------------------------------------------------------

// Byte by byte: GCC 12 warns (wrongly, -Wstringop-overflow) on a vector's range insert here.
void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) out.push_back(b);
}
// Least significant byte first, whatever the machine's own order: 0x01020304 is written as 04 03
// 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Seven bits a byte, lowest first, with the top bit set while more bytes follow: 300 becomes AC
// 02. Values below 128 take one byte, and the result is the shortest form, which Reader::Varint
// insists on.
void PutVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}
// Interleaves the signs so that small negative numbers stay short as varints: 0, -1, 1, -2 become
// 0, 1, 2, 3. The signed shift by 63 gives all ones for a negative value, which flips the doubled
// bits.
std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// The lowest bit is the sign: 3 gives 1 ^ -1, which is -2.
std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// Bits, most significant first, into bytes; the last byte is padded with zeros.
class BitWriter {
 public:
  void Bit(bool b) {
    // used_ is the number of bits taken in the last byte; 0 means there is no byte yet or the last
    // one is full, so a new zeroed byte is needed. The bits 1, 0, 1 leave A0.
    if (used_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> used_));
    used_ = (used_ + 1) % 8;
  }
  void Bits(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit(((v >> i) & 1u) != 0);
  }
  // Elias gamma: n >= 1 as floor(log2 n) zeros, then n itself.
  void Gamma(std::uint64_t n) {
    // For 5 the width is 3, so two zeros and then 101 go out: 00101. Zero has no such form and
    // would write nothing, so callers must pass at least 1.
    const int width = std::bit_width(n);
    Bits(0, width - 1);
    Bits(n, width);
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int used_ = 0;
};

// The time steps as tokens (docs/run-records.md): a run of frames as long as the one before,
// one tick more or less than the frame before, or a frame of any number of ticks.
std::vector<std::uint8_t> EncodeSteps(const std::vector<StepRun>& steps) {
  BitWriter w;
  // The first frame is coded against a frame of 0 ticks; DecodeSteps begins with the same value.
  // Three frames of 1 tick and one of 5 become 100, 0 010, 11 00110, padded to the bytes 85 98.
  std::uint32_t prev = 0;
  for (const StepRun& run : steps) {
    if (run.frames == 0) continue;
    std::uint32_t left = run.frames;
    if (run.ticks != prev) {
      // One tick up or down costs three bits: 10 and then the direction, where 1 means down.
      if (run.ticks == prev + 1 || run.ticks + 1 == prev) {
        w.Bits(0b10, 2);
        w.Bit(run.ticks < prev);
      } else {
        w.Bits(0b11, 2);
        // One is added because a gamma code cannot hold 0 and a frame may take 0 ticks; the
        // widening comes first so that the addition cannot wrap.
        w.Gamma(static_cast<std::uint64_t>(run.ticks) + 1);
      }
      prev = run.ticks;
      // The token just written already stands for the run's first frame, so the repeat below
      // covers the others.
      --left;
    }
    if (left > 0) {
      w.Bit(false);
      w.Gamma(left);
    }
  }
  // bytes() returns a reference to a member, so without the move the vector would be copied.
  return std::move(w.bytes());
}

// --- reading ----------------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t at() const { return at_; }
  // Hands out a view into the input, not a copy, so the input must outlive it. On failure neither
  // the position nor out changes.
  bool Bytes(std::size_t n, std::span<const std::uint8_t>& out) {
    if (left() < n) return false;
    out = bytes_.subspan(at_, n);
    at_ += n;
    return true;
  }
  bool U8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = bytes_[at_++];
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[at_++]) << (8 * i);
    return true;
  }
  bool U64(std::uint64_t& v) {
    if (left() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(bytes_[at_++]) << (8 * i);
    return true;
  }
  // A varint of at most `max` in its shortest form; false (with why) otherwise.
  bool Varint(std::uint64_t max, std::uint64_t& v, std::string& why) {
    v = 0;
    // A 64-bit number needs at most ten bytes. Nine of them hold 63 bits, so the tenth, at shift
    // 63, may add one bit and no more.
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t b = 0;
      if (!U8(b)) {
        why = "it ends inside a number";
        return false;
      }
      const std::uint64_t part = b & 0x7Fu;
      if (shift == 63 && part > 1) break;
      v |= part << shift;
      if ((b & 0x80u) == 0) {
        // A last byte of 0 adds nothing, as in 80 00 for plain 0. Refusing it leaves each number a
        // single spelling.
        if (b == 0 && shift > 0) {
          why = "a number at byte " + std::to_string(at_ - 1) + " is not in its shortest form";
          return false;
        }
        if (v > max) {
          // Decode looks for the words "too large" in this reason to put a clearer one in its
          // place, so the wording must stay in step with it.
          why = "a number at byte " + std::to_string(at_ - 1) + " is too large";
          return false;
        }
        return true;
      }
    }
    why = "a number at byte " + std::to_string(at_) + " is too long";
    return false;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Bit(bool& b) {
    if (at_ >= bytes_.size() * 8) return false;
    b = ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1u) != 0;
    ++at_;
    return true;
  }
  bool Bits(int n, std::uint64_t& v) {
    v = 0;
    for (int i = 0; i < n; ++i) {
      bool b = false;
      if (!Bit(b)) return false;
      v = (v << 1) | (b ? 1u : 0u);
    }
    return true;
  }
  // Elias gamma, at most 32 bits wide.
  bool Gamma(std::uint64_t& n) {
    int zeros = 0;
    for (bool b = false;; ++zeros) {
      // The limit on zeros ends the search in damaged data and keeps the shift below well inside
      // 64 bits.
      if (zeros > 32 || !Bit(b)) return false;
      if (b) break;
    }
    std::uint64_t rest = 0;
    if (!Bits(zeros, rest)) return false;
    // The loop above has consumed the leading one, so it is put back here: 00101 has two zeros and
    // the rest 01, giving 4 | 1 = 5. The result is therefore at least 1.
    n = (std::uint64_t{1} << zeros) | rest;
    return true;
  }
  // Only zero bits are left, and fewer than a byte of them.
  bool AtPaddedEnd() const {
    // A whole spare byte is refused even if it is zero, since BitWriter adds a byte only when it
    // has a bit to put in it.
    if (bytes_.size() * 8 - at_ >= 8) return false;
    for (std::size_t i = at_; i < bytes_.size() * 8; ++i)
      if ((bytes_[i / 8] >> (7 - i % 8)) & 1u) return false;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Stores the reason if the caller wants one; error may be null.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Reads tokens until exactly `frames` frames have a step. Each token adds at least one frame, so
// the loop ends, and `frames` must come from outside because a zero padding bit looks like the
// start of a repeat.
bool DecodeSteps(std::span<const std::uint8_t> bits, std::uint32_t frames, std::uint32_t max_ticks,
                 std::vector<StepRun>& steps, std::string& why) {
  BitReader r(bits);
  std::uint64_t prev = 0;
  std::uint32_t done = 0;
  auto add = [&](std::uint64_t ticks, std::uint64_t n) {
    // Joins neighbouring runs of equal ticks, so the decoded runs have the same form as those
    // AddFrame builds.
    if (!steps.empty() && steps.back().ticks == ticks) {
      steps.back().frames += static_cast<std::uint32_t>(n);
    } else {
      steps.push_back({static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(n)});
    }
    done += static_cast<std::uint32_t>(n);
  };
  while (done < frames) {
    const std::string where = " (the time step of frame " + std::to_string(done) + ")";
    bool b = false;
    if (!r.Bit(b)) return (why = "the time steps end before their frames do" + where), false;
    if (!b) {
      std::uint64_t n = 0;
      if (!r.Gamma(n)) return (why = "a run of time steps is cut short" + where), false;
      // Tested before add narrows n to 32 bits; it also keeps done from passing frames, so the
      // subtraction cannot wrap.
      if (n > frames - done) return (why = "the time steps run past the last frame"), false;
      add(prev, n);
      continue;
    }
    if (!r.Bit(b)) return (why = "the time steps end inside a step" + where), false;
    if (!b) {
      bool down = false;
      if (!r.Bit(down)) return (why = "the time steps end inside a step" + where), false;
      // prev must stay within 0 to max_ticks. Testing before the step keeps the unsigned
      // subtraction from wrapping below 0.
      if (down ? prev == 0 : prev == max_ticks)
        return (why = "a time step leaves 0 to " + std::to_string(max_ticks) + " ticks" + where),
               false;
      prev = down ? prev - 1 : prev + 1;
    } else {
      std::uint64_t v = 0;
      if (!r.Gamma(v)) return (why = "a time step is cut short" + where), false;
      // Gamma never yields 0, so taking off the one that EncodeSteps added cannot wrap.
      if (v - 1 > max_ticks)
        return (why = "a frame of " + std::to_string(v - 1) + " ticks is more than the " +
                      std::to_string(max_ticks) + " the engine allows" + where),
               false;
      prev = v - 1;
    }
    add(prev, 1);
  }
  if (!r.AtPaddedEnd()) return (why = "the time steps go on past their last frame"), false;
  return true;
}

float FloatFromBits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

}  // namespace

const BuildId& ThisBuild() {
  // Filled on the first call and kept for the life of the program, so callers may hold the
  // reference.
  static const BuildId id = [] {
    BuildId b{};
    std::memcpy(b.data(), kRulesBuildId, b.size());
    return b;
  }();
  return id;
}

std::string Hex(const BuildId& id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : id) {
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

const char* InputName(Input input) {
  switch (input) {
    case Input::Tap:
      return "tap";
    case Input::Start:
      return "start";
    case Input::Revive:
      return "revive";
    case Input::Repeat:
      return "repeat";
    case Input::Back:
      return "back";
  }
  // Reached by a value cast from a number that names no Input. The switch has no default, which
  // lets the compiler warn when a new kind is left out.
  return "?";
}

// Asks the engine rather than keeping a second limit here, so that Decode accepts the same frame
// times as the engine's own cap.
std::uint32_t MaxTicks(float quantum) {
  return engine::Time::MaxTicks(quantum);
}

// Adds up in 64 bits and stops at the 32-bit maximum, so a huge total cannot wrap round to a
// small, plausible one.
std::uint32_t Record::frames() const {
  std::uint64_t n = 0;
  for (const StepRun& run : steps) n += run.frames;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX));
}

double Record::Seconds() const {
  double s = 0;
  // Each step is first rounded to float, as the engine used it, and only the sum is kept in
  // double.
  for (const StepRun& run : steps) s += static_cast<double>(StepSeconds(run.ticks)) * run.frames;
  return s;
}

// Lengthens the last run or begins a new one: frames of 1, 1 and 2 ticks give the runs {1, 2} and
// {2, 1}.
void Record::AddFrame(std::uint32_t ticks) {
  if (!steps.empty() && steps.back().ticks == ticks) {
    ++steps.back().frames;
  } else {
    steps.push_back({ticks, 1});
  }
}

std::vector<std::uint8_t> Encode(const Record& r) {
  // Packed first because their length in bytes goes into the file ahead of them.
  const std::vector<std::uint8_t> steps = EncodeSteps(r.steps);
  std::vector<std::uint8_t> out;
  out.reserve(kHeadBytes + 40 + steps.size() + 3 * r.events.size());
  PutBytes(out, kMagic);
  out.push_back(kFormatVersion);
  // The id written is that of the running build; Record carries none of its own.
  PutBytes(out, ThisBuild());
  PutU32(out, std::bit_cast<std::uint32_t>(r.quantum));
  PutU64(out, r.layoutStream.state);
  PutU64(out, r.layoutStream.inc);
  PutU64(out, r.entryStream.state);
  PutU64(out, r.entryStream.inc);
  // These values are narrowed to one byte without a check, so the record must hold values in the
  // ranges Decode accepts.
  out.push_back(static_cast<std::uint8_t>(r.chestType));
  out.push_back(static_cast<std::uint8_t>(r.chestLevel));
  out.push_back(static_cast<std::uint8_t>(r.difficultyLevel));
  out.push_back(static_cast<std::uint8_t>(r.maxHealth));
  out.push_back(r.autoWin ? kFlagAutoWin : 0);
  PutVarint(out, static_cast<std::uint64_t>(r.lockLifeStoryChest));
  PutU32(out, std::bit_cast<std::uint32_t>(r.xtraCycles));
  PutVarint(out, ZigZag(r.minDistance));
  PutVarint(out, ZigZag(r.midDistance));
  PutVarint(out, r.frames());
  PutVarint(out, steps.size());
  PutBytes(out, steps);
  PutVarint(out, r.events.size());
  std::uint32_t last = 0;
  for (const Event& e : r.events) {
    // The gap to the previous input goes above the kind: a Tap at frame 10 and a Revive at frame
    // 12 become 80 and 18. Events must be in frame order, or the unsigned gap wraps.
    PutVarint(out, (static_cast<std::uint64_t>(e.frame - last) << kEventKindBits) |
                       static_cast<std::uint64_t>(e.input));
    last = e.frame;
  }
  return out;
}

bool OtherBuild(std::span<const std::uint8_t> bytes) {
  // Looks at the first 21 bytes alone, so it can answer for a record that Decode refuses, whatever
  // follows them.
  if (bytes.size() < 4 + 1 + 16 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    return false;
  // With another format version the place of the build id is not relied on, and the answer is
  // already yes.
  if (bytes[4] != kFormatVersion) return true;
  return !std::equal(ThisBuild().begin(), ThisBuild().end(), bytes.begin() + 5);
}

std::optional<Record> Decode(std::span<const std::uint8_t> bytes, std::string* error,
                             DecodeOptions options) {
  auto fail = [error](std::string why) {
    Fail(error, std::move(why));
    return std::nullopt;
  };
  if (bytes.size() > kMaxRecordBytes)
    return fail("it is " + std::to_string(bytes.size()) + " bytes, more than a record may be (" +
                std::to_string(kMaxRecordBytes) + ")");
  Reader in(bytes);
  std::span<const std::uint8_t> magic;
  if (!in.Bytes(kMagic.size(), magic) || !std::equal(magic.begin(), magic.end(), kMagic.begin()))
    return fail("it is not a run record (no PPRN at its start)");
  std::uint8_t version = 0;
  if (!in.U8(version)) return fail("it ends before its format version");
  if (version != kFormatVersion)
    return fail("it is a run record of format version " + std::to_string(version) +
                "; this game reads version " + std::to_string(kFormatVersion));
  std::span<const std::uint8_t> build;
  if (!in.Bytes(16, build)) return fail("it ends inside its build id");
  // Checked ahead of the other fields, so that a record of another build is reported as that and
  // not as damaged.
  if (!options.anyBuild && !std::equal(build.begin(), build.end(), ThisBuild().begin())) {
    BuildId theirs{};
    std::copy(build.begin(), build.end(), theirs.begin());
    return fail("it was recorded by another build of the game's rules (" + Hex(theirs) +
                "; this is " + Hex(ThisBuild()) + ")");
  }
  // This one test covers the fixed head, which is why the results of the reads up to the flags are
  // not looked at.
  if (bytes.size() < kHeadBytes) return fail("it ends inside its head");

  Record r;
  std::uint32_t quantum_bits = 0;
  in.U32(quantum_bits);
  r.quantum = FloatFromBits(quantum_bits);
  // Any bit pattern can arrive here, and a NaN would pass both comparisons, hence isfinite. The
  // quantum must be sound before MaxTicks takes it below.
  if (!std::isfinite(r.quantum) || r.quantum < kMinQuantum ||
      r.quantum > engine::Time::kMaxDeltaTime)
    return fail("its time step quantum is not a number of seconds from 0.0001 to 1/3");
  in.U64(r.layoutStream.state);
  in.U64(r.layoutStream.inc);
  in.U64(r.entryStream.state);
  in.U64(r.entryStream.inc);
  std::uint8_t type = 0, level = 0, difficulty = 0, hearts = 0, flags = 0;
  in.U8(type);
  in.U8(level);
  in.U8(difficulty);
  in.U8(hearts);
  in.U8(flags);
  if (!chest::IsType(type)) return fail("its chest type " + std::to_string(type) + " is no chest");
  // Only the story chest comes in several sizes; for the others the size must be 0.
  const int sizes = type == chest::kStory ? chest::kStorySizes : 1;
  if (level >= sizes)
    return fail("its chest size " + std::to_string(level) + " is not a size of that chest");
  if (difficulty > 9)
    return fail("its difficulty " + std::to_string(difficulty) + " is not one of 0 to 9");
  if (hearts != kHearts)
    return fail("it starts with " + std::to_string(hearts) + " hearts; a lock starts with " +
                std::to_string(kHearts));
  if ((flags & ~kFlagAutoWin) != 0) return fail("its flags hold bits no build sets");
  r.chestType = type;
  r.chestLevel = level;
  r.difficultyLevel = difficulty;
  r.maxHealth = hearts;
  r.autoWin = (flags & kFlagAutoWin) != 0;

  std::string why;
  std::uint64_t v = 0;
  if (!in.Varint(std::numeric_limits<std::int32_t>::max(), v, why)) return fail(why);
  if (v == 0) return fail("its story has no pins");
  r.lockLifeStoryChest = static_cast<int>(v);
  std::uint32_t xtra_bits = 0;
  if (!in.U32(xtra_bits)) return fail("it ends inside its head");
  r.xtraCycles = FloatFromBits(xtra_bits);
  if (!std::isfinite(r.xtraCycles)) return fail("its xtraCycles is not a number");
  for (int* field : {&r.minDistance, &r.midDistance}) {
    // The lowest int has the largest zigzag value, 4294967295, so this bound admits the whole int
    // range.
    if (!in.Varint(ZigZag(std::numeric_limits<std::int32_t>::min()), v, why)) return fail(why);
    const std::int64_t value = UnZigZag(v);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
      return fail("a distance of its head is out of range");
    *field = static_cast<int>(value);
  }

  std::uint64_t frames = 0;
  // The cap of 2^22 also keeps the products and shifts of frames further down far from overflow.
  if (!in.Varint(kMaxFrames, frames, why)) return fail(why);
  if (frames == 0) return fail("it has no frames");
  std::uint64_t step_bytes = 0;
  if (!in.Varint(in.left(), step_bytes, why))
    return fail(why.find("too large") != std::string::npos ? "its time steps run past its end"
                                                           : why);
  std::span<const std::uint8_t> step_bits;
  // The bound above counted the length's own bytes too, so this read can still fail. It then
  // leaves step_bits empty, and DecodeSteps refuses that because there is at least one frame.
  in.Bytes(static_cast<std::size_t>(step_bytes), step_bits);
  if (!DecodeSteps(step_bits, static_cast<std::uint32_t>(frames), MaxTicks(r.quantum), r.steps,
                   why))
    return fail(why);

  std::uint64_t count = 0;
  // Every event takes a byte at least, and a frame holds at most one of each kind.
  if (!in.Varint(std::min<std::uint64_t>(in.left(), frames * kInputKinds), count, why))
    return fail(why.find("too large") != std::string::npos ? "it counts more inputs than it holds"
                                                           : why);
  r.events.reserve(static_cast<std::size_t>(count));
  std::uint64_t frame = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!in.Varint(frames << kEventKindBits, v, why)) return fail(why);
    // Takes apart what Encode joined: 18 gives kind 2 and a gap of 2 frames.
    const std::uint64_t kind = v & ((1u << kEventKindBits) - 1);
    const std::uint64_t delta = v >> kEventKindBits;
    if (kind >= kInputKinds)
      return fail("input " + std::to_string(i) + " is of no kind a player has");
    frame += delta;
    if (frame >= frames) return fail("input " + std::to_string(i) + " comes after the last frame");
    const auto input = static_cast<Input>(kind);
    // Within a frame the kinds must rise strictly, so the same input twice in one frame is refused
    // as well. The first event has nothing to be compared with.
    if (delta == 0 && !r.events.empty() && r.events.back().input >= input)
      return fail("input " + std::to_string(i) + " is out of order within its frame");
    r.events.push_back({static_cast<std::uint32_t>(frame), input});
  }
  // Without this, bytes added at the end would go unnoticed and different files would give the
  // same record.
  if (in.left() != 0)
    return fail(std::to_string(in.left()) + " bytes follow the end of the record");
  return r;
}

}  // namespace runs
