#include "services/save_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/storage.h"
#include "platform/nrbf.h"

namespace {

std::string& LibraryNameSetting() {
  static std::string name = SaveSystem::kDefaultLibraryName;
  return name;
}

// "YYYYmmdd-HHMMSS" of the local wall clock.
std::string Stamp() {
  using namespace std::chrono;
  std::uint64_t ticks = engine::Clock::NowTicks();
  std::uint64_t seconds = ticks / engine::Clock::kTicksPerSecond;
  // 0001-01-01 is 719162 days before 1970-01-01.
  auto day = sys_days{} + days{static_cast<std::int64_t>(seconds / 86400) - 719162};
  year_month_day ymd{day};
  std::uint64_t s = seconds % 86400;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u-%02u%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(s / 3600), static_cast<unsigned>(s / 60 % 60),
                static_cast<unsigned>(s % 60));
  return buf;
}

void SetError(std::string* error, std::string what) {
  if (error != nullptr) *error = std::move(what);
}

}  // namespace

const std::array<SaveSystem::MemberInfo, 19>& SaveSystem::Members() {
  using D = SaveData;
  static const std::array<MemberInfo, 19> members{{
      {"contractAccept", &D::contractAccept},
      {"wantGooglePlay", &D::wantGooglePlay},
      {"autoWin", &D::autoWin},
      {"version", &D::version},
      {"treeLevel", &D::treeLevel},
      {"rubys", &D::rubys},
      {"jewels", &D::jewels},
      {"difficultyLevel", &D::difficultyLevel},
      {"chestType", &D::chestType},
      {"chestLevel", &D::chestLevel},
      {"treeNextCollect", &D::treeNextCollect},
      {"lockLifeStoryChest", &D::lockLifeStoryChest},
      {"stat_collectedCoins", &D::stat_collectedCoins},
      {"stat_chestsTotal", &D::stat_chestsTotal},
      {"stat_chestsOpened", &D::stat_chestsOpened},
      {"stat_klickedPins", &D::stat_klickedPins},
      {"stat_lostHearts", &D::stat_lostHearts},
      {"stat_shownVideos", &D::stat_shownVideos},
      {"chestBought", &D::chestBought},
  }};
  return members;
}

void SaveSystem::SetLibraryName(std::string name) {
  LibraryNameSetting() = std::move(name);
}

const std::string& SaveSystem::libraryName() {
  return LibraryNameSetting();
}

std::string SaveSystem::SavePath() {
  return engine::Storage::persistentDataPath() + "/save.state";
}

namespace {

// The record's members as the codec's slots, pointing into `data`.
template <class Data, class FieldT>
std::array<FieldT, 19> FieldsOf(Data& data) {
  static const auto names = [] {
    std::array<std::string_view, 19> n;
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = SaveSystem::Members()[i].name;
    return n;
  }();
  std::array<FieldT, 19> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& info = SaveSystem::Members()[i];
    fields[i].name = names[i];
    std::visit(
        [&]<class T>(T SaveSystem::SaveData::*field) {
          if constexpr (std::is_same_v<T, std::array<bool, 10>>) {
            fields[i].value = std::span(data.*field);
          } else {
            fields[i].value = &(data.*field);
          }
        },
        info.field);
  }
  return fields;
}

