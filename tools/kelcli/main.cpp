// kelcli: a headless host of the sensor link for terminals, small computers and
// scripted checks. `plot` is handed over before any Qt application object
// exists, because it makes its own (a GUI one, for drawing).
#include "tools/kelcli/CliHost.h"
#include "tools/kelcli/CliOptions.h"
#include "tools/kelcli/PlotCommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    kelcli::reserveStandardStreams();
    if (argc >= 2 && std::strcmp(argv[1], "plot") == 0)
        return runPlotCommand(argc - 2, argv + 2);

    QList<QByteArray> words;
    for (int i = 1; i < argc; ++i)
        words.append(QByteArray(argv[i]));
    const kelcli::ParseResult parsed = kelcli::parseArguments(words);
    if (!parsed.ok()) {
        // One line and where to read more: the whole usage would bury the reason.
        std::fprintf(stderr, "kelcli: %s\nTry 'kelcli --help' for more information.\n",
                     parsed.error.toLocal8Bit().constData());
        return kelcli::kExitUsage;
    }
    if (parsed.options.command == kelcli::Command::Help) {
        std::fputs(kelcli::helpText(parsed.options.helpTopic).constData(), stdout);
        return kelcli::kExitOk;
    }
    if (parsed.options.command == kelcli::Command::Version) {
        std::fputs(kelcli::versionText().constData(), stdout);
        return kelcli::kExitOk;
    }

    QCoreApplication app(argc, argv);
    kelcli::CliHost host(parsed.options);
    return host.run();
}
