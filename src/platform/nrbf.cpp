#include "platform/nrbf.h"

#include <array>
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

// A vector (of a Value) or a span (of a slot) is an array member.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using element = T;
};
template <class T>
struct IsVector<std::span<T>> : std::true_type {
  using element = std::remove_const_t<T>;
};

// A Value holds a scalar itself, a slot points at it.
template <class V>
using ScalarOf = std::remove_const_t<std::remove_pointer_t<V>>;

template <std::size_t N>
using UnsignedOfSize = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t,
                       std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

template <class T>
constexpr std::size_t kWireSize = std::is_same_v<T, bool> ? 1 : sizeof(T);

// --- writing -------------------------------------------------------------------------------------

// The writer runs twice over a message: once counting, to size the buffer once, then writing
// into it without a check per byte.
class Count {
 public:
  void U8(std::uint8_t) { ++size_; }
  void I32(std::int32_t) { size_ += 4; }
  template <class T>
  void Primitive(T) {
    size_ += kWireSize<T>;
  }
  void String(std::string_view s) {
    for (auto n = static_cast<std::uint32_t>(s.size()); n >= 0x80; n >>= 7) ++size_;
    size_ += 1 + s.size();
  }
  void Bytes(std::span<const std::uint8_t> b) { size_ += b.size(); }
  void Add(std::size_t n) { size_ += n; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

class Out {
 public:
  explicit Out(std::uint8_t* at) : at_(at) {}
  void U8(std::uint8_t v) { *at_++ = v; }
  void I32(std::int32_t v) { Primitive(v); }
  template <class T>
  void Primitive(T v) {
    if constexpr (std::is_same_v<T, bool>) {
      *at_++ = v ? 1 : 0;
    } else if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at_, &v, sizeof v);  // the wire's byte order already
      at_ += sizeof v;
    } else {
      UnsignedOfSize<sizeof(T)> u;
      std::memcpy(&u, &v, sizeof v);
      for (std::size_t i = 0; i < sizeof(T); ++i) *at_++ = static_cast<std::uint8_t>(u >> (8 * i));
    }
  }
  // LengthPrefixedString: the UTF-8 byte count, 7 bits per byte, low bits first.
  void String(std::string_view s) {
    std::uint32_t n = static_cast<std::uint32_t>(s.size());
    while (n >= 0x80) {
      U8(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    U8(static_cast<std::uint8_t>(n));
    Bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  }
  void Bytes(std::span<const std::uint8_t> b) {
    if (!b.empty()) std::memcpy(at_, b.data(), b.size());
    at_ += b.size();
  }

 private:
  std::uint8_t* at_;
};

template <class Variant>
std::uint8_t CodeOfValue(const Variant& v) {
  return std::visit(
      []<class V>(const V&) {
        if constexpr (IsVector<V>::value) {
          return CodeOf<typename IsVector<V>::element>();
        } else {
          return CodeOf<ScalarOf<V>>();
        }
      },
      v);
}

template <class Variant>
bool IsArray(const Variant& v) {
  return std::visit([]<class V>(const V&) { return IsVector<V>::value; }, v);
}

// Sizes of the fixed parts of a message.
constexpr std::size_t kHeaderSize = 1 + 4 * 4;         // record type, root id, header id, version
constexpr std::size_t kLibraryHeadSize = 1 + 4;        // record type, id; the name follows
constexpr std::size_t kReferenceSize = 1 + 4;          // record type, id
constexpr std::size_t kArrayHeadSize = 1 + 4 + 4 + 1;  // record type, id, length, element type

// The header, the library record, and the type of the class record that follows.
template <class Sink>
void Head(Sink& out, std::string_view library) {
  out.U8(kSerializedStreamHeader);
  out.I32(kRootId);
  out.I32(-1);  // no header array
  out.I32(1);   // format version 1.0
  out.I32(0);

  out.U8(kBinaryLibrary);
  out.I32(kLibraryId);
  out.String(library);

  out.U8(kClassWithMembersAndTypes);
}

// The class record after its record type: object id, class name, the members' names and types,
// the library id. The same for every message of a class.
template <class Sink, class M>
void ClassPart(Sink& out, std::string_view class_name, std::span<const M> members) {
  out.I32(kRootId);
  out.String(class_name);
  out.I32(static_cast<std::int32_t>(members.size()));
  for (const auto& m : members) out.String(m.name);
  for (const auto& m : members) {
    out.U8(IsArray(m.value) ? kBinaryTypePrimitiveArray : kBinaryTypePrimitive);
  }
  for (const auto& m : members) out.U8(CodeOfValue(m.value));
  out.I32(kLibraryId);
}

// The whole message of a general record.
template <class Sink, class M>
void WriteMessage(Sink& out, std::string_view library, std::string_view class_name,
                  std::span<const M> members) {
  Head(out, library);
  ClassPart(out, class_name, members);

  std::int32_t next_id = kFirstArrayId;
  for (const auto& m : members) {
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
  for (const auto& m : members) {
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
}

template <class M>
void WriteInto(std::string_view library, std::string_view class_name, std::span<const M> members,
               std::vector<std::uint8_t>& bytes) {
  Count count;
  WriteMessage(count, library, class_name, members);
  bytes.resize(count.size());
  Out out(bytes.data());
  WriteMessage(out, library, class_name, members);
}

// --- reading -------------------------------------------------------------------------------------

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Names are ASCII as a rule: eight bytes at a time while no top bit is set.
    std::uint64_t eight = 0;
    if (s.size() - i >= sizeof eight) {
      std::memcpy(&eight, s.data() + i, sizeof eight);
      if ((eight & 0x8080808080808080ull) == 0) {
        i += sizeof eight;
        continue;
      }
    }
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

// Bounds-checked reads of the wire values; a failure names what was wrong and where when an
// error string is given, and costs nothing more than a false when none is.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> bytes, std::string* error) : bytes_(bytes), error_(error) {}

 protected:
  std::size_t Remaining() const { return bytes_.size() - pos_; }

  bool Fail(std::string_view what) {
    if (error_ != nullptr) *error_ = std::string(what) + " at byte " + std::to_string(pos_);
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
    } else if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, bytes_.data() + pos_, sizeof v);
    } else {
      UnsignedOfSize<sizeof(T)> u = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i) {
        u |= static_cast<decltype(u)>(static_cast<decltype(u)>(bytes_[pos_ + i]) << (8 * i));
      }
      std::memcpy(&v, &u, sizeof v);
    }
    pos_ += kWireSize<T>;
    return true;
  }

  bool I32(std::int32_t& v) { return Primitive(v); }

  // A LengthPrefixedString, seen in place.
  bool String(std::string_view& s) {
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
    s = std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    if (!ValidUtf8(s)) return Fail("string is not UTF-8");
    pos_ += n;
    return true;
  }

  bool String(std::string& s) {
    std::string_view view;
    if (!String(view)) return false;
    s.assign(view);
    return true;
  }

  bool Header(std::int32_t& root_id) {
    std::uint8_t type = 0;
    std::int32_t header_id = 0, major = 0, minor = 0;
    if (!U8(type)) return false;
    if (type != kSerializedStreamHeader) return Fail("not a serialization header");
    if (!I32(root_id) || !I32(header_id) || !I32(major) || !I32(minor)) return false;
    if (major != 1 || minor != 0) return Fail("unsupported format version");
    if (root_id == 0) return Fail("no root object");
    return true;
  }

  // The records after the header, each handed to the reader's Library, Class or Array, up to and
  // including the message end; what the end must find is the reader's to check.
  template <class Records>
  bool ToMessageEnd(Records& records) {
    for (;;) {
      std::uint8_t type = 0;
      if (!U8(type)) return false;
      bool ok = false;
      switch (type) {
        case kBinaryLibrary:
          ok = records.Library();
          break;
        case kClassWithMembersAndTypes:
          ok = records.Class();
          break;
        case kArraySinglePrimitive:
          ok = records.Array();
          break;
        case kMessageEnd:
          return true;
        default:
          pos_ -= 1;
          // The message is built only for a reader that reports it.
          if (error_ != nullptr) Fail("record type " + std::to_string(type) + " not supported");
          return false;
      }
      if (!ok) return false;
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::string* error_;
  std::size_t pos_ = 0;
};

class Reader : Cursor {
 public:
  using Cursor::Cursor;

  std::optional<ClassRecord> Message();

 private:
  friend class Cursor;
  bool Library();
  bool Class();
  bool Array();

  std::int32_t root_id_ = 0;
  std::map<std::int32_t, std::string> libraries_;
  std::optional<ClassRecord> record_;
  std::set<std::int32_t> object_ids_;
  // Array references still waiting for their record: object id -> member index.
  std::map<std::int32_t, std::size_t> pending_;
};

bool Reader::Library() {
  std::int32_t id = 0;
  std::string name;
  if (!I32(id)) return false;
  if (id == 0 || libraries_.count(id) != 0) return Fail("library id 0 or used twice");
  if (!String(name)) return false;
  libraries_.emplace(id, std::move(name));
  return true;
}

bool Reader::Class() {
  if (record_) return Fail("a second object record");
  std::int32_t object_id = 0, count = 0;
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
    std::uint8_t code = 0;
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
  std::int32_t library_id = 0;
  if (!I32(library_id)) return false;
  auto lib = libraries_.find(library_id);
  if (lib == libraries_.end()) return Fail("class refers to an unknown library");
  r.libraryName = lib->second;
  object_ids_.insert(object_id);

  for (std::size_t i = 0; i < r.members.size(); ++i) {
    Member& m = r.members[i];
    if (IsArray(m.value)) {
      std::uint8_t type = 0;
      std::int32_t ref = 0;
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
  std::int32_t id = 0, length = 0;
  std::uint8_t code = 0;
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
  if (!Header(root_id_) || !ToMessageEnd(*this)) return std::nullopt;
  if (!record_) {
    Fail("no object record");
  } else if (!pending_.empty()) {
    Fail("an array record is missing");
  } else if (Remaining() != 0) {
    Fail("data after the end of the message");
  } else {
    return std::move(record_);
  }
  return std::nullopt;
}

// The same message as Reader, for one layout, straight into the caller's slots: the library
// names are only looked at in place, the bookkeeping of ids lives in fixed arrays, and the class
// record as a standard serializer writes it is one comparison with the layout's bytes. It accepts
// exactly what Reader accepts and the layout allows, within kMaxFixedLibraries and
// kMaxFixedArrays.
class FixedReader : Cursor {
 public:
  FixedReader(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& class_part,
              const std::vector<std::string>& names, const std::vector<std::uint8_t>& codes,
              std::string_view class_name, std::span<const Field> members)
      : Cursor(bytes, nullptr),
        class_part_(class_part),
        names_(names),
        codes_(codes),
        class_name_(class_name),
        members_(members) {}

  bool Message(std::size_t arrays);

 private:
  friend class Cursor;
  bool Library();
  bool KnownLibrary(std::int32_t id) const {
    for (std::size_t i = 0; i < libraries_; ++i)
      if (library_ids_[i] == id) return true;
    return false;
  }
  bool ClassDescription();
  bool Class();
  bool Array();

  const std::vector<std::uint8_t>& class_part_;
  const std::vector<std::string>& names_;
  const std::vector<std::uint8_t>& codes_;
  std::string_view class_name_;
  std::span<const Field> members_;
  std::int32_t root_id_ = 0;
  std::array<std::int32_t, kMaxFixedLibraries> library_ids_;
  std::size_t libraries_ = 0;
  bool have_record_ = false;
  // One per array member, in member order, once the object record has named its id.
  struct Ref {
    std::int32_t id;
    const Slot* slot;
    bool read;
  };
  std::array<Ref, kMaxFixedArrays> refs_;
  std::size_t ref_count_ = 0;
  std::size_t refs_read_ = 0;
};

bool FixedReader::Library() {
  std::int32_t id = 0;
  std::string_view name;
  if (!I32(id) || id == 0 || KnownLibrary(id)) return false;
  if (libraries_ == library_ids_.size() || !String(name)) return false;
  library_ids_[libraries_++] = id;
  return true;
}

// The class record up to its values, field by field: for ids or a layout other than the ones a
// standard serializer writes.
bool FixedReader::ClassDescription() {
  std::int32_t object_id = 0, count = 0;
  std::string_view name;
  if (!I32(object_id) || object_id != root_id_) return false;
  if (!String(name) || name != class_name_ || !I32(count)) return false;
  if (count < 0 || static_cast<std::size_t>(count) != names_.size() ||
      static_cast<std::size_t>(count) > Remaining() / 4) {
    return false;
  }
  for (const std::string& expected : names_) {
    if (!String(name) || name != expected) return false;
  }
  for (const Field& m : members_) {
    std::uint8_t kind = 0;
    if (!U8(kind)) return false;
    if (kind != (IsArray(m.value) ? kBinaryTypePrimitiveArray : kBinaryTypePrimitive)) return false;
  }
  for (std::uint8_t expected : codes_) {
    std::uint8_t code = 0;
    if (!U8(code) || code != expected) return false;
  }
  std::int32_t library_id = 0;
  return I32(library_id) && KnownLibrary(library_id);
}

bool FixedReader::Class() {
  if (have_record_) return false;
  // What Write writes, and mono too: root id 1, library id 2. The layout's bytes say it all.
  if (root_id_ == kRootId && KnownLibrary(kLibraryId) && Remaining() >= class_part_.size() &&
      std::memcmp(bytes_.data() + pos_, class_part_.data(), class_part_.size()) == 0) {
    pos_ += class_part_.size();
  } else if (!ClassDescription()) {
    return false;
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const Field& m = members_[i];
    bool ok = std::visit(
        [&]<class V>(const V& v) {
          if constexpr (IsVector<V>::value) {
            std::uint8_t type = 0;
            std::int32_t ref = 0;
            if (!U8(type) || type != kMemberReference || !I32(ref)) return false;
            if (ref == 0 || ref == root_id_) return false;
            for (std::size_t k = 0; k < ref_count_; ++k)
              if (refs_[k].id == ref) return false;
            refs_[ref_count_++] = Ref{ref, &m.value, false};
            return true;
          } else {
            return Primitive(*v);
          }
        },
        m.value);
    if (!ok) return false;
  }
  have_record_ = true;
  return true;
}

bool FixedReader::Array() {
  std::int32_t id = 0, length = 0;
  std::uint8_t code = 0;
  if (!I32(id)) return false;
  Ref* ref = nullptr;
  for (std::size_t i = 0; i < ref_count_; ++i)
    if (refs_[i].id == id && !refs_[i].read) ref = &refs_[i];
  if (ref == nullptr) return false;
  ref->read = true;
  ++refs_read_;
  if (!I32(length) || !U8(code) || code != CodeOfValue(*ref->slot)) return false;
  return std::visit(
      [&]<class V>(const V& v) {
        if constexpr (IsVector<V>::value) {
          using T = typename IsVector<V>::element;
          if (length < 0 || static_cast<std::size_t>(length) != v.size() ||
              v.size() > Remaining() / kWireSize<T>) {
            return false;
          }
          for (T& e : v)
            if (!Primitive(e)) return false;
          return true;
        } else {
          return false;
        }
      },
      *ref->slot);
}

bool FixedReader::Message(std::size_t arrays) {
  if (arrays > refs_.size() || !Header(root_id_) || !ToMessageEnd(*this)) return false;
  return have_record_ && refs_read_ == ref_count_ && Remaining() == 0;
}

// True when every member's slot has the layout's type, in the layout's order. A Slot and a
// ConstSlot list their types in the same order, so the alternative's index says it.
bool Fits(std::span<const std::uint8_t> types, auto members) {
  if (members.size() != types.size()) return false;
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i].value.index() != types[i]) return false;
  return true;
}

}  // namespace