// The general reader, for what the fixed one refuses: it says why, and it takes the odd valid
// message that the fixed one leaves to it.
std::optional<SaveSystem::SaveData> DecodeRecord(std::span<const std::uint8_t> bytes,
                                                 std::string* error) {
  using SaveData = SaveSystem::SaveData;
  const auto& Members = SaveSystem::Members;
  constexpr const char* kClassName = SaveSystem::kClassName;
  auto record = nrbf::Read(bytes, error);
  if (!record) return std::nullopt;
  if (record->className != kClassName) {
    SetError(error, "the root object is a " + record->className + ", not a " + kClassName);
    return std::nullopt;
  }
  if (record->members.size() != Members().size()) {
    SetError(error, "the record has " + std::to_string(record->members.size()) + " members, not " +
                        std::to_string(Members().size()));
    return std::nullopt;
  }
  SaveData data;
  for (std::size_t i = 0; i < Members().size(); ++i) {
    const auto& info = Members()[i];
    const auto& member = record->members[i];
    bool ok =
        member.name == info.name && std::visit(
                                        [&]<class T>(T SaveData::*field) {
                                          T& out = data.*field;
                                          if constexpr (std::is_same_v<T, std::array<bool, 10>>) {
                                            auto* v = std::get_if<std::vector<bool>>(&member.value);
                                            if (v == nullptr || v->size() != out.size())
                                              return false;
                                            std::copy(v->begin(), v->end(), out.begin());
                                          } else {
                                            auto* v = std::get_if<T>(&member.value);
                                            if (v == nullptr) return false;
                                            out = *v;
                                          }
                                          return true;
                                        },
                                        info.field);
    if (!ok) {
      SetError(error, "member " + std::to_string(i + 1) + " is " + member.name +
                          " of another type or length; expected " + info.name);
      return std::nullopt;
    }
  }
  return data;
}

const nrbf::FixedLayout& Layout() {
  static const nrbf::FixedLayout layout(
      SaveSystem::kClassName,
      FieldsOf<const SaveSystem::SaveData, nrbf::ConstField>(SaveSystem::SaveData{}));
  return layout;
}

}  // namespace

void SaveSystem::Encode(const SaveData& data, std::vector<std::uint8_t>& out) {
  // Never false: the layout is made from these very members.
  nrbf::WriteFixed(libraryName(), Layout(), FieldsOf<const SaveData, nrbf::ConstField>(data), out);
}

std::vector<std::uint8_t> SaveSystem::Encode(const SaveData& data) {
  std::vector<std::uint8_t> bytes;
  Encode(data, bytes);
  return bytes;
}

std::optional<SaveSystem::SaveData> SaveSystem::Decode(std::span<const std::uint8_t> bytes,
                                                       std::string* error) {
  SaveData data;
  if (nrbf::ReadFixed(bytes, Layout(), FieldsOf<SaveData, nrbf::Field>(data))) return data;
  return DecodeRecord(bytes, error);
}

namespace {
// A file that could not be decoded nor moved aside: saving over it would destroy it, so saves
// to that path stop until it is gone.
std::string g_kept_in_place;
}  // namespace

bool SaveSystem::Save(const SaveData& data) {
  if (engine::Storage::persistentDataPath().empty()) {
    engine::Log::Write("SaveSystem: no persistent data folder; the game is not saved");
    return false;
  }
  if (!g_kept_in_place.empty() && g_kept_in_place == SavePath() && engine::file::Exists(g_kept_in_place)) {
    engine::Log::Write("SaveSystem: " + g_kept_in_place + " could not be moved aside; the game is not saved over it");
    return false;
  }
  return engine::file::WriteAtomic(SavePath(), Encode(data));
}

std::optional<SaveSystem::SaveData> SaveSystem::LoadGame() {
  const std::string path = SavePath();
  engine::Log::Write(path);
  g_kept_in_place.clear();
  if (engine::Storage::persistentDataPath().empty() || !engine::file::Exists(path)) {
    return std::nullopt;
  }
  std::string why = "the file cannot be read";
  if (auto bytes = engine::file::ReadAll(path)) {
    if (auto data = Decode(*bytes, &why)) return data;
  }
  engine::Log::Write("SaveSystem: " + path + " is not a save: " + why);
  if (!MoveAside(path)) g_kept_in_place = path;
  return std::nullopt;
}

void SaveSystem::DeleteSavestate() {
  if (engine::Storage::persistentDataPath().empty()) return;
  engine::file::Delete(SavePath());
}

std::optional<std::string> SaveSystem::MoveAside(const std::string& path) {
  const std::string base = path + ".corrupt-" + Stamp();
  std::string target = base;
  for (int n = 2; engine::file::Exists(target); ++n) target = base + "-" + std::to_string(n);
  if (!engine::file::Rename(path, target)) {
    engine::Log::Write("SaveSystem: could not move " + path + " aside; it stays where it is");
    return std::nullopt;
  }
  engine::Log::Write("SaveSystem: moved " + path + " aside to " + target);
  return target;
}
