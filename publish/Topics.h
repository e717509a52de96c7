#pragma once
// The topics one host publishes to:
//   ROOT/SITE/HOST/status                          the host, retained, Last Will
//   ROOT/SITE/optode/NAME/meta         retained
//   ROOT/SITE/optode/NAME/status       retained
//   ROOT/SITE/optode/NAME/data         QoS 1, not retained
// NAME is the sensor's name (SensorName.h). SITE and HOST come from people:
// each is made into one safe topic level, so neither can add a level or a
// wildcard to a topic.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kel::publish {

// One topic level made from free text: '+', '#', '/', NUL, other control
// characters and blanks become '_', bytes that are not UTF-8 become '_', the
// result is at most kMaxSegment bytes, and an empty text becomes "unknown".
QByteArray topicSegment(QByteArrayView text);
constexpr qsizetype kMaxSegment = 64;

// Why a site name a person typed cannot be one topic level as it stands
// ('/', '+' or '#' in it), or an empty text when it can.
QString siteNameProblem(QStringView site);

class Topics {
public:
    // `root` as checked by the URL parser; `site` and `host` as given.
    Topics(QByteArray root, QByteArrayView site, QByteArrayView host);

    QByteArray hostStatus() const;
    QByteArray sensorMeta(QByteArrayView model, QByteArrayView serial) const;
    QByteArray sensorStatus(QByteArrayView model, QByteArrayView serial) const;
    QByteArray sensorData(QByteArrayView model, QByteArrayView serial) const;

private:
    QByteArray sensor(QByteArrayView model, QByteArrayView serial, const char* leaf) const;

    QByteArray siteRoot_;  // ROOT/SITE
    QByteArray host_;
};

}  // namespace kel::publish
