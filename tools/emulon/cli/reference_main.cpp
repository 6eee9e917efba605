// emulon_reference man|bash VERSION FILE: writes the tool's man page or its
// bash completion, from the tool's own command line, at build time.
#include <cstring>
#include <fstream>
#include <iostream>

#include "shell_reference.h"

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "bash") != 0)) {
        std::cerr << "usage: emulon_reference man|bash VERSION FILE\n";
        return 2;
    }
    const emulon::cli::ToolReference reference = emulon::cli::toolReference();
    std::ofstream file(argv[3], std::ios::binary);
    file << (std::strcmp(argv[1], "man") == 0 ? emulon::cli::manPage(reference, argv[2])
                                              : emulon::cli::bashCompletion(reference));
    file.close();
    if (!file) {
        std::cerr << "emulon_reference: cannot write " << argv[3] << '\n';
        return 1;
    }
    return 0;
}
