// Publishing from the viewer: the settings dialog keeps its values in the
// user's settings and refuses what cannot work, saying why; switched on from
// the menu, the window's readings reach a real broker under the sensor's own
// model and serial, and the status bar shows the connection.

#include "ViewerTestSupport.h"

#include "publish/MqttPublisher.h"
#include "publish/Topics.h"
#include "tests/publish/MosquittoBroker.h"
#include "viewer/app/CPublishSettingsDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSysInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>

using namespace kel::test;

namespace {

// Fills the dialog; `url` and `site` as typed.
void fill(QWidget* dlg, bool on, const QString& url, const QString& site, const QString& caFile = {})
{
    dlg->findChild<QCheckBox*>("publishEnabled")->setChecked(on);
    dlg->findChild<QLineEdit*>("brokerUrl")->setText(url);
    dlg->findChild<QLineEdit*>("site")->setText(site);
    dlg->findChild<QLineEdit*>("caFile")->setText(caFile);
}

}  // namespace

class PublishSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    }

    QTemporaryDir dir_;
};

TEST_F(PublishSettings, OkKeepsTheValuesAndTheDialogShowsThemAgain)
{
    {
        CPublishSettingsDlg dlg;
        dlg.show();
        fill(&dlg, true, "  mqtt://broker.lab:1884/ship/optodes ", "north-lab");
        click(&dlg, "1");
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    const PublishOptions kept = PublishOptions::Load();
    EXPECT_TRUE(kept.enabled);
    EXPECT_EQ(kept.brokerUrl, "mqtt://broker.lab:1884/ship/optodes");
    EXPECT_EQ(kept.site, "north-lab");
    CPublishSettingsDlg again;
    EXPECT_TRUE(again.findChild<QCheckBox*>("publishEnabled")->isChecked());
    EXPECT_EQ(again.findChild<QLineEdit*>("brokerUrl")->text(), "mqtt://broker.lab:1884/ship/optodes");
    EXPECT_EQ(again.findChild<QLineEdit*>("site")->text(), "north-lab");
    // Off with no URL at all is fine too.
    again.show();
    fill(&again, false, "", "");
    click(&again, "1");
    EXPECT_FALSE(PublishOptions::Load().enabled);
}

TEST_F(PublishSettings, WhatCannotWorkIsRefusedWithAMessageAndNothingIsKept)
{
    PublishOptions{true, "mqtt://good/kel", "lab", {}}.Save();
    struct Case {
        bool on;
        QString url, site, caFile;
        const char* says;
    };
    const Case cases[] = {
        {true, "http://broker/kel", "", "", "mqtt://"},
        {true, "", "", "", "empty"},
        {false, "mqtt://broker", "", "", "no topic root"},  // a URL is checked even when off
        {true, "mqtt://broker/kel/#", "", "", "'+' or '#'"},
        {true, "mqtt://broker/kel", "deck/2", "", "site name"},
        {true, "mqtts://broker/kel", "", "/nonexistent/ca.pem", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        CPublishSettingsDlg dlg;
        dlg.show();
        fill(&dlg, c.on, c.url, c.site, c.caFile);
        QString message;
        whenModal(ofType<QMessageBox>(), [&](QWidget* w) {
            message = static_cast<QMessageBox*>(w)->text();
            static_cast<QMessageBox*>(w)->accept();
        });
        click(&dlg, "1");
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        EXPECT_TRUE(dlg.isVisible());  // still open, input kept for correcting
        EXPECT_EQ(dlg.findChild<QLineEdit*>("brokerUrl")->text(), c.url);
        EXPECT_EQ(PublishOptions::Load().brokerUrl, "mqtt://good/kel");
    }
}

class ViewerPublishing : public ViewerFixture {};

TEST_F(ViewerPublishing, SwitchedOnFromTheMenuTheReadingsReachTheBroker)
{
    MosquittoBroker broker;
    QString error;
    ASSERT_TRUE(broker.start(&error)) << error.toStdString();
    Subscriber sub(broker, "kv/#", "viewer-sub");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();

    StartViewer(0);
    EXPECT_EQ(frame_->Publisher(), nullptr);  // off until switched on
    whenModal(ofType<CPublishSettingsDlg>(), [&](QWidget* dlg) {
        fill(dlg, true, broker.url("kv"), "lab");
        click(dlg, "1");
    });
    frame_->Command(32814)->trigger();
    ASSERT_NE(frame_->Publisher(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return frame_->Publisher()->state() == kel::publish::MqttPublisher::State::Connected; },
                          30000))
        << frame_->PublishState()->text().toStdString();
    EXPECT_TRUE(frame_->PublishState()->isVisible());
    EXPECT_TRUE(frame_->PublishState()->text().startsWith("MQTT: Connected to " + broker.url("kv")))
        << frame_->PublishState()->text().toStdString();
    // Its client id is its own: a second viewer on this host and site (on
    // another device) does not take over its session.
    const QByteArray device = sim_->devicePath().toUtf8();
    EXPECT_EQ(frame_->Publisher()->settings().clientId,
              "kel-lab-" + kel::publish::topicSegment(QSysInfo::machineHostName().toUtf8()) + '-'
                  + QCryptographicHash::hash(device, QCryptographicHash::Sha1).toHex().left(8));

    Feed(245.3, 98.2, 12.5);
    Feed(246.0, 98.4, 12.6);
    const QByteArray data = "kv/lab/optode/4821-1234/data";
    ASSERT_TRUE(sub.waitFor([&](const QList<Message>&) { return sub.messagesOn(data).size() >= 2; }, 30000))
        << sub.log().toStdString();
    const QList<Message> got = sub.messagesOn(data);
    const QJsonObject first = QJsonDocument::fromJson(got[0].payload).object();
    EXPECT_EQ(first["seq"].toInt(), 1);
    EXPECT_EQ(first["serial"].toString(), "1234");
    EXPECT_EQ(float(first["o2_concentration"].toDouble()), 245.3f);
    EXPECT_EQ(seqOf(got[1].payload), 2);
    ASSERT_FALSE(sub.messagesOn("kv/lab/optode/4821-1234/meta").isEmpty());

    // Closing the window says the sensor is no longer watched.
    frame_.reset();
    EXPECT_TRUE(sub.waitFor([&](const QList<Message>&) {
        const QList<Message> s = sub.messagesOn("kv/lab/optode/4821-1234/status");
        return !s.isEmpty() && s.last().payload == "{\"state\":\"stopped\"}";
    }, 30000));
}
