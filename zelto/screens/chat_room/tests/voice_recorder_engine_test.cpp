// A voice note from the microphone to the chat server: the recorder of a
// conversation tells the server it is recording and hands the finished note
// to the engine's attachment sending, which uploads it under its "audio-" name
// with the waveform.
#include "zelto/screens/chat_room/voice_recorder_controller.h"

#include "zelto/core/tests/outbox_fixture.h"

#include "testing/fake_audio.h"

#include <QFileInfo>

namespace zelto::test {
namespace {

class VoiceEngineTest : public OutboxFixture {};

TEST_P(VoiceEngineTest, RecordingSignalsAndTheNoteIsUploadedWithItsWaveform) {
    testing_support::FakeAudio audio;
    audio.configureRecorder = [](testing_support::FakeAudioRecorder &r) { r.levelScript = {-10.0, -30.0}; };
    std::unique_ptr<VoiceRecorderController> controller(VoiceRecorderController::forConversation(kConv, nullptr));
    drive(controller->start(false));
    ASSERT_EQ(controller->stage(), VoiceStage::holding);
    // The recording signal is at the server before the hold ends, as it is 1.5 s later in use;
    // the fake clock would otherwise send both signals in the same instant, in either order.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String("typing")) return true;
        return false;
    }));
    advance(std::chrono::milliseconds(1500));
    drive(controller->releaseHold());
    settleSends();

    QStringList typing;
    for (const auto &r : chatServer.requests()) {
        if (r.queryValue(QStringLiteral("action")) != QLatin1String("typing")) continue;
        typing << testing_support::FakeChatSends::field(r, QStringLiteral("state")) + u'/' +
                      testing_support::FakeChatSends::field(r, QStringLiteral("phase"));
    }
    EXPECT_EQ(typing.value(0), QStringLiteral("start/recording"));
    EXPECT_EQ(typing.last(), QStringLiteral("stop/"));

    const QList<Message> messages = shown();
    ASSERT_EQ(messages.size(), 1);
    const Message &m = messages.last();
    EXPECT_TRUE(m.attachmentName.startsWith(QStringLiteral("audio-"))) << m.attachmentName.toStdString();
    EXPECT_TRUE(m.attachmentName.endsWith(QStringLiteral(".m4a")));
    bool uploaded = false;
    for (const auto &r : chatServer.requests()) {
        const QString wave = testing_support::FakeChatSends::field(r, QStringLiteral("audio_waveform"));
        if (wave.isEmpty()) continue;
        uploaded = true;
        const QStringList bars = wave.split(u',');
        EXPECT_EQ(bars.size(), 64);
        EXPECT_EQ(bars.first(), QStringLiteral("100"));
    }
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(controller->stage(), VoiceStage::idle);
}

INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, VoiceEngineTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
