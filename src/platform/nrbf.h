#pragma once
// MS-NRBF, the binary format of .NET's BinaryFormatter, for one shape of message: a single root
// object whose members are primitives or references to single-dimension primitive arrays.
//
// Write produces exactly the bytes a standard serializer (.NET, mono) writes for such an object.
// Read accepts that shape with any library name and ids that follow the format's rules, and
// nothing else: every length and count is checked against the bytes that remain, so no input can
// make it allocate more than a small multiple of its own size, loop long or recurse.
//
// A new primitive type takes one line in PrimitiveTypes (nrbf.cpp) and two alternatives in Value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nrbf {

// One member value. The alternative chooses the member's type in the class record: a scalar is a
// Primitive member written inline; a vector is a PrimitiveArray member, written as a reference to
// an ArraySinglePrimitive record after the object.
using Value =
    std::variant<bool, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                 std::int64_t, std::uint64_t, float, double, std::vector<bool>,
                 std::vector<std::uint8_t>, std::vector<std::int16_t>, std::vector<std::uint16_t>,
                 std::vector<std::int32_t>, std::vector<std::uint32_t>, std::vector<std::int64_t>,
                 std::vector<std::uint64_t>, std::vector<float>, std::vector<double>>;

struct Member {
  std::string name;
  Value value;
  bool operator==(const Member&) const = default;
};

// The root object: its class, the library (assembly) that class lives in, and its members in the
// order of the class record.
struct ClassRecord {
  std::string libraryName;
  std::string className;
  std::vector<Member> members;
  bool operator==(const ClassRecord&) const = default;
};

// The whole message: header (root id 1), library (id 2), the class record (object id 1) with its
// member values, one array record per array member (ids 3, 4, ... in member order), message end.
std::vector<std::uint8_t> Write(const ClassRecord& record);

// The record, or nullopt when the bytes are anything but one such complete message (trailing
// bytes included). When error is given, a failure says what was wrong and at which byte.
std::optional<ClassRecord> Read(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// --- a class whose layout the caller knows, without allocating -----------------------------------
// For a record that is saved often (the save file): the caller points at where each member's
// value lives. A pointer is a Primitive member of that type; a span is a PrimitiveArray member of
// exactly that many elements.
template <class... T>
using SlotOf = std::variant<T*..., std::span<T>...>;  // Slot and ConstSlot: the same order
using Slot = SlotOf<bool, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                    std::int64_t, std::uint64_t, float, double>;
using ConstSlot = SlotOf<const bool, const std::uint8_t, const std::int16_t, const std::uint16_t,
                         const std::int32_t, const std::uint32_t, const std::int64_t,
                         const std::uint64_t, const float, const double>;

struct Field {
  std::string_view name;
  Slot value;
};
struct ConstField {
  std::string_view name;
  ConstSlot value;
};

// What stays the same in every message of one class: its name and the names and types of its
// members, kept as the class record's bytes, which WriteFixed copies and ReadFixed compares as one
// block. Built once (it allocates), from members whose slots give the types; their places are
// not kept.
class FixedLayout {
 public:
  FixedLayout(std::string_view className, std::span<const ConstField> members);

 private:
  friend bool WriteFixed(std::string_view, const FixedLayout&, std::span<const ConstField>,
                         std::vector<std::uint8_t>&);
  friend bool ReadFixed(std::span<const std::uint8_t>, const FixedLayout&, std::span<const Field>);
  std::string class_name_;
  std::vector<std::string> names_;
  std::vector<std::uint8_t> codes_;       // PrimitiveTypeEnumeration of each member (or element)
  std::vector<std::uint8_t> types_;       // the slot alternative of each member
  std::vector<std::size_t> arrays_;       // indexes of the array members
  std::vector<std::uint8_t> class_part_;  // object id to library id, as Write writes them
  std::size_t fixed_size_ = 0;            // a message's size less the library name and array data
  bool usable_ = true;                    // false when a name is not UTF-8: Read would refuse it
};

// The same bytes as Write for the layout's class with these members (the layout's, in its order,
// each with its place), written over `out`. Its capacity is kept, so writing again into the same
// buffer allocates nothing. False, with `out` undefined, when the members do not fit the layout.
bool WriteFixed(std::string_view libraryName, const FixedLayout& layout,
                std::span<const ConstField> members, std::vector<std::uint8_t>& out);

// Reads one message, as Read does, whose root object is of the layout's class (any library)
// with exactly its members, and arrays of exactly the slots' lengths; the values go to the
// slots. On false the slots may hold part of them. Allocates nothing, so it says nothing about
// a failure: Read tells why. Also false for a message with more than kMaxFixedLibraries library
// records or a layout with more than kMaxFixedArrays arrays, both valid but never written for
// such a record; Read takes those.
inline constexpr std::size_t kMaxFixedLibraries = 8;
inline constexpr std::size_t kMaxFixedArrays = 16;
bool ReadFixed(std::span<const std::uint8_t> bytes, const FixedLayout& layout,
               std::span<const Field> members);

}  // namespace nrbf
