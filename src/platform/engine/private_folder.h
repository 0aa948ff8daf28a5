#pragma once
// Whether a folder is the player's to write alone. The game follows links in its data folder
// (a save that is a link writes the file it names), so in a folder that another user can write,
// or one that belongs to another user, that user could plant a link and steer what the game
// writes, and where: as root, anywhere. Such a folder is refused, as ssh refuses one for its keys.

#include <optional>
#include <string>

namespace engine {

// Why another user could change what is in the folder, in words that name the folder at fault
// and its owner or mode; nullopt when no one but the player (and root) can. The folder, with its
// links followed, and every folder above it must belong to the player or to root, and none may
// be writable by others: by every user, or by a group with a member other than the player. A
// folder above may be, when it is sticky (as /tmp is): there nobody renames what is not theirs.
// A folder that does not exist gives nullopt: there is nothing in it to steer, and whatever was
// to be written there fails on its own.
std::optional<std::string> WhyOthersCanWrite(const std::string& folder);

// Why the entry at `path` (a link itself, not the file it names) may not say where a write goes:
// another user put it in a folder that others can write, and could aim it anywhere, or read what
// goes into it. nullopt when it is the player's, or the folder's owner's, or when nobody but the
// player may write the folder. The kernel's rules for links and files in /tmp (protected_symlinks,
// protected_regular), which a link followed by hand escapes.
std::optional<std::string> PlantedByAnother(const std::string& path);

// What the player is told of a data folder refused for that fault: what is wrong, and what to do.
std::string DataFolderRefusal(const std::string& folder, const std::string& fault);

}  // namespace engine