std::vector<std::uint8_t> Write(const ClassRecord& record) {
  std::vector<std::uint8_t> bytes;
  WriteInto(record.libraryName, record.className, std::span<const Member>(record.members), bytes);
  return bytes;
}

FixedLayout::FixedLayout(std::string_view className, std::span<const ConstField> members)
    : class_name_(className) {
  usable_ = ValidUtf8(className);
  for (std::size_t i = 0; i < members.size(); ++i) {
    names_.emplace_back(members[i].name);
    usable_ = usable_ && ValidUtf8(members[i].name);
    codes_.push_back(CodeOfValue(members[i].value));
    types_.push_back(static_cast<std::uint8_t>(members[i].value.index()));
    if (IsArray(members[i].value)) arrays_.push_back(i);
  }
  Count count;
  ClassPart(count, className, members);
  class_part_.resize(count.size());
  Out out(class_part_.data());
  ClassPart(out, className, members);
  // The head without the library name, the class record, the message end; then each scalar's
  // value and each array's reference and record head.
  fixed_size_ = kHeaderSize + kLibraryHeadSize + 1 + class_part_.size() + 1;
  for (const auto& m : members) {
    fixed_size_ += std::visit(
        []<class V>(const V&) -> std::size_t {
          if constexpr (IsVector<V>::value) {
            return kReferenceSize + kArrayHeadSize;
          } else {
            return kWireSize<ScalarOf<V>>;
          }
        },
        m.value);
  }
}

