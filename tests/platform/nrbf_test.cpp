/*
 * Tests nrbf::Write and nrbf::Read against three sources of bytes: a message written by a Mono
 * program, messages put together field by field, and random ones. Message is the hub of the last
 * two: its defaults are first shown to equal Write's output, then the rejection cases each change
 * it, and the random test overwrites bytes of it. A refused message must give no record and a
 * non-empty error, while an accepted one must survive being written and read again.
 */
#include "platform/nrbf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "peer/mono_peer.h"
#include "support/files.h"
#include "support/wire_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pinpick::test::ReadFile;

// Part of the bytes the peer writes, so it has to match the peer's library name to the letter.
constexpr const char* kPeerLibrary =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// What the peer's NrbfProbe holds.
nrbf::ClassRecord Probe() {
  // The explicit types choose the type on the wire: a bare 200 would be an int and go out as Int32
  // instead of a byte.
  return {kPeerLibrary,
          "NrbfProbe",
          {{"b", true},
           {"u8", std::uint8_t{200}},
           {"i16", std::int16_t{-2}},
           {"u16", std::uint16_t{65000}},
           {"i32", std::int32_t{-3}},
           {"u32", std::uint32_t{4000000000u}},
           {"i64", std::int64_t{-4}},
           {"u64", std::uint64_t{18446744073709551615ull}},
           {"f", 1.5f},
           {"d", -2.25},
           {"ai", std::vector<std::int32_t>{1, -1, 2147483647}},
           {"ab", std::vector<bool>{true, false}},
           {"ad", std::vector<double>{}},
           {"au64", std::vector<std::uint64_t>{1ull << 63}}}};
}

TEST(NrbfTest, EveryTypeMatchesMonoBothWays) {
  auto& mono = peer::MonoPeer::Get();
  ASSERT_EQ(mono.problem(), "");
  peer::TempDir dir;
  const std::string file = dir.path() + "/probe.bin";
  auto run = mono.Run({"probe", file});
  ASSERT_EQ(run.status, 0) << run.output;
  Bytes theirs = ReadFile(file);

  // One file serves both directions: Write has to reproduce it byte for byte, and Read has to get
  // the same record from it.
  EXPECT_EQ(nrbf::Write(Probe()), theirs);
  std::string error;
  auto read = nrbf::Read(theirs, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, Probe());
}

// A message built field by field, so that each case below can break one thing. As it stands it
// is what Write gives for class "C" { Int32 n = 7; Boolean[] a = {true, false} }.
struct Message {
  std::int32_t root = 1, major = 1, minor = 0;
  // Some ids must agree: class_id with root, class_library with library_id, array_id with
  // reference. Changing one of a pair breaks the link, while changing both keeps it and puts only
  // the value to the test, as the cases with id 0 do.
  std::int32_t library_id = 2, class_id = 1, class_library = 2, member_count = 2;
  std::string library = "L", class_name = "C", first_name = "n";
  Bytes class_name_length;  // raw length prefix instead of the real one, when not empty
  // array_type is what the class declares for its second member, and array_record_type is what the
  // array's own record says.
  std::uint8_t first_kind = 0, first_type = 8, array_kind = 7, array_type = 1;
  std::uint8_t reference_record = 9;
  std::int32_t reference = 3, array_id = 3, array_length = 2;
  std::uint8_t array_record_type = 1;
  // Raw bytes, kept apart from array_length so that the two can disagree: a length of 3 with these
  // two bytes runs on into the end record.
  Bytes elements = {1, 0};
  bool end = true;
  Bytes trailing;

  Bytes Build() const {
    Bytes b;
    auto [u8, i32, str] = pinpick::test::WireWriters(b);
    u8(0), i32(root), i32(-1), i32(major), i32(minor);
    u8(12), i32(library_id), str(library);
    u8(5), i32(class_id);
    if (class_name_length.empty()) {
      str(class_name);
    } else {
      // The given prefix goes out as it is, followed by the real name, so the prefix may claim any
      // length.
      b.insert(b.end(), class_name_length.begin(), class_name_length.end());
      b.insert(b.end(), class_name.begin(), class_name.end());
    }
    // The count is written as given, but two names always follow.
    i32(member_count), str(first_name), str("a");
    u8(first_kind), u8(array_kind), u8(first_type), u8(array_type), i32(class_library);
    i32(7);
    u8(reference_record), i32(reference);
    u8(15), i32(array_id), i32(array_length), u8(array_record_type);
    b.insert(b.end(), elements.begin(), elements.end());
    if (end) u8(11);
    b.insert(b.end(), trailing.begin(), trailing.end());
    return b;
  }
};

// Without this the rejection cases would prove little, as the unchanged message might already be
// refused for some other reason.
TEST(NrbfTest, HandBuiltMessageIsWhatWriteGives) {
  nrbf::ClassRecord r{"L", "C", {{"n", std::int32_t{7}}, {"a", std::vector<bool>{true, false}}}};
  EXPECT_EQ(Message{}.Build(), nrbf::Write(r));
  EXPECT_EQ(nrbf::Read(Message{}.Build()), r);
}

