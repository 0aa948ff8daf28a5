#include "app/save_command.h"

#include <cmath>
#include <cstdio>
#include <istream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/private_folder.h"
#include "platform/engine/storage.h"
#include "platform/engine/utf8.h"
#include "services/save_system.h"

namespace pinpick {
namespace {

using Json = nlohmann::ordered_json;
using SaveData = SaveSystem::SaveData;

// More than any save could need; keeps a runaway pipe from filling memory.
constexpr std::size_t kMaxInput = 1u << 20;
// A save is two levels deep; anything far deeper is not one, and is not followed down.
constexpr int kMaxDepth = 32;
// What an error line quotes of the input, at most, in characters.
constexpr std::size_t kMaxQuoted = 40;
// Unknown keys named by name; the rest are counted.
constexpr std::size_t kUnknownNamed = 5;

// Input text as an error line shows it (see engine::utf8::Shown): at most kMaxQuoted characters.
std::string Shown(std::string_view text, bool escape_quotes = false,
                  std::size_t max_chars = kMaxQuoted) {
  return engine::utf8::Shown(text, max_chars, escape_quotes);
}

// The last part of a long text, as Shown gives it: "...", then its last kMaxQuoted bytes.
std::string ShownTail(std::string_view text) {
  if (text.size() <= kMaxQuoted) return Shown(text);
  std::size_t from = text.size() - kMaxQuoted;
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xc0) == 0x80) ++from;
  return "..." + Shown(text.substr(from));
}

std::string Quoted(std::string_view key) {
  std::string q = "\"";
  q += Shown(key, true);
  q += '"';
  return q;
}

// A top-level value as read, with the number as it was written.
struct Value {
  Json json;
  std::string written;  // numbers only
};

