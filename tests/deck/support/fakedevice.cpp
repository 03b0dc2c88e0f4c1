/*
 * Keeps what a deck is told in public lists, and writes open, close and destroy to the shared log
 * as well. Brightness and pictures go to the lists alone, so a log comparison shows nothing of
 * them.
 */
#include "support/fakedevice.h"

namespace kr::deck::test {

FakeDevice::FakeDevice(const DeviceInfo &info, std::shared_ptr<QStringList> log)
    : Device(info), log(std::move(log))
{}

FakeDevice::~FakeDevice()
{
    *log << QStringLiteral("destroy %1").arg(info().path);
}

void FakeDevice::open()
{
    ++opens;
    *log << QStringLiteral("open %1").arg(info().path);
}

void FakeDevice::setBrightness(int percent)
{
    brightness << percent;
}

void FakeDevice::setKeyImage(int key, QByteArray image)
{
    keyImages << std::make_pair(key, image);
}

void FakeDevice::setScreenImage(QByteArray image, QRect rect)
{
    screenImages << std::make_pair(image, rect);
}

void FakeDevice::close(bool resetDevice)
{
    closes << resetDevice;
    *log << QStringLiteral("close %1 %2").arg(info().path, resetDevice ? "reset" : "no reset");
}

QList<int> FakeDevice::takeKeyImages()
{
    QList<int> keys;
    // Resumes at the mark of the last call: with 6 of 8 stored images taken, it returns the keys
    // of entries 6 and 7.
    for (int i = keyImagesTaken; i < keyImages.size(); ++i)
        keys << keyImages.at(i).first;
    keyImagesTaken = int(keyImages.size());
    return keys;
}

int FakeDevice::takeScreenImages()
{
    const int n = int(screenImages.size()) - screenImagesTaken;
    screenImagesTaken = int(screenImages.size());
    return n;
}

} // namespace kr::deck::test
