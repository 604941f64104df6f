/*
 * Passes the arguments after the program name to RunCheckTool and returns its status.
 */
#include "CheckTool.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunCheckTool({argv + 1, argv + argc}, std::cout, std::cerr);
}
