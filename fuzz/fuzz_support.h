// Shared by the fuzz targets and their seed writers: the leak checker's suppressions and a
// private work folder.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Fontconfig keeps some of what it allocates when start-up first loads its configuration,
// whatever FcFini frees at exit; a leak check during an input would count that as the
// input's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace vesk::fuzz {

// A fresh folder in memory (/dev/shm) or else under the temporary folder, removed at exit
// (a run that ends by a signal leaves it). Empty when none can be made.
inline std::string make_work_folder(const char* stem) {
    static std::vector<std::string> made;
    const char* tmp = std::getenv("TMPDIR");
    for (std::string base :
         {std::string("/dev/shm"), std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp")}) {
        std::string pattern = base + "/" + stem + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) continue;
        if (made.empty()) {
            std::atexit([] {
                for (const std::string& folder : made) {
                    std::error_code ignored;
                    std::filesystem::remove_all(folder, ignored);
                }
            });
        }
        made.push_back(pattern);
        return pattern;
    }
    return {};
}

}  // namespace vesk::fuzz
