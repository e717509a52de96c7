#pragma once
// Runs a test with LC_NUMERIC set to a locale whose decimal separator is a
// comma, as a Qt program runs on a German desktop: the C library's printf
// then writes "35,500000" and strtod stops at a '.'. When the machine has no
// such locale it is compiled with localedef into a temporary folder and
// loaded from there (LOCPATH), so the test never depends on the host set-up.

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

namespace kel::test {

class CommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    CommaLocale()
    {
        previous_ = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, kName))
            loadGenerated();
        ok_ = std::string(std::localeconv()->decimal_point) == ",";
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // True when numbers are now written with a decimal comma.
    bool ok() const { return ok_; }

private:
    static void loadGenerated()
    {
        static QTemporaryDir dir;
        static const bool built = dir.isValid()
            && QProcess::execute("localedef", {"-c", "-i", "de_DE", "-f", "UTF-8", dir.filePath(kName)}) >= 0;
        if (!built)
            return;
        // Only for this one lookup: other locales are found where they always are.
        const QByteArray old = qgetenv("LOCPATH");
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        std::setlocale(LC_NUMERIC, kName);
        if (old.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", old);
    }

    std::string previous_;
    bool ok_ = false;
};

}  // namespace kel::test
