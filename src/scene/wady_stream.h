// Streamed WADY music.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Starts streaming the WADY piece at `offset` of the archive file: 0 started, 1 failed.
int open_wady_stream(std::string_view archive_path, uint32_t offset);

}  // namespace vesk
