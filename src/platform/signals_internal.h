// Within the platform layer: how the file and process layers tell the stop signals' clean-up
// (signals.h) what to remove.
#pragma once

#include <csignal>

namespace vesk {

// What the clean-up removes, in a fixed table that a signal handler can read (it may neither
// allocate nor lock). The file layer notes each write's temporary from its making until it
// is renamed or removed; the process layer its private temporary folder.

// Making a temporary and noting it are one step for the clean-up: while a MakingTemporary
// lives, the stop signals wait on this thread, and a clean-up begun on another thread waits
// for it to end (a second at most). Nothing in its scope may allocate or lock: the thread
// the signal interrupted may hold that lock. Once a clean-up has begun, a thread that begins or
// ends a making waits for the program's end.
class MakingTemporary {
  public:
    MakingTemporary();
    ~MakingTemporary();
    MakingTemporary(const MakingTemporary&) = delete;
    MakingTemporary& operator=(const MakingTemporary&) = delete;

  private:
    sigset_t before_;
};

// Notes a temporary file (an operating-system path); the number to forget it by, -1 when it
// cannot be noted (a full table: then it is not removed).
int note_live_temporary(const char* os_path);
void forget_live_temporary(int noted);
// The private temporary folder, which holds files only.
void note_temp_folder(const char* os_path);
void forget_temp_folder();

}  // namespace vesk
