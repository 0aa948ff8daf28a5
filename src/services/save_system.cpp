#include "services/save_system.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/storage.h"
#include "platform/nrbf.h"

namespace {

std::string& LibraryNameSetting() {
  static std::string name = SaveSystem::kDefaultLibraryName;
  return name;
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

std::vector<std::uint8_t> SaveSystem::Encode(const SaveData& data) {
  nrbf::ClassRecord record{libraryName(), kClassName, {}};
  record.members.reserve(Members().size());
  for (const auto& info : Members()) {
    std::visit(
        [&]<class T>(T SaveData::*field) {
          const T& value = data.*field;
          if constexpr (std::is_same_v<T, std::array<bool, 10>>) {
            record.members.push_back({info.name, std::vector<bool>(value.begin(), value.end())});
          } else {
            record.members.push_back({info.name, value});
          }
        },
        info.field);
  }
  return nrbf::Write(record);
}

std::optional<SaveSystem::SaveData> SaveSystem::Decode(std::span<const std::uint8_t> bytes,
                                                       std::string* error) {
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
  return engine::file::MoveAside(path);
}
