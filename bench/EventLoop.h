#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop until `done` or `ms` have passed, checking it every `pollMs`. The loop
// sleeps between events, so the harness adds no CPU time of its own to the player's.
template <typename Done> bool RunEventsFor(int ms, Done done, int pollMs = 1) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(pollMs);
    limit.start(ms);
    loop.exec();
    return done();
}

inline void RunEventsFor(int ms) {
    RunEventsFor(
        ms, [] { return false; }, ms);
}
