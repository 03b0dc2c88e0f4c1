#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace kr {

namespace testing {
class ManualTime;
}

// A timer on the program clock. While the program runs it is a precise QTimer; under a test's
// manual time (testing::ManualTime) it fires when the test moves that time past its due moment,
// so code that waits on it can be run in simulated time.
class ClockTimer : public QObject
{
    Q_OBJECT

public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    void setInterval(int ms);
    int interval() const { return m_interval; }
    void setSingleShot(bool singleShot);
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const;

    void start();
    void start(int ms);
    void stop();

    // Calls `action` once after ms milliseconds, unless `context` has been destroyed by then.
    static void singleShot(int ms, QObject *context, std::function<void()> action);

signals:
    void timeout();

private:
    friend class testing::ManualTime;

    QTimer m_timer;
    int m_interval = 0;
    bool m_singleShot = false;
    // Started under manual time and not yet fired (single shot) or stopped.
    bool m_manual = false;
};

} // namespace kr
