#pragma once
// `kelcli plot LOG --out FILE [...]`: turns a measurement log into a picture
// of the strip chart. Runs its own QGuiApplication; argv holds the words after
// "plot". Returns the process exit code.
int runPlotCommand(int argc, char** argv);
