/*
 * Passes the arguments after the program name, plus the standard streams, to RunSim and returns
 * its exit code.
 */
#include <iostream>

#include "tools/sim/sim.h"

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return RunSim(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