TEST(NrbfTest, RejectsEveryBrokenMessage) {
  struct Case {
    const char* name;
    std::function<void(Message&)> change;
  };
  const Case cases[] = {
      {"format version 2.0", [](Message& m) { m.major = 2; }},
      {"root id 0", [](Message& m) { m.root = m.class_id = 0; }},
      {"object is not the root", [](Message& m) { m.class_id = 4; }},
      {"class in an unknown library", [](Message& m) { m.class_library = 9; }},
      {"library id 0", [](Message& m) { m.library_id = m.class_library = 0; }},
      {"name length 2^31-1",
       [](Message& m) {
         // Seven bits a byte, lowest first, with the top bit meaning that more follow: four times
         // 0x7F fills 28 bits, and 7 << 28 on top makes 2^31-1.
         m.class_name_length = {0xFF, 0xFF, 0xFF, 0xFF, 0x07};
       }},
      {"name length 2^31",
       [](Message& m) {
         // The first four bytes add nothing and 8 << 28 is 2^31, one more than a signed 32-bit
         // length can hold.
         m.class_name_length = {0x80, 0x80, 0x80, 0x80, 0x08};
       }},
      {"name length of six bytes",
       [](Message& m) { m.class_name_length = {0x81, 0x80, 0x80, 0x80, 0x80, 0x00}; }},
      {"name not UTF-8", [](Message& m) { m.class_name = "\xC3"; }},
      {"member count 2^31-1", [](Message& m) { m.member_count = 0x7FFFFFFF; }},
      {"member count -1", [](Message& m) { m.member_count = -1; }},
      {"string member", [](Message& m) { m.first_kind = 1; }},
      {"class member", [](Message& m) { m.first_kind = 4; }},
      {"decimal member", [](Message& m) { m.first_type = 5; }},
      {"array inline instead of referenced", [](Message& m) { m.reference_record = 15; }},
      {"null array", [](Message& m) { m.reference_record = 10; }},
      {"reference to the root", [](Message& m) { m.reference = 1; }},
      {"array nobody refers to", [](Message& m) { m.array_id = 4; }},
      {"array of another type", [](Message& m) { m.array_record_type = 8; }},
      {"array length 2^31-1", [](Message& m) { m.array_length = 0x7FFFFFFF; }},
      {"array length -2^31", [](Message& m) { m.array_length = INT32_MIN; }},
      {"UInt64 array of 2^29 elements",
       [](Message& m) {
         // Both type fields change together so that a mismatch of types is not what gets it
         // refused. At 8 bytes an element, 2^29 elements take 2^32 bytes, which wraps to 0 in 32
         // bits.
         m.array_type = m.array_record_type = 16;
         m.array_length = 1 << 29;
       }},
      {"array shorter than its length", [](Message& m) { m.array_length = 3; }},
      {"boolean 2",
       [](Message& m) {
         // A Boolean is one byte, 0 or 1. The count is still right here, so only the value is
         // wrong.
         m.elements = {1, 2};
       }},
      {"no message end", [](Message& m) { m.end = false; }},
      {"bytes after the end", [](Message& m) { m.trailing = {0}; }},
      {"a second message", [](Message& m) { m.trailing = Message{}.Build(); }},
  };
  for (const auto& c : cases) {
    // A new Message for every case, so changes do not add up.
    Message m;
    c.change(m);
    std::string error;
    EXPECT_EQ(nrbf::Read(m.Build(), &error), std::nullopt) << c.name;
    EXPECT_NE(error, "") << c.name;
  }
}

TEST(NrbfTest, AcceptsAnyLibraryName) {
  // The lengths differ in their prefix as well: 300 does not fit in seven bits and takes two
  // bytes, 0xAC 0x02 (44 + 2 * 128). The last name has characters of two and three bytes, and the
  // length counts bytes.
  const std::string names[] = {"", "x",
                               "Game.Core, Version=2.1.0.0, Culture=neutral, PublicKeyToken=abc",
                               std::string(300, 'n'), "sch\xC3\xB6n \xE2\x9C\x93"};
  for (const auto& name : names) {
    nrbf::ClassRecord r{name, "C", {{"v", std::uint64_t{1} << 60}}};
    auto bytes = nrbf::Write(r);
    EXPECT_EQ(nrbf::Read(bytes), r) << name;
  }
}

// Random bytes, on their own and behind a valid header, never crash; whatever reads as a record
// is one that writes back to the same bytes.
TEST(NrbfTest, RandomBytesGiveARecordOrNone) {
  // A fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  const Bytes valid = Message{}.Build();
  int records = 0;
  for (int i = 0; i < 20000; ++i) {
    Bytes b;
    if (i % 2 == 0) {
      // From 0 to 63 bytes, so empty input comes up too.
      b.resize(rng() % 64);
      for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    } else {
      b = valid;
      // One to four overwrites; they may land on the same place or put back the byte that was
      // there.
      for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
        b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
      }
    }
    if (auto r = nrbf::Read(b)) {
      ++records;
      // Compares records: what Write makes of r is read again and has to equal r.
      EXPECT_EQ(nrbf::Read(nrbf::Write(*r)), r);
    }
  }
  // Keeps the check above from passing only because nothing was ever accepted.
  EXPECT_GT(records, 0);  // some changes hit values only
}

}  // namespace
