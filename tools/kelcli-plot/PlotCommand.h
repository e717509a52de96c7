#pragma once
// `kelcli-plot LOG --out FILE [...]`: turns a measurement log into a picture
// of the strip chart. Makes its own QApplication when there is none; argv
// holds the words after the program's name. Returns the process exit code.
int runPlotCommand(int argc, char** argv);
