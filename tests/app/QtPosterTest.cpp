// End reports of the real channels come from the audio thread through Qt's event queue.
#include "QtPoster.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

void DeliverPosted() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtPoster, RunsPostedFunctionsOnTheMainThreadAfterTheRunningHandler) {
    QObject context;
    const PostToMainThread post = QtPoster(&context);
    QThread* ranOn = nullptr;
    int order = 0;
    int ranAt = 0;
    std::thread audioThread([&] {
        post([&] {
            ranOn = QThread::currentThread();
            ranAt = ++order;
        });
    });
    audioThread.join();
    const int postedAt = ++order; // the handler that is running now finishes first
    DeliverPosted();
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(postedAt, 1);
    EXPECT_EQ(ranAt, 2);
}

TEST(QtPoster, DropsWhatArrivesForAContextThatIsGone) {
    auto context = std::make_unique<QObject>();
    const PostToMainThread post = QtPoster(context.get());
    bool ran = false;
    post([&] { ran = true; }); // queued while the context lived
    context.reset();
    post([&] { ran = true; }); // posted after it died
    DeliverPosted();
    EXPECT_FALSE(ran);
}

} // namespace
