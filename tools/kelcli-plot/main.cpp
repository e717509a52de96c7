// kelcli-plot: the strip chart of a measurement log as a PNG or PDF, also run
// as `kelcli plot`. A program of its own: it needs the GUI libraries, which
// the logger kelcli does without.
#include "tools/kelcli-plot/PlotCommand.h"

int main(int argc, char** argv)
{
    return runPlotCommand(argc - 1, argv + 1);
}
