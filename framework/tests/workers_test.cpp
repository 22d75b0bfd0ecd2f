#include "framework/workers.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

// With every worker taken by long jobs, a blend that Qt spreads over its own
// pool (an image under a clip of many pieces) still ends at once: the jobs
// never stand between the UI thread and its painting.
TEST(Workers, BusyWorkersDoNotHoldUpPainting) {
    QThreadPool *pool = framework::workers();
    const int n = pool->maxThreadCount();
    QSemaphore started, release;
    for (int i = 0; i < n; ++i)
        pool->start([&] {
            started.release();
            release.tryAcquire(1, 3000);  // a long job; ends by itself should the test fail
        });
    ASSERT_TRUE(started.tryAcquire(n, 5000));

    QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QImage picture(300, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgba(0, 0, 128, 128));
    const QRegion clip = QRegion(0, 0, 300, 300).subtracted(QRegion(20, 20, 260, 260, QRegion::Ellipse));
    QElapsedTimer timer;
    timer.start();
    {
        QPainter p(&target);
        p.setClipRegion(clip);
        p.drawImage(QPointF(0, 0), picture);
    }
    const qint64 ms = timer.elapsed();
    release.release(n);
    pool->waitForDone();
    EXPECT_LT(ms, 1000);
    EXPECT_NE(target.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(150, 150), qRgb(255, 255, 255));
}
