// Broker credentials: the two file forms, a file others may read refused,
// and the environment when no file is named.

#include "publish/Credentials.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kel::publish;

// A file holds either "user:password" on one line or the user and the password on two lines, with
// LF or CRLF endings. Only the first colon splits, and a lone user gives an empty password. Empty
// content, an empty user or a NUL byte is refused.
TEST(Credentials, ParsesBothFileForms)
{
    struct Case {
        QByteArray content;
        bool ok;
        QByteArray user, password;
    };
    const Case cases[] = {
        {"lab:s3cret\n", true, "lab", "s3cret"},
        {"lab:pa:ss\r\n", true, "lab", "pa:ss"},  // only the first colon splits
        {"lab\ns3cret\n", true, "lab", "s3cret"},
        {"lab\r\ns3cret", true, "lab", "s3cret"},
        {"lab", true, "lab", ""},
        {"", false, "", ""},
        {":nouser", false, "", ""},
        {QByteArray("la\0b:x", 6), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        QString error;
        const auto got = parseCredentials(c.content, &error);
        ASSERT_EQ(bool(got), c.ok) << error.toStdString();
        if (got) {
            EXPECT_EQ(got->username, c.user);
            EXPECT_EQ(got->password, c.password);
        } else {
            // A refusal must always come with a message.
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(Credentials, AFileAnyoneButItsOwnerHasRightsToIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mqtt.cred");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("lab:s3cret\n");
    file.close();
    QString error;

    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // setPermissions sets the whole mode each round, so exactly one bit beyond owner read and
    // write is present each time, and each such bit on its own must cause a refusal.
    for (const QFileDevice::Permissions more : {QFileDevice::ReadOther, QFileDevice::ReadGroup, QFileDevice::WriteGroup,
                                                QFileDevice::ExeGroup, QFileDevice::WriteOther}) {
        SCOPED_TRACE(int(more));
        ASSERT_TRUE(file.setPermissions(owner | more));
        EXPECT_FALSE(credentialsFromFile(path, &error));
        EXPECT_TRUE(error.contains("chmod 600")) << error.toStdString();
    }

    // Back to owner read and write only, the same file now loads.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto ok = credentialsFromFile(path, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(ok->username, "lab");

    // A missing file gets its own message, not the permission one.
    EXPECT_FALSE(credentialsFromFile(dir.filePath("missing"), &error));
    EXPECT_TRUE(error.contains("does not exist"));
}

TEST(Credentials, EnvironmentWhenNoFileIsNamed)
{
    QProcessEnvironment env;
    QString error;
    EXPECT_FALSE(loadCredentials({}, env, &error));  // anonymous
    // Anonymous use and a failure both return nothing; only the empty error tells them apart.
    EXPECT_TRUE(error.isEmpty());

    env.insert(kPasswordVariable, "s3cret");
    EXPECT_FALSE(loadCredentials({}, env, &error));
    EXPECT_TRUE(error.contains(kUsernameVariable)) << error.toStdString();

    env.insert(kUsernameVariable, "lab");
    const auto got = loadCredentials({}, env, &error);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->username, "lab");
    EXPECT_EQ(got->password, "s3cret");
    // The error left by the refusal above must be cleared when loading succeeds.
    EXPECT_TRUE(error.isEmpty());
}
