#include "platform/nrbf.h"

#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

namespace nrbf {
namespace {

// Record kinds (RecordTypeEnumeration) this codec writes or reads.
constexpr std::uint8_t kSerializedStreamHeader = 0;
constexpr std::uint8_t kClassWithMembersAndTypes = 5;
constexpr std::uint8_t kMemberReference = 9;
constexpr std::uint8_t kMessageEnd = 11;
constexpr std::uint8_t kBinaryLibrary = 12;
constexpr std::uint8_t kArraySinglePrimitive = 15;

// Member kinds (BinaryTypeEnumeration).
constexpr std::uint8_t kBinaryTypePrimitive = 0;
constexpr std::uint8_t kBinaryTypePrimitiveArray = 7;

// The ids a standard serializer hands out for this shape of message.
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kFirstArrayId = 3;

// A primitive type: its C++ type and its PrimitiveTypeEnumeration code.
template <class T, std::uint8_t Code>
struct Prim {
  using type = T;
  static constexpr std::uint8_t kCode = Code;
};
using PrimitiveTypes =
    std::tuple<Prim<bool, 1>, Prim<std::uint8_t, 2>, Prim<double, 6>, Prim<std::int16_t, 7>,
               Prim<std::int32_t, 8>, Prim<std::int64_t, 9>, Prim<float, 11>,
               Prim<std::uint16_t, 14>, Prim<std::uint32_t, 15>, Prim<std::uint64_t, 16>>;

template <class T>
constexpr std::uint8_t CodeOf() {
  return []<class... P>(std::type_identity<std::tuple<P...>>) {
    std::uint8_t code = 0;
    ((std::is_same_v<T, typename P::type> ? (code = P::kCode) : 0), ...);
    return code;
  }(std::type_identity<PrimitiveTypes>{});
}

// Calls f(std::type_identity<T>{}) for the primitive type with this code; false if none has it.
template <class F>
bool WithPrimitive(std::uint8_t code, F&& f) {
  return [&]<class... P>(std::type_identity<std::tuple<P...>>) {
    return ((P::kCode == code ? (f(std::type_identity<typename P::type>{}), true) : false) || ...);
  }(std::type_identity<PrimitiveTypes>{});
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using element = T;
};

template <std::size_t N>
using UnsignedOfSize = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t,
                       std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

template <class T>
constexpr std::size_t kWireSize = std::is_same_v<T, bool> ? 1 : sizeof(T);

// --- writing -------------------------------------------------------------------------------------

class Out {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void I32(std::int32_t v) { Primitive(v); }
  template <class T>
  void Primitive(T v) {
    if constexpr (std::is_same_v<T, bool>) {
      bytes_.push_back(v ? 1 : 0);
    } else {
      auto u = std::bit_cast<UnsignedOfSize<sizeof(T)>>(v);
      for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
  }
  // LengthPrefixedString: the UTF-8 byte count, 7 bits per byte, low bits first.
  void String(const std::string& s) {
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    while (n >= 0x80) {
      U8(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    U8(static_cast<std::uint8_t>(n));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::uint8_t CodeOfValue(const Value& v) {
  return std::visit(
      []<class V>(const V&) {
        if constexpr (IsVector<V>::value) {
          return CodeOf<typename IsVector<V>::element>();
        } else {
          return CodeOf<V>();
        }
      },
      v);
}

bool IsArray(const Value& v) {
  return std::visit([]<class V>(const V&) { return IsVector<V>::value; }, v);
}

// --- reading -------------------------------------------------------------------------------------

bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<std::uint8_t>(s[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<std::uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, std::string* error) : bytes_(bytes), error_(error) {}

  std::optional<ClassRecord> Message();

 private:
  std::size_t Remaining() const { return bytes_.size() - pos_; }

  bool Fail(const std::string& what) {
    if (error_ != nullptr) *error_ = what + " at byte " + std::to_string(pos_);
    return false;
  }

  bool U8(std::uint8_t& v) {
    if (Remaining() < 1) return Fail("unexpected end of data");
    v = bytes_[pos_++];
    return true;
  }

  template <class T>
  bool Primitive(T& v) {
    if (Remaining() < kWireSize<T>) return Fail("unexpected end of data");
    if constexpr (std::is_same_v<T, bool>) {
      if (bytes_[pos_] > 1) return Fail("boolean value other than 0 or 1");
      v = bytes_[pos_] == 1;
    } else {
      UnsignedOfSize<sizeof(T)> u = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i) {
        u |= static_cast<decltype(u)>(static_cast<decltype(u)>(bytes_[pos_ + i]) << (8 * i));
      }
      v = std::bit_cast<T>(u);
    }
    pos_ += kWireSize<T>;
    return true;
  }

  bool I32(std::int32_t& v) { return Primitive(v); }

  bool String(std::string& s) {
    std::uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
      std::uint8_t b = 0;
      if (!U8(b)) return false;
      // At most five bytes, and the fifth carries only the top bits of a 31-bit length.
      if (shift == 28 && b > 0x07) return Fail("string length out of range");
      n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    if (n > Remaining()) return Fail("string longer than the data left");
    s.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    if (!ValidUtf8(s)) return Fail("string is not UTF-8");
    pos_ += n;
    return true;
  }

  bool Header();
  bool Library();
  bool Class();
  bool Array();

  std::span<const std::uint8_t> bytes_;
  std::string* error_;
  std::size_t pos_ = 0;

  std::int32_t root_id_ = 0;
  std::map<std::int32_t, std::string> libraries_;
  std::optional<ClassRecord> record_;
  std::set<std::int32_t> object_ids_;
  // Array references still waiting for their record: object id -> member index.
  std::map<std::int32_t, std::size_t> pending_;
};

bool Reader::Header() {
  std::uint8_t type = 0;
  std::int32_t header_id, major, minor;
  if (!U8(type)) return false;
  if (type != kSerializedStreamHeader) return Fail("not a serialization header");
  if (!I32(root_id_) || !I32(header_id) || !I32(major) || !I32(minor)) return false;
  if (major != 1 || minor != 0) return Fail("unsupported format version");
  if (root_id_ == 0) return Fail("no root object");
  return true;
}

bool Reader::Library() {
  std::int32_t id;
  std::string name;
  if (!I32(id)) return false;
  if (id == 0 || libraries_.count(id) != 0) return Fail("library id 0 or used twice");
  if (!String(name)) return false;
  libraries_.emplace(id, std::move(name));
  return true;
}

bool Reader::Class() {
  if (record_) return Fail("a second object record");
  std::int32_t object_id, count;
  ClassRecord r;
  if (!I32(object_id)) return false;
  if (object_id != root_id_) return Fail("object record is not the root");
  if (!String(r.className) || !I32(count)) return false;
  // Each member takes at least a name length, a type, a type detail and a value byte.
  if (count < 0 || static_cast<std::size_t>(count) > Remaining() / 4) {
    return Fail("member count out of range");
  }
  r.members.resize(static_cast<std::size_t>(count));
  for (auto& m : r.members) {
    if (!String(m.name)) return false;
  }
  std::vector<std::uint8_t> kinds(r.members.size());
  for (auto& kind : kinds) {
    if (!U8(kind)) return false;
    if (kind != kBinaryTypePrimitive && kind != kBinaryTypePrimitiveArray) {
      return Fail("member type not supported");
    }
  }
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    std::uint8_t code;
    if (!U8(code)) return false;
    bool known = WithPrimitive(code, [&]<class T>(std::type_identity<T>) {
      if (kinds[i] == kBinaryTypePrimitive) {
        r.members[i].value = T{};
      } else {
        r.members[i].value = std::vector<T>{};
      }
    });
    if (!known) return Fail("primitive type not supported");
  }
  std::int32_t library_id;
  if (!I32(library_id)) return false;
  auto lib = libraries_.find(library_id);
  if (lib == libraries_.end()) return Fail("class refers to an unknown library");
  r.libraryName = lib->second;
  object_ids_.insert(object_id);

  for (std::size_t i = 0; i < r.members.size(); ++i) {
    Member& m = r.members[i];
    if (IsArray(m.value)) {
      std::uint8_t type = 0;
      std::int32_t ref;
      if (!U8(type)) return false;
      if (type != kMemberReference) return Fail("array member is not a reference");
      if (!I32(ref)) return false;
      if (ref == 0 || object_ids_.count(ref) != 0 || pending_.count(ref) != 0) {
        return Fail("array reference id 0 or used twice");
      }
      pending_.emplace(ref, i);
    } else {
      bool ok = std::visit(
          [&]<class V>(V& v) {
            if constexpr (IsVector<V>::value) {
              return false;
            } else {
              return Primitive(v);
            }
          },
          m.value);
      if (!ok) return false;
    }
  }
  record_ = std::move(r);
  return true;
}

bool Reader::Array() {
  std::int32_t id, length;
  std::uint8_t code;
  if (!I32(id)) return false;
  auto it = pending_.find(id);
  if (!record_ || it == pending_.end()) return Fail("array that no member refers to");
  Member& m = record_->members[it->second];
  pending_.erase(it);
  object_ids_.insert(id);
  if (!I32(length) || !U8(code)) return false;
  if (code != CodeOfValue(m.value)) return Fail("array element type differs from the member's");
  return std::visit(
      [&]<class V>(V& v) {
        if constexpr (IsVector<V>::value) {
          using T = typename IsVector<V>::element;
          if (length < 0 || static_cast<std::size_t>(length) > Remaining() / kWireSize<T>) {
            return Fail("array length out of range");
          }
          v.resize(static_cast<std::size_t>(length));
          for (std::size_t k = 0; k < v.size(); ++k) {
            T e{};
            if (!Primitive(e)) return false;
            v[k] = e;
          }
          return true;
        } else {
          return false;
        }
      },
      m.value);
}

std::optional<ClassRecord> Reader::Message() {
  if (!Header()) return std::nullopt;
  for (;;) {
    std::uint8_t type = 0;
    if (!U8(type)) return std::nullopt;
    bool ok;
    switch (type) {
      case kBinaryLibrary:
        ok = Library();
        break;
      case kClassWithMembersAndTypes:
        ok = Class();
        break;
      case kArraySinglePrimitive:
        ok = Array();
        break;
      case kMessageEnd:
        if (!record_) {
          ok = Fail("no object record");
        } else if (!pending_.empty()) {
          ok = Fail("an array record is missing");
        } else if (Remaining() != 0) {
          ok = Fail("data after the end of the message");
        } else {
          return std::move(record_);
        }
        break;
      default:
        pos_ -= 1;
        ok = Fail("record type " + std::to_string(type) + " not supported");
    }
    if (!ok) return std::nullopt;
  }
}

}  // namespace

std::vector<std::uint8_t> Write(const ClassRecord& record) {
  Out out;
  out.U8(kSerializedStreamHeader);
  out.I32(kRootId);
  out.I32(-1);  // no header array
  out.I32(1);   // format version 1.0
  out.I32(0);

  out.U8(kBinaryLibrary);
  out.I32(kLibraryId);
  out.String(record.libraryName);

  out.U8(kClassWithMembersAndTypes);
  out.I32(kRootId);
  out.String(record.className);
  out.I32(static_cast<std::int32_t>(record.members.size()));
  for (const auto& m : record.members) out.String(m.name);
  for (const auto& m : record.members) {
    out.U8(IsArray(m.value) ? kBinaryTypePrimitiveArray : kBinaryTypePrimitive);
  }
  for (const auto& m : record.members) out.U8(CodeOfValue(m.value));
  out.I32(kLibraryId);

  std::int32_t next_id = kFirstArrayId;
  for (const auto& m : record.members) {
    std::visit(
        [&]<class V>(const V& v) {
          if constexpr (IsVector<V>::value) {
            out.U8(kMemberReference);
            out.I32(next_id++);
          } else {
            out.Primitive(v);
          }
        },
        m.value);
  }

  next_id = kFirstArrayId;
  for (const auto& m : record.members) {
    std::visit(
        [&]<class V>(const V& v) {
          if constexpr (IsVector<V>::value) {
            using T = typename IsVector<V>::element;
            out.U8(kArraySinglePrimitive);
            out.I32(next_id++);
            out.I32(static_cast<std::int32_t>(v.size()));
            out.U8(CodeOf<T>());
            for (T e : v) out.Primitive(e);
          }
        },
        m.value);
  }

  out.U8(kMessageEnd);
  return out.Take();
}

std::optional<ClassRecord> Read(std::span<const std::uint8_t> bytes, std::string* error) {
  return Reader(bytes, error).Message();
}

}  // namespace nrbf
