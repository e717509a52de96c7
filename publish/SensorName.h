#pragma once
// The name a sensor goes by in file names and topics: "MODEL-SERIAL", made
// from what the sensor says of itself so that any model and serial can be
// named, no name can be read two ways, and nothing in it has a meaning to a
// file system or a broker.
//
//   - ASCII letters, digits and '_' stay; so does '.' except at the start of
//     either part, and '-' in the serial;
//   - every other byte is written %XX (upper-case hex): '%', '/', '+', '#',
//     blanks, quotes, non-ASCII bytes, a leading '.', and a '-' in the model
//     (so the first '-' of a name always ends the model);
//   - a part longer than 32 bytes keeps its first 32, then "~" and the first
//     8 hex digits of the SHA-1 of the whole part.
//
// A sensor that says model 4821 and serial 1234 is "4821-1234"; model
// "4821-1" with serial "23" is "4821%2D1-23", and model "4821" with serial
// "1-23" is "4821-1-23".

#include <QByteArray>
#include <QByteArrayView>

namespace kel::publish {

QByteArray sensorName(QByteArrayView model, QByteArrayView serial);
// True when the name is the model and serial as the sensor says them,
// joined by '-' (nothing had to be written otherwise).
bool sensorNameIsPlain(QByteArrayView model, QByteArrayView serial);

}  // namespace kel::publish
