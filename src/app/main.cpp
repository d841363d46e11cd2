#include "app/program_start.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window, file or setting is touched, so an installer or a studio's
    // administrator can ask which station is installed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("selvana %s\n", SELVANA_VERSION);
        return 0;
    }
    selvana::app::programStart(argc, argv);
}
