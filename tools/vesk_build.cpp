#include "tools/build_tool.h"

int main(int argc, char** argv) {
    return vesk::run_build_tool(argc, argv);
}
