#include <string>

#include "app/kivo_main.h"

int main(int argc, char** argv) {
    // The switches are found anywhere in the command line, as one text.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return kivo::kivoMain(commandLine);
}
