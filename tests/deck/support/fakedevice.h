#pragma once

#include "deck/backend.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QStringList>

#include <memory>
#include <utility>

namespace kr::deck::test {

// A deck that records what it is asked to do and sends its signals when the test says.
// Calls go to the shared log as well, so that their order with callbacks shows.
class FakeDevice : public Device
{
    Q_OBJECT

public:
    FakeDevice(const DeviceInfo &info, std::shared_ptr<QStringList> log);
    ~FakeDevice() override;

    void open() override;
    void setBrightness(int percent) override;
    void setKeyImage(int key, QByteArray image) override;
    void setScreenImage(QByteArray image, QRect rect) override;
    void close(bool resetDevice) override;

    // The keys of the images handed over since the last call, in order.
    QList<int> takeKeyImages();
    int takeScreenImages();

    int opens = 0;
    QList<bool> closes;
    QList<int> brightness;
    QList<std::pair<int, QByteArray>> keyImages;
    QList<std::pair<QByteArray, QRect>> screenImages;

private:
    std::shared_ptr<QStringList> log;
    int keyImagesTaken = 0;
    int screenImagesTaken = 0;
};

} // namespace kr::deck::test
