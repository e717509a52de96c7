// The command line's words keep their bytes through the parser: a file name
// that is not valid UTF-8, a negative number as a value or a word, and
// "--opt=VALUE" all come back exactly as given.
#include "cli/Arguments.h"

#include <gtest/gtest.h>

using cli::CommandLine;

TEST(CommandLine, ValuesAndWordsComeBackAsTheirBytes)
{
    const QByteArray notUtf8("log-\xff\xfe.kel");
    const char* argv[] = {"--out", notUtf8.constData(), "--offset=-1.5", "-size", "-2", "-3", "--", "--plain"};
    CommandLine parser;
    const QCommandLineOption out("out", {}, "FILE"), offset("offset", {}, "N"), size("size", {}, "N");
    parser.addOptions({out, offset, size});
    ASSERT_TRUE(parser.parseWords(cli::argumentWords(std::size(argv), argv))) << parser.errorText().toStdString();
    EXPECT_EQ(parser.bytes(out), notUtf8);
    EXPECT_EQ(parser.bytes(offset), "-1.5");
    EXPECT_EQ(parser.text(offset), QStringLiteral("-1.5"));
    EXPECT_EQ(parser.bytes(size), "-2") << "one dash is a long option, and a negative number a value";
    EXPECT_EQ(parser.positionalBytes(), (QList<QByteArray>{"-3", "--plain"}));
}

TEST(CommandLine, UnknownOptionsAreRefused)
{
    for (const char* word : {"--bogus", "-x", "--out"}) {
        CommandLine parser;
        parser.addOption(QCommandLineOption("out", {}, "FILE"));
        const char* argv[] = {word};
        EXPECT_FALSE(parser.parseWords(cli::argumentWords(1, argv))) << word;
        EXPECT_FALSE(parser.errorText().isEmpty());
    }
}
