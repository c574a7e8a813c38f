// The process's place in the system: one running instance, a private temporary folder, and
// where the executable lives.
#pragma once

#include <string>

namespace vesk {

struct ProcessState {
    int lock_fd = -1;          // held lock file of the single-instance check
    std::string temp_os_path;  // the private temporary folder, empty when none was made
    int temp_lock_fd = -1;     // holds the folder's lock while the program runs
    // Why no temporary folder could be made, for the start-up to say; empty once one is.
    std::string temp_folder_failure;
    // Replays and tests lock here (an OS path) instead, so that they run side by side.
    std::string lock_path_override;
};
extern ProcessState process_state;

// The lock file of the single-instance check: $XDG_RUNTIME_DIR/vesk.lock, or the per-user
// configuration folder's when that variable is unset or empty; the override when set.
std::string instance_lock_path();
// Takes the lock (an flock held until release or exit). True when no other instance holds
// it; false at once when one does. A lock file that cannot be opened (it is a symbolic link,
// the folder is not writable) does not stop the game: true.
bool acquire_single_instance();
void release_single_instance();

// Makes the private temporary folder (mode 0700) under $TMPDIR, or under /tmp when $TMPDIR
// is unset or cannot be used (missing, no folder, not writable, relative), once; returns it
// as engine text ending in '/', empty when it cannot be made (temp_folder_failure says why).
// It is removed with its contents by remove_temp_folder, at exit, and by a tool's clean-up
// on a stop signal. The program holds it locked (flock) while it runs.
std::string make_temp_folder();
void remove_temp_folder();
// Removes the private temporary folders that programs which ended without removing theirs
// (killed) left beside this program's own: vesk-XXXXXX folders of this user that no running
// program holds locked.
void remove_abandoned_temp_folders();

// Folder (ending in '/') and file name of the running executable, engine text.
std::string executable_folder();
std::string executable_file_name();

}  // namespace vesk
