#pragma once
// The events as lines for people (--format text): the time in UTC, the sensor
// when several are watched, and what happened. UTF-8.

#include "control/link/Reading.h"

#include <QByteArray>
#include <QByteArrayView>

namespace kelcli {

// "2026-12-13T03:04:05.123Z  oxygen 251.3 µM  saturation 96.1 %  temperature 20.5 °C";
// with a `sensor` label ("ttyUSB0 4821-1234") after the time when several are watched.
QByteArray readingText(qint64 at, const Reading& reading, QByteArrayView sensor = {});
// "2026-12-13T03:04:05.123Z  > Get_Interval": a line sent, without the line
// end the link added.
QByteArray sentText(qint64 at, QByteArrayView lastSent, QByteArrayView sensor = {});
// "2026-12-13T03:04:05.123Z  < Interval 4821 1234 2": a line received.
QByteArray receivedText(qint64 at, QByteArrayView received, QByteArrayView sensor = {});

}  // namespace kelcli
