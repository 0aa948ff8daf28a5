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

}  // namespace nrbf
