#include "tools/kelcli/PlotCommand.h"

#include <cstdio>

int runPlotCommand(int, char**)
{
    std::fputs("kelcli: plot is not available in this build\n", stderr);
    return 2;
}