bool WriteFixed(std::string_view libraryName, const FixedLayout& layout,
                std::span<const ConstField> members, std::vector<std::uint8_t>& out) {
  if (!Fits(layout.types_, members)) return false;
  Count size;
  size.String(libraryName);
  for (std::size_t i : layout.arrays_) {
    size.Add(std::visit(
        []<class V>(const V& v) -> std::size_t {
          if constexpr (IsVector<V>::value) {
            return v.size() * kWireSize<typename IsVector<V>::element>;
          } else {
            return 0;
          }
        },
        members[i].value));
  }
  out.resize(layout.fixed_size_ + size.size());
  Out o(out.data());
  Head(o, libraryName);
  o.Bytes(layout.class_part_);
  std::int32_t next_id = kFirstArrayId;
  for (const auto& m : members) {
    std::visit(
        [&]<class V>(const V& v) {
          if constexpr (IsVector<V>::value) {
            o.U8(kMemberReference);
            o.I32(next_id++);
          } else {
            o.Primitive(*v);
          }
        },
        m.value);
  }
  next_id = kFirstArrayId;
  for (std::size_t i : layout.arrays_) {
    std::visit(
        [&]<class V>(const V& v) {
          if constexpr (IsVector<V>::value) {
            using T = typename IsVector<V>::element;
            o.U8(kArraySinglePrimitive);
            o.I32(next_id++);
            o.I32(static_cast<std::int32_t>(v.size()));
            o.U8(CodeOf<T>());
            for (T e : v) o.Primitive(e);
          }
        },
        members[i].value);
  }
  o.U8(kMessageEnd);
  return true;
}

std::optional<ClassRecord> Read(std::span<const std::uint8_t> bytes, std::string* error) {
  return Reader(bytes, error).Message();
}

bool ReadFixed(std::span<const std::uint8_t> bytes, const FixedLayout& layout,
               std::span<const Field> members) {
  if (!layout.usable_ || !Fits(layout.types_, members)) return false;
  return FixedReader(bytes, layout.class_part_, layout.names_, layout.codes_, layout.class_name_,
                     members)
      .Message(layout.arrays_.size());
}

}  // namespace nrbf
