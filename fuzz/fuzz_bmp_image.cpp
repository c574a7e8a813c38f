// Any bytes as the panic picture PANIC.BMP, loaded as the message window loads it: a graph
// or nothing, and never a block larger than the bounds of a picture.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data_support.h"
#include "platform/bmp_image.h"
#include "platform/graphs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        const std::string work = vesk::fuzz::make_work_folder("fuzz-bmp");
        return !work.empty() && chdir(work.c_str()) == 0;
    }();
    if (!ready) __builtin_trap();
    vesk::fuzz::write_bytes("PANIC.BMP", data, size);
    const int graph = vesk::dxlib_load_graph("PANIC.BMP");
    if (graph != -1) vesk::dxlib_delete_graph(graph);
    return 0;
}
