// Within the platform layer: the locks that tell a running program's temporaries (a write's
// temporary file, the lock file of a private temporary folder) from those a killed one left.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// Locks a file just made. False when another program's clean-up locked it first: that one
// removes it, or has; make another. A file system without locks leaves it unlocked, and true:
// the clean-ups then leave it alone. Allocates nothing (a MakingTemporary may hold it).
bool lock_new_file(int fd);

// Runs `remove` when `lock_path` is a regular file that no running program holds locked,
// holding its lock meanwhile so that no program takes it up in between.
void remove_unless_held(const std::string& lock_path, const std::function<void()>& remove);

// Six letters or digits, as mkstemp and mkdtemp fill in a name.
constexpr size_t kRandomPart = 6;
bool is_random_part(std::string_view text);

}  // namespace vesk
