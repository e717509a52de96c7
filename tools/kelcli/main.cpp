// kelcli: a headless host of the sensor link for terminals, small computers and
// scripted checks. `plot` is the program kelcli-plot, which kelcli becomes
// before anything else happens, so kelcli itself needs no GUI library.
#include "cli/Arguments.h"
#include "tools/kelcli/CliHost.h"
#include "tools/kelcli/Console.h"
#include "tools/kelcli/CliOptions.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Runs `kelcli-plot ARGS...` in this process's place: the one beside this
// program first (an installed or built pair belongs together), else the one
// on PATH. Returns only when neither could be started.
int runPlotProgram(char** args)
{
    static char name[] = "kelcli-plot";
    args[0] = name;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, size_t(n));
        beside = beside.substr(0, beside.rfind('/') + 1) + name;
        ::execv(beside.c_str(), args);
    }
    ::execvp(name, args);
    std::fprintf(stderr, "kelcli: cannot run kelcli-plot, which draws plots: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    kelcli::reserveStandardStreams();
    if (argc >= 2 && std::strcmp(argv[1], "plot") == 0)
        return runPlotProgram(argv + 1);

    const kelcli::ParseResult parsed = kelcli::parseArguments(cli::argumentWords(argc - 1, argv + 1));
    if (!parsed.ok()) {
        // One line and where to read more: the whole usage would bury the reason.
        std::fprintf(stderr, "kelcli: %s\nTry 'kelcli --help' for more information.\n",
                     parsed.error.toLocal8Bit().constData());
        return kelcli::kExitUsage;
    }
    if (parsed.options.command == "help") {
        std::fputs(kelcli::helpText(parsed.options.helpTopic).constData(), stdout);
        return kelcli::kExitOk;
    }
    if (parsed.options.command == "--version") {
        std::fputs(kelcli::versionText().constData(), stdout);
        return kelcli::kExitOk;
    }

    QCoreApplication app(argc, argv);
    kelcli::CliHost host(parsed.options);
    return host.run();
}
