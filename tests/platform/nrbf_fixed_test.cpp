// The codec for a layout known in advance (WriteFixed, ReadFixed) against the general one: the
// same bytes out, and the same verdict on every message in.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/nrbf.h"
#include "support/wire_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every primitive type, as scalar and as arrays of three lengths (the empty one included).
struct Probe {
  bool b = true;
  // The unsigned values lie above the signed range of their width, so a mix-up of types shows: 200
  // read as signed would be -56, and 65000 would be -536.
  std::uint8_t u8 = 200;
  std::int16_t i16 = -2;
  std::uint16_t u16 = 65000;
  std::int32_t i32 = -3;
  std::uint32_t u32 = 4000000000u;
  std::int64_t i64 = -4;
  std::uint64_t u64 = 18446744073709551615ull;
  // Both floating values are exact in binary, so they can be compared with ==.
  float f = 1.5f;
  double d = -2.25;
  std::array<std::int32_t, 3> ai{1, -1, 2147483647};
  std::array<bool, 2> ab{true, false};
  std::array<double, 0> ad{};
  std::array<std::uint64_t, 1> au64{1ull << 63};
};

// Names each member of p beside a pointer or span into it, so p must outlive the result. A const p
// gives ConstField, for writing; otherwise the result is Field, which ReadFixed can fill. The
// order is that of the members in the message.
template <class P>
auto FieldsOf(P& p) {
  using F = std::conditional_t<std::is_const_v<P>, nrbf::ConstField, nrbf::Field>;
  // The element type comes from a[0], so a const array gives a span of const elements. Inside
  // decltype the expression is never evaluated, which is why the empty array is fine here too.
  auto span = [](auto& a) {
    return std::span<std::remove_reference_t<decltype(a[0])>>(a.data(), a.size());
  };
  return std::array<F, 14>{{{"b", &p.b},
                            {"u8", &p.u8},
                            {"i16", &p.i16},
                            {"u16", &p.u16},
                            {"i32", &p.i32},
                            {"u32", &p.u32},
                            {"i64", &p.i64},
                            {"u64", &p.u64},
                            {"f", &p.f},
                            {"d", &p.d},
                            {"ai", span(p.ai)},
                            {"ab", span(p.ab)},
                            {"ad", span(p.ad)},
                            {"au64", span(p.au64)}}};
}

// What the slots hold, as the general codec's record.
template <class F, std::size_t N>
nrbf::ClassRecord RecordOf(std::string library, std::string class_name,
                           const std::array<F, N>& fields) {
  nrbf::ClassRecord r{std::move(library), std::move(class_name), {}};
  for (const auto& f : fields) {
    std::visit(
        [&]<class V>(const V& v) {
          // A pointer slot is a scalar and any other slot is a span, hence an array.
          if constexpr (std::is_pointer_v<V>) {
            r.members.push_back({std::string(f.name), nrbf::Value(*v)});
          } else {
            using T = std::remove_const_t<typename V::element_type>;
            // The elements are copied into a vector of the non-const type, as a vector cannot hold
            // const elements. The record therefore stays as it is when the slots change later.
            r.members.push_back(
                {std::string(f.name), nrbf::Value(std::vector<T>(v.begin(), v.end()))});
          }
        },
        f.value);
  }
  return r;
}

std::size_t LengthOf(const nrbf::Value& v) {
  return std::visit(
      []<class V>(const V& x) -> std::size_t {
        // Picks out the arrays by their having size(), so new element types need no change here.
        if constexpr (requires { x.size(); }) {
          return x.size();
        } else {
          // A scalar and an empty array both give 0, so a length means something only once the
          // types are known to be equal.
          return 0;
        }
      },
      v);
}

// The layout check a caller of the general reader makes: class, names, types, array lengths.
bool FitsLayout(const nrbf::ClassRecord& read, const nrbf::ClassRecord& layout) {
  // Neither the library name nor any value is compared. Member counts must match before the loop,
  // which indexes both lists with one i.
  if (read.className != layout.className || read.members.size() != layout.members.size())
    return false;
  for (std::size_t i = 0; i < read.members.size(); ++i) {
    const auto &a = read.members[i], &b = layout.members[i];
    // index() says which type the variant holds, and it is compared before the length: Boolean[2]
    // against Int32[2] fails here although the lengths agree.
    if (a.name != b.name || a.value.index() != b.value.index() ||
        LengthOf(a.value) != LengthOf(b.value)) {
      return false;
    }
  }
  return true;
}

const nrbf::FixedLayout& ProbeLayout() {
  // Static and declared before the layout, so the members its fields point to exist for as long as
  // the layout does. Both are built once and shared by all the checks below.
  static const Probe shape;
  static const nrbf::FixedLayout layout("NrbfProbe", FieldsOf(shape));
  return layout;
}

const char* const kLibrary =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

