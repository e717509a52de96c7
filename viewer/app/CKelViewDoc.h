#pragma once
// The viewer's document: it holds no measurements, only the chart's display
// defaults that every pane of the one window shares.

#include "viewer/chart/GraphTypes.h"

class CKelViewDoc {
public:
    // Display switches: [0] off-screen buffer, [1] the "Time" title, [2] the
    // red border, [3] the grid, [4] unused by the views.
    unsigned char Switches[5] = {1, 1, 0, 1, 1};
    GraphColour BackgroundColour = 0xFFFFFF;

    bool DoubleBuffer() const { return Switches[0] != 0; }
    bool DrawTitle() const { return Switches[1] != 0; }
    bool DrawBorder() const { return Switches[2] != 0; }
    bool DrawGrid() const { return Switches[3] != 0; }
};
