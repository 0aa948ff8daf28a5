#include "app/save_command.h"

#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <type_traits>
#include <vector>

#include "platform/engine/storage.h"
#include "services/save_system.h"

namespace pinpick {
namespace {

using Json = nlohmann::ordered_json;
using SaveData = SaveSystem::SaveData;

// More than any save could need; keeps a runaway pipe from filling memory.
constexpr std::size_t kMaxInput = 1u << 20;

std::string Quoted(const std::string& key) {
  return "\"" + key + "\"";
}

// An integer member from JSON: the message when it is not one or does not fit T.
template <class T>
std::optional<std::string> ReadInteger(const Json& v, T& out) {
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  std::string range = "(";
  range += std::to_string(lo);
  range += " to ";
  range += std::to_string(hi);
  range += ")";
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
    double d = v.get<double>();
    // Integers too large for 64 bits come out of the parser as floating point.
    if (std::isfinite(d) && std::floor(d) == d) return v.dump() + " is out of range " + range;
    return "expected a whole number, got " + v.dump();
  }
  return std::string("expected a whole number ") + range + ", got " + v.type_name();
}

// Every fault of the input, or the record when there is none.
std::optional<SaveData> FromJson(const Json& j, std::vector<std::string>& faults) {
  if (!j.is_object()) {
    faults.push_back(std::string("expected a JSON object, got ") + j.type_name());
    return std::nullopt;
  }
  std::set<std::string> known;
  for (const auto& info : SaveSystem::Members()) known.insert(info.name);
  for (const auto& [key, value] : j.items()) {
    if (known.count(key) == 0) faults.push_back("unknown key " + Quoted(key));
  }

  SaveData data;
  std::vector<std::string> missing;
  for (const auto& info : SaveSystem::Members()) {
    const std::string key = info.name;
    auto it = j.find(key);
    if (it == j.end()) {
      missing.push_back(Quoted(key));
      continue;
    }
    const Json& v = *it;
    std::visit(
        [&]<class T>(T SaveData::*field) {
          T& out = data.*field;
          if constexpr (std::is_same_v<T, bool>) {
            if (v.is_boolean()) {
              out = v.get<bool>();
            } else {
              faults.push_back(Quoted(key) + ": expected true or false, got " + v.dump());
            }
          } else if constexpr (std::is_integral_v<T>) {
            if (auto fault = ReadInteger(v, out)) faults.push_back(Quoted(key) + ": " + *fault);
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
                  faults.push_back(Quoted(key) + "[" + std::to_string(i) +
                                   "]: expected true or false, got " + v[i].dump());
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
  if (!engine::file::Exists(file)) {
    err << "pinpick save show: " << file << ": no such file\n";
    return 2;
  }
  auto bytes = engine::file::ReadAll(file);
  if (!bytes) {
    err << "pinpick save show: " << file << ": cannot be read\n";
    return 2;
  }
  std::string why;
  auto data = SaveSystem::Decode(*bytes, &why);
  if (!data) {
    err << "pinpick save show: " << file << " is not a pinpick save: " << why << "\n";
    return 2;
  }
  Json j = Json::object();
  for (const auto& info : SaveSystem::Members()) {
    std::visit(
        [&]<class T>(T SaveData::*field) {
          const T& value = (*data).*field;
          if constexpr (std::is_same_v<T, std::array<bool, 10>>) {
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

int RunSaveWrite(const std::string& file, std::istream& in, std::ostream& err) {
  std::string text;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxInput) {
      err << "pinpick save write: the input is larger than " << kMaxInput << " bytes\n";
      return 2;
    }
  }

  // The parser keeps the last of two equal keys; a repair should not lose one silently.
  std::vector<std::string> faults;
  std::set<std::string> seen;
  auto on_event = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key) {
      auto key = parsed.get<std::string>();
      if (!seen.insert(key).second) faults.push_back("key " + Quoted(key) + " given twice");
    }
    return true;
  };
  Json j;
  try {
    j = Json::parse(text, on_event);
  } catch (const Json::parse_error& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    if (auto close = what.find("] "); what.starts_with("[json.") && close != std::string::npos) {
      what.erase(0, close + 2);
    }
    err << "pinpick save write: the input is not JSON: " << what << "\n";
    return 2;
  }

  auto data = FromJson(j, faults);
  if (!data || !faults.empty()) {
    for (const auto& fault : faults) err << "pinpick save write: " << fault << "\n";
    err << "pinpick save write: nothing written to " << file << "\n";
    return 2;
  }
  if (!engine::file::WriteAtomic(file, SaveSystem::Encode(*data))) {
    err << "pinpick save write: " << file << " could not be written\n";
    return 1;
  }
  return 0;
}

}  // namespace pinpick