// The input's shown form in a message.
std::string ShownValue(const Value& v) {
  if (v.json.is_number()) return Shown(v.written);
  if (v.json.is_string()) return Quoted(v.json.get_ref<const std::string&>());
  return Shown(v.json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The parser's last token, whose control characters it writes as <U+0001>: in our escapes.
std::string ShownToken(std::string token) {
  for (std::size_t at = token.find("<U+"); at != std::string::npos; at = token.find("<U+", at)) {
    if (at + 8 <= token.size() && token[at + 7] == '>') {
      unsigned code = 0;
      if (std::sscanf(token.c_str() + at + 3, "%4x", &code) == 1 && code < 0x20) {
        token.replace(at, 8, 1, static_cast<char>(code));
        ++at;
        continue;
      }
    }
    at += 3;
  }
  return ShownTail(token);
}

// Reads the JSON as a stream of events and keeps only the members of a save: an unknown key is
// counted and its value skipped, never stored, and nesting beyond kMaxDepth stops the read.
class SaveReader : public nlohmann::json_sax<Json> {
 public:
  SaveReader() {
    for (std::size_t i = 0; i < SaveSystem::Members().size(); ++i)
      index_.emplace(SaveSystem::Members()[i].name, static_cast<int>(i));
    values.resize(SaveSystem::Members().size());
  }

  std::vector<std::optional<Value>> values;  // by member index
  std::vector<std::string> faults;
  std::vector<std::string> unknown;  // the first few unknown keys
  std::size_t unknownCount = 0;
  std::string notJson;  // why the input is not JSON (or not readable as a save), when it is not

  bool null() override { return Scalar(Json(nullptr), "null"); }
  bool boolean(bool v) override { return Scalar(Json(v), v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return Scalar(Json(v), std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Scalar(Json(v), std::to_string(v)); }
  bool number_float(number_float_t v, const string_t& written) override {
    return Scalar(Json(v), written);
  }
  bool string(string_t& v) override { return Scalar(Json(v), ""); }
  bool binary(binary_t&) override { return Scalar(Json(nullptr), ""); }

  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    if (depth_ != 1) {
      inner_key_ = k;
      return true;
    }
    member_ = -1;
    if (!seen_.insert(k).second) faults.push_back("key " + Quoted(k) + " given twice");
    auto it = index_.find(k);
    if (it != index_.end()) {
      member_ = it->second;
      key_ = k;
    } else {
      if (unknown.size() < kUnknownNamed) unknown.push_back(Quoted(k));
      ++unknownCount;
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    // A number too large for a double (1e400): not an integer as written, whatever it is.
    if (ex.id == 406 && depth_ == 1 && member_ >= 0) {
      faults.push_back(Quoted(key_) + ": " + ShownToken(last_token) +
                       " must be written as an integer");
      notJson = "stopped at byte " + std::to_string(position);
      return false;
    }
    std::string what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix, and quote the input our way.
    if (auto close = what.find("] "); what.starts_with("[json.") && close != std::string::npos)
      what.erase(0, close + 2);
    if (auto last = what.find("; last read: "); last != std::string::npos) what.erase(last);
    notJson = what;
    if (!last_token.empty() && last_token != "<end of input>")
      notJson += "; last read: '" + ShownToken(last_token) + "'";
    return false;
  }

 private:
  bool Scalar(Json v, std::string written) {
    if (depth_ == 0) return NotAnObject(v.type_name());
    if (depth_ == 1) {
      if (member_ >= 0)
        values[static_cast<std::size_t>(member_)] = Value{std::move(v), std::move(written)};
      member_ = -1;
      return true;
    }
    if (member_ >= 0) Add(std::move(v));
    return true;
  }

  bool Open(Json container) {
    if (depth_ == 0 && !container.is_object()) return NotAnObject(container.type_name());
    if (++depth_ > kMaxDepth) {
      notJson = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    if (depth_ >= 2 && member_ >= 0) {
      if (stack_.empty()) {
        auto& slot = values[static_cast<std::size_t>(member_)];
        slot = Value{std::move(container), ""};
        stack_.push_back(&slot->json);
      } else {
        stack_.push_back(Add(std::move(container)));
      }
    }
    return true;
  }

  bool Close() {
    --depth_;
    if (member_ >= 0 && !stack_.empty()) stack_.pop_back();
    if (depth_ == 1 && stack_.empty()) member_ = -1;
    return true;
  }

  // Adds to the open container of the member's value; the added element.
  Json* Add(Json v) {
    Json& into = *stack_.back();
    if (into.is_array()) {
      into.push_back(std::move(v));
      return &into.back();
    }
    Json& slot = into[inner_key_];
    slot = std::move(v);
    return &slot;
  }

  bool NotAnObject(const char* type) {
    faults.push_back(std::string("expected a JSON object, got ") + type);
    return false;
  }

  std::unordered_map<std::string, int> index_;
  std::unordered_set<std::string> seen_;
  int depth_ = 0;
  int member_ = -1;  // the known member whose value is being read, or -1
  std::string key_;
  std::string inner_key_;
  std::vector<Json*> stack_;
};

// An integer member from its value: the message when it is not one or does not fit T.
template <class T>
std::optional<std::string> ReadInteger(const Value& value, T& out) {
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  std::string range = "(";
  range += std::to_string(lo);
  range += " to ";
  range += std::to_string(hi);
  range += ")";
  const Json& v = value.json;
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) return std::to_string(u) + " is out of range " + range;
    out = static_cast<T>(u);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < 0 && std::is_unsigned_v<T>) return std::to_string(i) + " is out of range " + range;
    if constexpr (std::is_signed_v<T>) {
      if (i < lo || i > hi) return std::to_string(i) + " is out of range " + range;
    }
    out = static_cast<T>(i);
    return std::nullopt;
  }
  if (v.is_number_float()) {
    // Integers too large for 64 bits come out of the parser as floating point: shown as written.
    // 5.0, 1e2 and -0.0 name integers, but a save holds what was written, and it was no integer.
    const std::string& w = value.written;
    if (w.find_first_not_of("-0123456789") == std::string::npos)
      return Shown(w) + " is out of range " + range;
    return Shown(w) + " must be written as an integer";
  }
  return std::string("expected a whole number ") + range + ", got " + v.type_name();
}

// Every fault of the values read, or the record when there is none.
std::optional<SaveData> FromValues(SaveReader& r) {
  std::vector<std::string>& faults = r.faults;
  if (r.unknownCount > 0) {
    std::string line = r.unknownCount == 1 ? "unknown key " : "unknown keys ";
    for (std::size_t i = 0; i < r.unknown.size(); ++i) line += (i ? ", " : "") + r.unknown[i];
    if (r.unknownCount > r.unknown.size())
      line += " and " + std::to_string(r.unknownCount - r.unknown.size()) + " more (" +
              std::to_string(r.unknownCount) + " in all)";
    faults.insert(faults.begin(), line);
  }

  SaveData data;
  std::vector<std::string> missing;
  for (std::size_t m = 0; m < SaveSystem::Members().size(); ++m) {
    const auto& info = SaveSystem::Members()[m];
    const std::string key = info.name;
    if (!r.values[m]) {
      missing.push_back(Quoted(key));
      continue;
    }
    const Value& value = *r.values[m];
    const Json& v = value.json;
    std::visit(
        [&]<class T>(T SaveData::*field) {
          T& out = data.*field;
          if constexpr (std::is_same_v<T, bool>) {
            if (v.is_boolean()) {
              out = v.get<bool>();
            } else {
              faults.push_back(Quoted(key) + ": expected true or false, got " + ShownValue(value));
            }
          } else if constexpr (std::is_integral_v<T>) {
            if (auto fault = ReadInteger(value, out)) faults.push_back(Quoted(key) + ": " + *fault);
          } else {
            const std::string want =
                "expected an array of " + std::to_string(out.size()) + " booleans";
            if (!v.is_array()) {
              faults.push_back(Quoted(key) + ": " + want + ", got " + v.type_name());
            } else if (v.size() != out.size()) {
              faults.push_back(Quoted(key) + ": " + want + ", got " + std::to_string(v.size()) +
                               " elements");
            } else {
              for (std::size_t i = 0; i < out.size(); ++i) {
                if (v[i].is_boolean()) {
                  out[i] = v[i].get<bool>();
                } else {
                  faults.push_back(
                      Quoted(key) + "[" + std::to_string(i) + "]: expected true or false, got " +
                      Shown(v[i].dump(-1, ' ', false, Json::error_handler_t::replace)));
                }
              }
            }
          }
        },
        info.field);
  }
  if (!missing.empty()) {
    std::string line = missing.size() == 1 ? "missing key " : "missing keys ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i != 0) line += ", ";
      line += missing[i];
    }
    faults.push_back(line);
  }
  if (!faults.empty()) return std::nullopt;
  return data;
}

}  // namespace