TEST(NrbfFixedTest, WritesWhatWriteWritesAndReadsItBack) {
  const Probe probe;
  const nrbf::ClassRecord record = RecordOf(kLibrary, "NrbfProbe", FieldsOf(probe));
  Bytes out = {1, 2, 3};  // whatever the buffer held goes
  ASSERT_TRUE(nrbf::WriteFixed(kLibrary, ProbeLayout(), FieldsOf(probe), out));
  EXPECT_EQ(out, nrbf::Write(record));
  // Into the same buffer under a shorter library name, then the long one again.
  ASSERT_TRUE(nrbf::WriteFixed("L", ProbeLayout(), FieldsOf(probe), out));
  // The record to compare with must carry the short name too, since the library name is part of
  // the bytes.
  auto short_record = record;
  short_record.libraryName = "L";
  EXPECT_EQ(out, nrbf::Write(short_record));
  ASSERT_TRUE(nrbf::WriteFixed(kLibrary, ProbeLayout(), FieldsOf(probe), out));
  EXPECT_EQ(out, nrbf::Write(record));

  // Probe's defaults are the very values expected back, so these members are cleared first to show
  // that the read fills them.
  Probe back{};
  back.b = false, back.u8 = 0, back.ai = {}, back.au64 = {};
  ASSERT_TRUE(nrbf::ReadFixed(out, ProbeLayout(), FieldsOf(back)));
  // ReadFixed fills only the slots, so the library and class names are supplied here to compare
  // whole records.
  EXPECT_EQ(RecordOf(kLibrary, "NrbfProbe", FieldsOf(back)), record);
}

TEST(NrbfFixedTest, RefusesMembersThatDoNotFitTheLayout) {
  Probe p;
  auto fields = FieldsOf(p);
  Bytes out;
  // The message itself is good, so a refusal below can come only from the fields handed in.
  const Bytes valid = nrbf::Write(RecordOf(kLibrary, "NrbfProbe", fields));
  // Thirteen places for fourteen members.
  EXPECT_FALSE(nrbf::ReadFixed(valid, ProbeLayout(), std::span(fields).first(13)));
  // Both types take four bytes, so comparing sizes would not be enough to notice the swap.
  fields[4].value = &p.u32;  // an Int32 member given a UInt32 place
  EXPECT_FALSE(nrbf::ReadFixed(valid, ProbeLayout(), fields));
  const Probe c;
  auto const_fields = FieldsOf(c);
  // The same for writing: a Boolean member given a one-byte unsigned integer.
  const_fields[0].value = &c.u8;
  EXPECT_FALSE(nrbf::WriteFixed(kLibrary, ProbeLayout(), const_fields, out));
}

// Every truncation and every single-byte change of a message: ReadFixed takes exactly what Read
// takes and the layout check passes, and reads the same values.
TEST(NrbfFixedTest, EveryTruncationAndByteChangeGetsTheGeneralVerdict) {
  const Probe probe;
  // Serves FitsLayout as the pattern of names, types and lengths; its values play no part there.
  const nrbf::ClassRecord layout = RecordOf(kLibrary, "NrbfProbe", FieldsOf(probe));
  const Bytes valid = nrbf::Write(layout);
  int agreed_records = 0;
  auto check = [&](std::span<const std::uint8_t> bytes, const std::string& what) {
    Probe slots;
    bool fixed = nrbf::ReadFixed(bytes, ProbeLayout(), FieldsOf(slots));
    auto general = nrbf::Read(bytes);
    bool fits = general && FitsLayout(*general, layout);
    // ASSERT leaves only this lambda, so after a disagreement the sweep goes on with the next
    // message.
    ASSERT_EQ(fixed, fits) << what;
    if (fixed) {
      ++agreed_records;
      // Compared as bytes: a changed float may be a NaN, equal to nothing.
      EXPECT_EQ(nrbf::Write(RecordOf(general->libraryName, "NrbfProbe", FieldsOf(slots))),
                nrbf::Write(*general))
          << what;
    }
  };
  // The last n is the full size, so the unbroken message is checked too.
  for (std::size_t n = 0; n <= valid.size(); ++n)
    check(std::span(valid.data(), n), "kept " + std::to_string(n));
  Bytes longer = valid;
  longer.push_back(0);
  check(longer, "a byte after the end");
  // The zero byte added above stays, so it stands between the two messages.
  longer.insert(longer.end(), valid.begin(), valid.end());
  check(longer, "a second message");
  for (std::size_t i = 0; i < valid.size(); ++i) {
    // A fresh copy for each position puts the previous byte back, so a message differs from the
    // valid one in a single place. Each position gets the 255 other values.
    Bytes changed = valid;
    for (int v = 0; v < 256; ++v) {
      if (v == valid[i]) continue;
      changed[i] = static_cast<std::uint8_t>(v);
      check(changed, "byte " + std::to_string(i) + " set to " + std::to_string(v));
    }
  }
  // Two readers that refused everything would agree on every message; this makes sure that many
  // were accepted and their values compared.
  EXPECT_GT(agreed_records, 100);  // values, ids, letters of the library name
}

// Class "C" { Int32 n = 7; Boolean[] a = {1, 0}; Int32[] z = {5} } with the ids and record order a
// standard serializer never writes but the format allows.
struct Unusual {
  // The defaults number things the usual way: the class is 1, its library 2 and the arrays 3 and
  // 4.
  std::int32_t root = 1;
  std::vector<std::int32_t> libraries_before = {2};
  std::int32_t class_library = 2;
  std::vector<std::int32_t> libraries_after;
  std::int32_t ref_a = 3, ref_z = 4;
  bool arrays_reversed = false;

