#pragma once

#include "deck/backend.h"

#include <functional>
#include <memory>

class QObject;

namespace kr {

class CameraDriver;
struct CameraConfig;

// Where the main window gets its camera drivers and its deck backend. The program uses
// CameraDriver::create and deck::createBackend; tests put fakes in their place.
CameraDriver *createCameraDriver(const CameraConfig &camera, QObject *parent);
std::unique_ptr<deck::Backend> createDeckBackend();

namespace testing {

// An empty function restores the program's own factory. Never called by the program itself.
using DriverFactory = std::function<CameraDriver *(const CameraConfig &, QObject *)>;
void setDriverFactory(DriverFactory factory);

using DeckBackendFactory = std::function<std::unique_ptr<deck::Backend>()>;
void setDeckBackendFactory(DeckBackendFactory factory);

} // namespace testing

} // namespace kr
