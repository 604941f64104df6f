/*
 * Passes the arguments after the program name to RunSimTool and returns its status.
 */
#include "SimTool.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunSimTool({argv + 1, argv + argc}, std::cout, std::cerr);
}