  Bytes Build() const {
    Bytes b;
    // Plain variables, not a structured binding: the lambdas below capture them.
    const auto writers = pinpick::test::WireWriters(b);
    const auto u8 = std::get<0>(writers);
    const auto i32 = std::get<1>(writers);
    const auto str = std::get<2>(writers);
    auto library = [&](std::int32_t id) { u8(12), i32(id), str("L" + std::to_string(id)); };
    u8(0), i32(root), i32(-1), i32(1), i32(0);
    for (auto id : libraries_before) library(id);
    u8(5), i32(root), str("C"), i32(3), str("n"), str("a"), str("z");
    u8(0), u8(7), u8(7), u8(8), u8(1), u8(8), i32(class_library);
    i32(7), u8(9), i32(ref_a), u8(9), i32(ref_z);
    for (auto id : libraries_after) library(id);
    auto a = [&] { u8(15), i32(ref_a), i32(2), u8(1), u8(1), u8(0); };
    auto z = [&] { u8(15), i32(ref_z), i32(1), u8(8), i32(5); };
    if (arrays_reversed) {
      z(), a();
    } else {
      a(), z();
    }
    u8(11);
    return b;
  }
};

TEST(NrbfFixedTest, MessagesOfUnusualShapeGetTheGeneralVerdict) {
  struct C {
    std::int32_t n = 0;
    std::array<bool, 2> a{};
    std::array<std::int32_t, 1> z{};
  };
  auto fields = [](C& c) {
    return std::array<nrbf::Field, 3>{
        {{"n", &c.n}, {"a", std::span<bool>(c.a)}, {"z", std::span<std::int32_t>(c.z)}}};
  };
  C shape;
  const std::array<nrbf::ConstField, 3> shape_fields{
      {{"n", &shape.n},
       {"a", std::span<const bool>(shape.a)},
       {"z", std::span<const std::int32_t>(shape.z)}}};
  const nrbf::FixedLayout layout("C", shape_fields);
  const nrbf::ClassRecord usual{"L2",
                                "C",
                                {{"n", std::int32_t{7}},
                                 {"a", std::vector<bool>{true, false}},
                                 {"z", std::vector<std::int32_t>{5}}}};
  ASSERT_EQ(Unusual{}.Build(), nrbf::Write(usual));  // the builder as it stands is the usual shape

  auto with = [](auto change) {
    Unusual m;
    change(m);
    return m.Build();
  };
  // Whether the general reader takes it, and whether the fixed one does: the same but for the
  // bound on library records.
  struct Case {
    const char* name;
    Bytes bytes;
    bool reads, fixed_reads;
  };
  // In the four messages both readers refuse, one id is used twice: ref_a = 1 is the root's, ref_z
  // = 3 is the first array's, and library 2 is declared a second time, before or after the class.
  const Case cases[] = {
      {"root id 7", with([](Unusual& m) { m.root = 7; }), true, true},
      {"library id 9", with([](Unusual& m) { m.libraries_before = {9}, m.class_library = 9; }),
       true, true},
      {"two libraries, the class in the second", with([](Unusual& m) {
         m.libraries_before = {5, 2};
       }),
       true, true},
      {"a library after the class", with([](Unusual& m) { m.libraries_after = {6}; }), true, true},
      {"array ids 40 and 12", with([](Unusual& m) { m.ref_a = 40, m.ref_z = 12; }), true, true},
      {"arrays in the other order", with([](Unusual& m) { m.arrays_reversed = true; }), true, true},
      {"nine libraries",
       with([](Unusual& m) { m.libraries_before = {2, 3, 4, 5, 6, 7, 8, 9, 10}; }), true, false},
      {"an array under the root's id", with([](Unusual& m) { m.ref_a = 1; }), false, false},
      {"two arrays under one id", with([](Unusual& m) { m.ref_z = 3; }), false, false},
      {"one library id twice", with([](Unusual& m) {
         m.libraries_before = {2, 2};
       }),
       false, false},
      {"a library after the class under its id", with([](Unusual& m) { m.libraries_after = {2}; }),
       false, false},
  };
  for (const auto& c : cases) {
    auto general = nrbf::Read(c.bytes);
    ASSERT_EQ(general.has_value(), c.reads) << c.name;
    if (general) {
      EXPECT_TRUE(FitsLayout(*general, usual)) << c.name;
    }
    // Starts zeroed for every case, so the values checked below must come from this message.
    C read;
    EXPECT_EQ(nrbf::ReadFixed(c.bytes, layout, fields(read)), c.fixed_reads) << c.name;
    if (c.fixed_reads) {
      EXPECT_EQ(read.n, 7) << c.name;
      EXPECT_EQ(read.a, (std::array<bool, 2>{true, false})) << c.name;
      EXPECT_EQ(read.z[0], 5) << c.name;
    }
  }
}

}  // namespace
