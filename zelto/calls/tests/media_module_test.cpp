// The media module stands beside libzelto_app, where the program loads it
// from, and serves each of its entries: the recorder and players behind
// platform/audio.h and platform/video_player.h, and the call engine with its
// video views behind the call facade.

#include "platform/audio.h"
#include "platform/on_demand.h"
#include "testing/fixtures.h"
#include "zelto_calls/zelto_calls.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace zelto::test {
namespace {

TEST(MediaModuleTest, StandsBesideTheAppAndServesEachEntry) {
    for (const char *symbol : {"zelto_media_new_audio_recorder", "zelto_media_new_audio_player",
                               "zelto_media_new_video_player", "zelto_media_call_engine"})
        EXPECT_NE(platform::onDemandSymbol(platform::mediaModule(), symbol), nullptr) << symbol;

    // The module's player: a file that is not there fails as such, not as a
    // missing module.
    std::unique_ptr<platform::AudioPlayer> player = platform::newAudioPlayer();
    std::optional<platform::AudioError::Reason> reason;
    try {
        testing_support::await(player->play(QStringLiteral("/nonexistent/zelto-note.m4a"), framework::Duration(0)));
    } catch (const platform::AudioError &e) {
        reason = e.reason();
    }
    EXPECT_EQ(reason, platform::AudioError::Reason::FileMissing);

    // The facade's own engine is the module's: its views are the desktop
    // engine's views.
    zelto_calls::ZeltoCalls::setEngine(nullptr);
    zelto_calls::ZeltoCalls::setDesktopOverride(true);
    QWidget parent;
    const QWidget *view = zelto_calls::ZeltoCalls::videoView(true, &parent);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("call-video-view-local"));
    zelto_calls::ZeltoCalls::setDesktopOverride(std::nullopt);
}

} // namespace
} // namespace zelto::test
