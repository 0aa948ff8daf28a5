#include "services/save_system.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/notice.h"
#include "platform/engine/storage.h"
#include "platform/engine/utf8.h"
#include "platform/nrbf.h"

namespace {

std::string& LibraryNameSetting() {
  static std::string name = SaveSystem::kDefaultLibraryName;
  return name;
}

void SetError(std::string* error, std::string what) {
  if (error != nullptr) *error = std::move(what);
}

// A name read from the file, as a message quotes it: the message reaches a terminal (save show)
// and the log, and a crafted file's names may hold what a terminal acts on. As save write quotes.
std::string Quoted(std::string_view name) {
  constexpr std::size_t kMaxQuoted = 40;
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "'" + std::string.
  std::string quoted(1, '\'');
  quoted.append(engine::utf8::Shown(name, kMaxQuoted)).append(1, '\'');
  return quoted;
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
          if constexpr (std::is_same_v<T, SaveSystem::ChestSlots>) {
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
    SetError(error, "the root object is a " + Quoted(record->className) + ", not a " + kClassName);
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
                                          if constexpr (std::is_same_v<T, SaveSystem::ChestSlots>) {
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
      SetError(error, "member " + std::to_string(i + 1) + " is " + Quoted(member.name) +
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
// The save path whose saving stopped for the rest of the run, when one did: a file there that
// must not be saved over (unreadable, not a regular file, corrupt and stuck in place), or a data
// folder that another process has taken over.
std::string g_stopped_path;

void StopSaving(const std::string& path, const std::string& notice) {
  g_stopped_path = path;
  engine::Notices::Raise(notice);
}

// The last record that did not reach its file, and that file's path. Going back to the menu
// loads the game scene again: it must go on with what this run won, not with an older file (or
// a new game, for a save out of reach).
std::optional<SaveSystem::SaveData> g_unsaved;
std::string g_unsaved_path;

bool Unsaved(const std::string& path, const SaveSystem::SaveData& data) {
  g_unsaved = data;
  g_unsaved_path = path;
  return false;
}
}  // namespace

namespace {
bool g_held = false;
}  // namespace

void SaveSystem::HoldSaves(bool held) {
  g_held = held;
}

bool SaveSystem::savesHeld() {
  return g_held;
}

bool SaveSystem::Save(const SaveData& data) {
  if (g_held) {
    engine::Log::Write("SaveSystem: saves are held while a run is replayed; nothing is saved");
    return false;
  }
  const std::string path = SavePath();
  if (engine::Storage::persistentDataPath().empty()) {
    engine::Log::Write("SaveSystem: no persistent data folder; the game is not saved");
    return false;
  }
  if (g_stopped_path == path) {
    engine::Log::Write("SaveSystem: saving to " + path + " is stopped for this run");
    return Unsaved(path, data);
  }
  // The folder may have been deleted and made again, and another copy of the game may write
  // there now: saving our older record over its would lose its progress.
  if (engine::Storage::DataFolderLockLost()) {
    const std::string& folder = engine::Storage::persistentDataPath();
    StopSaving(path,
               engine::file::Exists(folder)
                   ? "The data folder " + folder +
                         " was replaced or is used by another copy of pinpick. This game "
                         "is no longer saved."
                   : "The data folder " + folder + " was deleted. This game is no longer saved.");
    return Unsaved(path, data);
  }
  std::string why;
  if (!engine::file::WriteAtomic(path, Encode(data), &why)) {
    engine::Notices::Raise("Your progress could not be saved to " + path + ": " + why + ".");
    return Unsaved(path, data);
  }
  if (g_unsaved_path == path) g_unsaved.reset();
  return true;
}

std::optional<SaveSystem::SaveData> SaveSystem::LoadGame() {
  if (g_held) return std::nullopt;
  const std::string path = SavePath();
  engine::Log::Write(path);  // the path alone, as it stands: log readers match this line
  if (g_unsaved && g_unsaved_path == path && !engine::Storage::persistentDataPath().empty()) {
    engine::Log::Write("SaveSystem: " + path + " is behind this run; its last record is used");
    return g_unsaved;
  }
  if (engine::Storage::persistentDataPath().empty()) return std::nullopt;
  engine::file::ReadResult read = engine::file::Read(path);
  std::string why;
  switch (read.status) {
    case engine::file::ReadStatus::Missing:
      return std::nullopt;
    case engine::file::ReadStatus::NotRegular:
      // Something the player (or a tool) put there on purpose, perhaps: never opened, kept.
      engine::Log::Write("SaveSystem: " + path + " is " + read.reason + ", not a file");
      StopSaving(path, "Your save " + path + " is " + read.reason +
                           ", not a file. It is left as it is, and this game will not be saved.");
      return std::nullopt;
    case engine::file::ReadStatus::Unreadable:
      // Not a sign of damage: the save may be fine and only out of reach (a permission, a
      // read error). Keep it, and keep the new game from replacing it.
      engine::Log::Write("SaveSystem: " + path + " cannot be read: " + read.reason);
      StopSaving(path, "Your save " + path + " cannot be read (" + read.reason +
                           "). It is left as it is, and this game will not be saved.");
      return std::nullopt;
    case engine::file::ReadStatus::TooLarge:
      why = "the file is " + read.reason;
      break;
    case engine::file::ReadStatus::Ok:
      if (auto data = Decode(read.bytes, &why)) return data;
      break;
  }
  engine::Log::Write("SaveSystem: " + path + " is not a save: " + why);
  // A link keeps pointing where it did; the damaged file it names is what goes aside.
  if (auto moved = MoveAside(engine::file::FollowLinks(path))) {
    engine::Notices::Raise("Your save was damaged; it is kept as " + *moved +
                           ". A new game starts.");
  } else {
    StopSaving(path, "Your save " + path +
                         " is damaged and could not be moved aside. It is left as it is, and "
                         "this game will not be saved.");
  }
  return std::nullopt;
}

void SaveSystem::StopSavingForThisRun(const std::string& notice) {
  StopSaving(SavePath(), notice);
}

void SaveSystem::DeleteSavestate() {
  if (engine::Storage::persistentDataPath().empty()) return;
  engine::file::Delete(SavePath());
}

std::optional<std::string> SaveSystem::MoveAside(const std::string& path) {
  return engine::file::MoveAside(path);
}
