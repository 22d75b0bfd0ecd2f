// The real video player on a clip made here (Motion-JPEG in AVI): it opens,
// reports the clip's length and size, reaches playing, and is released
// cleanly. Without a multimedia backend the test says so and skips.

#include "platform/video_player.h"

#include "testing/fixtures.h"
#include "testing/mjpeg_avi.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace platform {
namespace {

using framework::Duration;

TEST(VideoIntegrationTest, APlayerOpensAClipPlaysItAndReleases) {
    if (!videoBackendAvailable()) GTEST_SKIP() << "no multimedia backend on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testing_support::mjpegAvi(30, 10));
    }
    auto player = newQtVideoPlayer();
    int changes = 0;
    auto sub = player->onChanged([&] { ++changes; });
    try {
        testing_support::await(player->open(path, VideoPlayer::Source::File, Duration(20000)), std::chrono::seconds(40));
    } catch (const VideoError &e) {
        if (QString::fromStdString(e.what()).contains(QLatin1String("codec"), Qt::CaseInsensitive))
            GTEST_SKIP() << "the backend cannot decode Motion-JPEG here: " << e.what();
        FAIL() << e.what();
    }
    EXPECT_TRUE(player->initialized());
    EXPECT_NEAR(double(player->duration().count()), 3000.0, 400.0);
    EXPECT_EQ(player->naturalSize(), QSize(320, 180));
    EXPECT_FALSE(player->frame().isNull());
    testing_support::await(player->play(), std::chrono::seconds(30));
    EXPECT_TRUE(player->playing());
    EXPECT_GT(changes, 0);
    player->pause();
    sub = {};
    player.reset();  // released while open: no crash, no late callback
    testing_support::pumpEvents();
}

TEST(VideoIntegrationTest, AFileThatIsNoVideoFailsInsteadOfHanging) {
    if (!videoBackendAvailable()) GTEST_SKIP() << "no multimedia backend on this machine";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.mp4"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a video at all");
    }
    auto player = newQtVideoPlayer();
    EXPECT_THROW(testing_support::await(player->open(path, VideoPlayer::Source::File, Duration(20000)), std::chrono::seconds(40)),
                 VideoError);
    EXPECT_FALSE(player->initialized());
}

} // namespace
} // namespace platform
