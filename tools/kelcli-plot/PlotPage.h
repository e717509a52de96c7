#pragma once
// The page kelcli-plot draws: a heading band (the log's start and a legend of
// the curves, each with its name, unit and range) above the strip chart,
// which is drawn below it as the viewer draws it.
#include "viewer/chart/GraphTypes.h"

#include <QString>

class CRealTimeGraph;
class QPainter;

struct PlotHeading {
    QString title;  // e.g. "Log started 2024-03-01 10:00:00"
};

// Height of the heading band on a page of this height.
int headingHeight(int pageHeight);

// Draws heading and chart into `page` of the painter's device. `printing` is
// set for a printer (PDF), where the chart scales its lines to the page.
void paintPlotPage(CRealTimeGraph& g, const PlotHeading& heading, QPainter& painter, const GraphRect& page,
                   bool printing);
