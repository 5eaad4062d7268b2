#include "Relay/RelayTiming.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

RelayTiming RelayTiming::live()
{
    RelayTiming timing;
    timing.now = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    timing.sleep = [](double seconds) {
        if (seconds <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000.0 + 0.5)), &loop, &QEventLoop::quit);
        loop.exec();
    };
    return timing;
}
