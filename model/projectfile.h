#pragma once

#include "model/cameraconfig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace kr {

// 17 values, null where a value is not finite (NaN marks an unset value).
QJsonArray valuesToJson(const double values[ChannelCount]);
QJsonArray valuesToJson(const ChannelValues &values);

// The defaults, with entry i replaced by element i of the array wherever that element is
// a JSON number; elements past 17 are ignored, a value that is not an array changes nothing.
ChannelValues valuesFromJson(const QJsonValue &value, const double defaults[ChannelCount]);
ChannelValues valuesFromJson(const QJsonValue &value, const ChannelValues &defaults);

namespace json {

// Readers of one stored field: a value of the wrong JSON type gives the default.
int toInt(const QJsonValue &value, int fallback);
double toNumber(const QJsonValue &value, double fallback);
bool toBool(const QJsonValue &value, bool fallback);
QString toString(const QJsonValue &value, const QString &fallback = QString());
// An element that is not an object reads as an empty object.
QJsonObject toObject(const QJsonValue &value);
QJsonArray toArray(const QJsonValue &value);

// A number as stored: null when not finite, so that the text stays valid JSON.
QJsonValue number(double value);

} // namespace json

} // namespace kr