int RunSaveShow(const std::string& file, std::ostream& out, std::ostream& err) {
  // Never blocks on a FIFO, never opens a device.
  engine::file::ReadResult read = engine::file::Read(file);
  switch (read.status) {
    case engine::file::ReadStatus::Ok:
      break;
    case engine::file::ReadStatus::Missing:
      err << "pinpick save show: " << file << ": no such file\n";
      return 2;
    case engine::file::ReadStatus::NotRegular:
      err << "pinpick save show: " << file << " is " << read.reason << ", not a save file\n";
      return 2;
    case engine::file::ReadStatus::TooLarge:
      err << "pinpick save show: " << file << " is not a pinpick save: it is " << read.reason
          << "\n";
      return 2;
    case engine::file::ReadStatus::Unreadable:
      err << "pinpick save show: " << file << ": cannot be read: " << read.reason << "\n";
      return 2;
  }
  std::string why;
  auto data = SaveSystem::Decode(read.bytes, &why);
  if (!data) {
    err << "pinpick save show: " << file << " is not a pinpick save: " << why << "\n";
    return 2;
  }
  Json j = Json::object();
  for (const auto& info : SaveSystem::Members()) {
    std::visit(
        [&]<class T>(T SaveData::*field) {
          const T& value = (*data).*field;
          if constexpr (std::is_same_v<T, SaveSystem::ChestSlots>) {
            j[info.name] = Json(std::vector<bool>(value.begin(), value.end()));
          } else {
            j[info.name] = value;
          }
        },
        info.field);
  }
  out << j.dump(2) << "\n";
  return 0;
}

