#pragma once
// The persistent data folder and the few file operations the game needs.
// Failures come back as values (false / nullopt) and are logged; nothing throws.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Storage {
 public:
  // The folder (no trailing separator). Set once at start-up by the program: the platform's user
  // data folder, or --data-dir. The folder is created if it does not exist.
  static void SetPersistentDataPath(const std::string& path);
  static const std::string& persistentDataPath();
};

namespace file {
bool Exists(const std::string& path);
// Deletes the file if it exists; true when no file is left at the path.
bool Delete(const std::string& path);
// Reads the whole file, at most max_bytes (a larger file is refused).
std::optional<std::vector<std::uint8_t>> ReadAll(const std::string& path,
                                                 std::size_t max_bytes = 1u << 20);
// Creates (or truncates) the file and writes the bytes. The write is atomic: a temporary file in
// the same folder is written, flushed and synced, then renamed over the target, and the folder is
// synced. A crash at any moment leaves either the old or the new content.
bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
// Renames a file within a folder; false on failure.
bool Rename(const std::string& from, const std::string& to);
// Moves a damaged file out of the way so that nothing is written over it: renames it to
// "<path>.corrupt-YYYYmmdd-HHMMSS" (local wall clock), adding "-2", "-3", ... when that name is
// taken, so an earlier one is never replaced. The new path, or nullopt when the rename failed.
// Both outcomes are logged.
std::optional<std::string> MoveAside(const std::string& path);
}  // namespace file

}  // namespace engine
