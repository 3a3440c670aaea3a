#include <cstdio>

#include "core/version.h"

int main(int argc, char** argv) {
    std::printf("Kivo %s\n", kivo::kVersion);
    return 0;
}
