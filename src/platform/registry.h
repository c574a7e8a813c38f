// Per-user settings store standing in for the registry of the current user: one INI file,
// $XDG_CONFIG_HOME/vesk/registry.ini (~/.config when the variable is unset or empty). A key
// path plus a section name one INI section ("[Software\Orvane\VESK]"); values are texts,
// integers stored as decimal text. Names match ignoring ASCII case, as registry names do.
// Texts stay Shift-JIS bytes in the file. Every write rewrites the file atomically.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct RegistryValue {
    std::string section;  // the full section name, key path and section
    std::string name;
    std::string value;
};

struct RegistryState {
    std::string file_override;  // OS path used instead of the per-user file when set
    // Values whose write failed: they stand over the file's until a write succeeds.
    std::vector<RegistryValue> unwritten;
    int32_t write_failure_reported = 0;
};
extern RegistryState registry_state;

// The INI file in use, as an OS (UTF-8) path.
std::string registry_file_path();
// Tests point the store at their own file; an empty path returns to the per-user file.
// Values kept from failed writes are forgotten.
void set_registry_file(std::string os_path);

// Removes what writes of the file cut short left beside it.
void remove_registry_temporaries();

// An open key, e.g. "Software\Orvane". Opening creates nothing: a key appears in the file
// with its first written value.
struct RegistryKey {
    std::string key_path;
};
RegistryKey open_registry_key(std::string_view key_path);

// Missing values read as the fallback; an integer text that does not parse too.
std::string read_registry_string(const RegistryKey& key, std::string_view section,
                                 std::string_view name, std::string_view fallback);
int32_t read_registry_int(const RegistryKey& key, std::string_view section, std::string_view name,
                          int32_t fallback);
// A value that cannot be written (read-only folder, full disk) is reported once on stderr
// and still reads back for the rest of the run; the next write that succeeds stores it.
void write_registry_string(const RegistryKey& key, std::string_view section, std::string_view name,
                           std::string_view value);
void write_registry_int(const RegistryKey& key, std::string_view section, std::string_view name,
                        int32_t value);

}  // namespace vesk
