// How the programs meet signals. A write past a file-size limit fails as any write that finds
// no room does (its message, the old file kept) instead of ending the program; and a tool
// stopped by SIGTERM, SIGINT or SIGHUP leaves nothing of what it was writing behind.
#pragma once

namespace vesk {

// Every program: SIGXFSZ is ignored, so a write past the file-size limit fails with EFBIG.
void ignore_file_size_signal();

// The tools: SIGTERM, SIGINT and SIGHUP first remove the temporary of every write under way
// and the private temporary folder, then end the program as they would have (the exit status
// names the signal). A signal ignored when the program started (nohup) stays ignored. What
// the clean-up removes, the file and process layers note (signals_internal.h).
void clean_up_on_stop_signals();

}  // namespace vesk
