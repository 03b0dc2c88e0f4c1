#pragma once

#include "model/cameraconfig.h"
#include "model/jsontape.h"

#include <QJsonArray>
#include <QJsonValue>

#include <functional>

namespace kr {

class JsonWriter;
struct Preset;
struct Project;
struct Track;

// 17 values, null where a value is not finite (NaN marks an unset value).
QJsonArray valuesToJson(const double values[ChannelCount]);
QJsonArray valuesToJson(const ChannelValues &values);

// The defaults, with entry i replaced by element i of the array wherever that element is
// a JSON number; elements past 17 are ignored, a value that is not an array changes nothing.
ChannelValues valuesFromJson(const QJsonValue &value, const double defaults[ChannelCount]);
ChannelValues valuesFromJson(const QJsonValue &value, const ChannelValues &defaults);
ChannelValues valuesFromJson(const JsonTape::Value &value, const ChannelValues &defaults);

// The file form of each part, written straight as text in the order Qt's writer gives.
void writeCamera(JsonWriter &out, const CameraConfig &camera);
void writeCameras(JsonWriter &out, const QList<CameraConfig> &cameras);
void writeTrack(JsonWriter &out, const Track &track);
void writePreset(JsonWriter &out, const Preset &preset);
// history, when set, writes the value of the "history" member.
void writeProject(JsonWriter &out, const Project &project,
                  const std::function<void(JsonWriter &)> &history = {});

// The reader's rules: a value of the wrong type takes its default.
CameraConfig readCamera(const JsonTape::Value &object);
Track readTrack(const JsonTape::Value &object);
Preset readPreset(const JsonTape::Value &object);

} // namespace kr
