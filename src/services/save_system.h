#pragma once
// The player's progress: one SaveData record in "save.state" in the persistent data folder,
// stored as the MS-NRBF message a .NET BinaryFormatter writes for it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

class GameManager;

class SaveSystem {
 public:
  // The ownership array of the file: chest types 0 to 5, and four slots never owned.
  static constexpr std::size_t kChestSlots = 10;
  using ChestSlots = std::array<bool, kChestSlots>;

  // The stored record. The fields are the members of the file's class record, in its order.
  class SaveData {
   public:
    bool contractAccept = false;
    bool wantGooglePlay = false;
    bool autoWin = false;
    std::int32_t version = 0;
    std::int32_t treeLevel = 0;
    std::int32_t rubys = 0;
    std::int32_t jewels = 0;
    std::int32_t difficultyLevel = 0;
    std::int32_t chestType = 0;
    std::int32_t chestLevel = 0;
    std::uint64_t treeNextCollect = 0;  // 100 ns ticks since 0001-01-01, local time; 0 = not set
    std::int32_t lockLifeStoryChest = 0;
    std::int32_t stat_collectedCoins = 0;
    std::int32_t stat_chestsTotal = 0;
    std::int32_t stat_chestsOpened = 0;
    std::int32_t stat_klickedPins = 0;
    std::int32_t stat_lostHearts = 0;
    std::int32_t stat_shownVideos = 0;
    ChestSlots chestBought{};

    SaveData() = default;
    // The controller's persistent fields; the ownership array as 10, types 6 to 9 never owned.
    explicit SaveData(const GameManager& manager);

    bool operator==(const SaveData&) const = default;
  };

  static constexpr const char* kClassName = "SaveSystem+SaveData";
  static constexpr const char* kDefaultLibraryName =
      "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

  // The members in file order, for the code that walks them (the codec, the save tool).
  using Field = std::variant<bool SaveData::*, std::int32_t SaveData::*, std::uint64_t SaveData::*,
                             ChestSlots SaveData::*>;
  struct MemberInfo {
    const char* name;
    Field field;
  };
  static const std::array<MemberInfo, 19>& Members();

  // Builds a record from the controller and writes it.
  static bool SaveGame(const GameManager* manager);

  // Writes the record to SavePath() atomically; false (a log line, and a notice for the player)
  // when it could not. Saving stops for the rest of the run when the data folder's lock is no
  // longer ours, or when LoadGame found a file that must not be saved over.
  static bool Save(const SaveData& data);
  // The stored record, or nullopt when there is none. A file that cannot be decoded is moved
  // aside (see MoveAside; through a link, the file it names) so that the next save does not
  // overwrite it. A file that cannot be read (a permission, a read error) or is no regular file
  // is left where it is, and saving to it stops for the run. The player is told in either case.
  static std::optional<SaveData> LoadGame();
  // Saving stops for the rest of the run, and the player is told why (the notice): for a data
  // folder whose lock cannot be taken, where another copy of the game may be writing.
  static void StopSavingForThisRun(const std::string& notice);
  // Deletes the file if there is one.
  static void DeleteSavestate();

  // While held (a run replayed or watched again in a scene of its own), the save is neither read
  // nor written: that scene starts as a new game, and its save points change nothing on disk.
  static void HoldSaves(bool held);
  static bool savesHeld();

  // The persistent data folder followed by "/save.state".
  static std::string SavePath();

  // The file's bytes for a record, and back. Decode takes exactly what Encode writes, with any
  // library name: the class "SaveSystem+SaveData" with its 19 members, names, types and order
  // as above, and an ownership array of exactly 10. Anything else is nullopt, with the reason in
  // error when given.
  static std::vector<std::uint8_t> Encode(const SaveData& data);
  // The same bytes over `out`, whose capacity is kept: a save written again into the same buffer
  // allocates nothing, and neither does a Decode that succeeds.
  static void Encode(const SaveData& data, std::vector<std::uint8_t>& out);
  static std::optional<SaveData> Decode(std::span<const std::uint8_t> bytes,
                                        std::string* error = nullptr);

  // The library (assembly) name written in the file's library record.
  static void SetLibraryName(std::string name);
  static const std::string& libraryName();

  // Renames the file at path to "<path>.corrupt-YYYYmmdd-HHMMSS" (local time), adding "-2",
  // "-3", ... when that name is taken, so an earlier one is never replaced. The new path, or
  // nullopt when the rename failed. Both outcomes are logged.
  static std::optional<std::string> MoveAside(const std::string& path);
};
