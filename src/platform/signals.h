// How the programs meet signals. A write past a file-size limit fails as any write that finds
// no room does (its message, the old file kept) instead of ending the program; and a tool
// stopped by SIGTERM, SIGINT or SIGHUP leaves nothing of what it was writing behind.
#pragma once

#include <csignal>

namespace vesk {

// Every program: SIGXFSZ is ignored, so a write past the file-size limit fails with EFBIG.
void ignore_file_size_signal();

// The tools: SIGTERM, SIGINT and SIGHUP first remove the temporary of every write under way
// and the private temporary folder, then end the program as they would have (the exit status
// names the signal). A signal ignored when the program started (nohup) stays ignored.
void clean_up_on_stop_signals();

// What the clean-up removes, in a fixed table that a signal handler can read (it may neither
// allocate nor lock). The file layer notes each write's temporary from its making until it
// is renamed or removed; the process layer its private temporary folder.

// Making a temporary and noting it are one step for the clean-up: while a MakingTemporary
// lives, the stop signals wait on this thread, and a clean-up begun on another thread waits
// for it to end. Once a clean-up has begun, a thread that begins or ends a making waits for
// the program's end.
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