std::string ShownInError(std::string_view text, std::size_t max_chars) {
  return Shown(text, false, max_chars);
}

int RunSaveWrite(const std::string& file, std::istream& in, std::ostream& err, bool force) {
  const char* const kTool = "pinpick save write: ";
  if (file.empty()) {
    err << kTool << "no file name given; nothing written\n";
    return 2;
  }
  std::string text;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxInput) {
      err << kTool << "the input is larger than " << kMaxInput << " bytes\n";
      return 2;
    }
  }

  // JSON holds no NUL anywhere, and the parser would take one for the end of the input: what
  // follows it would go unread and the input pass for a save.
  if (auto nul = text.find('\0'); nul != std::string::npos) {
    err << kTool << "the input is not JSON: a NUL byte at byte " << nul << "\n";
    err << kTool << "nothing written to " << file << "\n";
    return 2;
  }
  SaveReader reader;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &reader);
  } catch (const std::exception& e) {  // the library's own, should any slip through
    reader.notJson = e.what();
  }
  std::optional<SaveData> data;
  if (parsed) data = FromValues(reader);
  if (!data) {
    if (!parsed && reader.faults.empty())
      err << kTool << "the input is not JSON: " << reader.notJson << "\n";
    for (const auto& fault : reader.faults) err << kTool << fault << "\n";
    err << kTool << "nothing written to " << file << "\n";
    return 2;
  }

  // In a folder another user can write, that user could swap a link in and steer the write
  // (the file's folder, and the folder of the file its link names).
  for (const std::string& at : {file, engine::file::FollowLinks(file)}) {
    const auto end = at.find_last_of('/');
    const std::string folder = end == std::string::npos ? "." : end == 0 ? "/" : at.substr(0, end);
    if (auto fault = engine::WhyOthersCanWrite(folder)) {
      err << kTool << "nothing written to " << file << ": " << *fault
          << ", so another user could steer the write. Make the folder writable by you alone.\n";
      return 2;
    }
  }

  // Only where no file is, or over a save: a text file or a device given by mistake is kept.
  // Refused before the lock is taken, whose file would be left in a folder where nothing was
  // written (beside the player's own files, or in /dev). The status, or 0 to go on.
  auto refused = [&]() -> int {
    engine::file::ReadResult there = engine::file::Read(file);
    switch (there.status) {
      case engine::file::ReadStatus::Missing:
        return 0;
      case engine::file::ReadStatus::NotRegular:
        err << kTool << file << " is " << there.reason << "; nothing written\n";
        return 2;
      case engine::file::ReadStatus::Unreadable:
        if (force) return 0;
        err << kTool << file << " cannot be read (" << there.reason
            << ") to check that it is a save; --force replaces it. Nothing written\n";
        return 2;
      case engine::file::ReadStatus::Ok:
      case engine::file::ReadStatus::TooLarge:
        if (force || (there && SaveSystem::Decode(there.bytes))) return 0;
        err << kTool << file
            << " is a file but not a pinpick save; --force replaces it. Nothing written\n";
        return 2;
    }
    return 0;
  };
  if (int status = refused()) return status;

  // The game on that folder would save over what is written here, or lose its own saves. The
  // folder is the one the write lands in: through a link, that of the file it names.
  const std::string target = engine::file::FollowLinks(file);
  const auto slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  engine::FolderLock lock;
  std::string why;
  switch (lock.Take(folder, &why)) {
    case engine::FolderLock::Status::Held:
      break;
    case engine::FolderLock::Status::InUse:
      err << kTool << "the folder " << folder
          << " is in use by a running pinpick; close it first. Nothing written to " << file << "\n";
      return 2;
    case engine::FolderLock::Status::Failed:
      err << kTool << file << " could not be written: " << why << "\n";
      return 1;
  }
  // Looked at again under the lock: a game that held it may have just written there.
  if (int status = refused()) return status;
  if (!engine::file::WriteAtomic(file, SaveSystem::Encode(*data), &why)) {
    err << kTool << file << " could not be written: " << why << "\n";
    return 1;
  }
  return 0;
}

}  // namespace pinpick
