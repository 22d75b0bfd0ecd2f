/*
 * Drives the audio bubble with a fake player that records each command as text, and compares those
 * records with the bubble's state, labels and unheard dot. A bubble gets its player on the first
 * press, so seeks and speed changes made before that are kept in the bubble and applied when it
 * starts. Preferences, the heard set and upload progress outlive a single test, so the fixture
 * resets them around each one. The last test needs no bubble and checks how a message's JSON
 * becomes the bubble's parameters.
 */
#include "zelto/widgets/voice_player.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/models/message.h"
#include "zelto/core/voice_heard.h"
#include "zelto/widgets/waveform_bars.h"

#include "platform/preferences.h"
#include "framework/toast_host.h"
#include "testing/fake_audio.h"
#include "testing/fixtures.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using framework::Duration;
using platform::AudioPlayerState;
using testing_support::FakeAudio;

class AudioBubbleTest : public testing_support::FakeClockTest {
public:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The preferences move to a file in the temporary folder before the heard set is reset, so
        // the set is next read from that new file and not from the user's own settings.
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        AudioHeard::I().resetForTesting();
        AppLang::code().set(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        host = new framework::ToastHost(window.get());
    }
    void TearDown() override {
        // The window goes first and takes its bubbles and the host with it, so no bubble is left
        // to react when the shared state is cleared below. From here on host must not be used.
        window.reset();
        testing_support::pumpEvents();
        ChatController::I().uploadProgress.set({});
        AudioHeard::I().resetForTesting();
        platform::Preferences::useFile(QString());
        FakeClockTest::TearDown();
    }
    // The window owns each bubble. A test may still delete one early, since a QObject removes
    // itself from its parent.
    AudioBubble *bubble(AudioBubbleParams p) {
        auto *b = new AudioBubble(std::move(p), window.get());
        b->show();
        return b;
    }
    // Gives a voice message of 8 s, so labels start at "0:08" and a seek fraction is easy to turn
    // into milliseconds. The title has the form for which the bubble shows no title line.
    static AudioBubbleParams voice(qint64 id, bool mine = false) {
        AudioBubbleParams p;
        p.url = QStringLiteral("https://chat.example/media/%1.m4a").arg(id);
        p.mine = mine;
        p.title = QStringLiteral("audio-20260101-101010.m4a");
        p.durationMs = 8000;
        p.waveform = QList<int>(64, 50);
        p.messageId = id;
        return p;
    }
    // The click only starts the work; the pumped events let the command reach the player before a
    // test reads its calls.
    static void press(AudioBubble *b) {
        b->findChild<QAbstractButton *>(QStringLiteral("audio-play"))->click();
        testing_support::pumpEvents();
    }
    static QString timeOf(AudioBubble *b) { return b->findChild<QLabel *>(QStringLiteral("audio-time"))->text(); }
    // isHidden is asked because the fixture never shows the window: isVisible would be false for
    // every child, whether or not the bubble had hidden it.
    static bool dotShown(AudioBubble *b) { return !b->findChild<QWidget *>(QStringLiteral("audio-unheard"))->isHidden(); }

    QTemporaryDir dir;
    FakeAudio audio;
    std::unique_ptr<QWidget> window;
    framework::ToastHost *host = nullptr;
};

TEST_F(AudioBubbleTest, StartingASecondMessagePausesTheFirst) {
    auto *a = bubble(voice(11));
    auto *b = bubble(voice(12));
    press(a);
    auto *pa = audio.player(0);
    ASSERT_NE(pa, nullptr);
    // A play record holds the address and then the start position in milliseconds.
    EXPECT_EQ(pa->calls, QStringList{QStringLiteral("play https://chat.example/media/11.m4a 0")});
    EXPECT_EQ(a->playerState(), AudioPlayerState::playing);
    press(b);
    EXPECT_EQ(pa->calls.last(), QStringLiteral("pause"));
    EXPECT_EQ(a->playerState(), AudioPlayerState::paused) << "its button shows play again";
    EXPECT_EQ(b->playerState(), AudioPlayerState::playing);
    // Back to the first: it resumes where it was and pauses the second.
    press(a);
    // The first player was only paused, so it gets a resume and not a new play, which would lose
    // its position.
    EXPECT_EQ(pa->calls.last(), QStringLiteral("resume"));
    EXPECT_EQ(audio.player(1)->calls.last(), QStringLiteral("pause"));
    press(a);
    EXPECT_EQ(pa->calls.last(), QStringLiteral("pause"));
}

TEST_F(AudioBubbleTest, SeekBeforePlayMovesTheStartAndTheTime) {
    auto *a = bubble(voice(21));
    EXPECT_EQ(timeOf(a), QStringLiteral("0:08"));
    auto *bars = a->findChild<WaveformBars *>(QStringLiteral("audio-wave"));
    ASSERT_TRUE(bars->seekable());
    // Half of 8000 ms is 4000: the label changes from the total to that point, and the later play
    // command starts there.
    a->seek(0.5);
    EXPECT_FALSE(a->hasPlayer()) << "a seek before the first play only stores the point";
    EXPECT_EQ(timeOf(a), QStringLiteral("0:04"));
    EXPECT_DOUBLE_EQ(bars->shownProgress(), 0.5);
    press(a);
    EXPECT_EQ(audio.player(0)->calls, QStringList{QStringLiteral("play https://chat.example/media/21.m4a 4000")});
    // Now a player exists, so the seek is sent to it at once: 0.25 × 8000 = 2000.
    a->seek(0.25);
    testing_support::pumpEvents();
    EXPECT_EQ(audio.player(0)->calls.last(), QStringLiteral("seek 2000"));
}

TEST_F(AudioBubbleTest, SpeedCyclesAlsoDuringPlaybackAndCompletionStartsOver) {
    auto *a = bubble(voice(31));
    auto *speed = a->findChild<QAbstractButton *>(QStringLiteral("audio-speed"));
    EXPECT_EQ(speed->text(), QStringLiteral("1×"));
    EXPECT_EQ(speed->toolTip(), QStringLiteral("Speed"));
    speed->click();
    EXPECT_EQ(speed->text(), QStringLiteral("1.5×"));
    EXPECT_FALSE(a->hasPlayer());
    press(a);
    auto *p = audio.player(0);
    // The speed chosen before the first press is sent right after play, once there is a player to
    // take it.
    EXPECT_EQ(p->calls, (QStringList{QStringLiteral("play https://chat.example/media/31.m4a 0"), QStringLiteral("rate 1.5")}));
    speed->click();
    testing_support::pumpEvents();
    EXPECT_EQ(speed->text(), QStringLiteral("2×"));
    EXPECT_EQ(p->calls.last(), QStringLiteral("rate 2"));
    // The running time drops the fraction, so 6.5 s reads 0:06.
    p->reportPosition(Duration(6500));
    EXPECT_EQ(timeOf(a), QStringLiteral("0:06"));
    // Completion puts the position back to zero and the label back to the total. The next press is
    // therefore a full play from 0 and not a resume, and the speed has to be sent again.
    p->finish();
    EXPECT_EQ(a->position(), Duration(0));
    EXPECT_EQ(timeOf(a), QStringLiteral("0:08"));
    press(a);
    EXPECT_EQ(p->calls.mid(p->calls.size() - 2),
              (QStringList{QStringLiteral("play https://chat.example/media/31.m4a 0"), QStringLiteral("rate 2")}));
    speed->click();
    testing_support::pumpEvents();
    EXPECT_EQ(speed->text(), QStringLiteral("1×"));
    EXPECT_EQ(p->calls.last(), QStringLiteral("rate 1"));
}

TEST_F(AudioBubbleTest, UnheardDotGoesInEveryBubbleOfTheMessageAndStaysGoneAfterARestart) {
    auto *a = bubble(voice(41));
    // The twin has the same message id, so playing one of the two must clear the dot in both,
    // while message 43 keeps its dot.
    auto *twin = bubble(voice(41));
    auto *mine = bubble(voice(42, true));
    auto *other = bubble(voice(43));
    EXPECT_TRUE(dotShown(a));
    EXPECT_TRUE(dotShown(twin));
    EXPECT_FALSE(dotShown(mine));
    press(a);
    EXPECT_FALSE(dotShown(a));
    EXPECT_FALSE(dotShown(twin));
    EXPECT_TRUE(dotShown(other));
    // My own note is played too, so that the check after the restart proves that playing it stores
    // nothing.
    press(mine);
    // A restart: the set is read again from the stored preferences.
    platform::Preferences::I().sync();
    // The sync above has written the set to the file; the reset drops the copy in memory, so the
    // answers below come from storage.
    AudioHeard::I().resetForTesting();
    EXPECT_EQ(AudioHeard::I().heard(41), std::optional<bool>(true));
    EXPECT_EQ(AudioHeard::I().heard(42), std::optional<bool>(false)) << "my own notes are never added";
    auto *again = bubble(voice(41));
    EXPECT_FALSE(dotShown(again));
}

TEST_F(AudioBubbleTest, NotAutoAllowedShowsSizeAndTheFirstPressAllowsAndPlays) {
    int allowed = 0;
    AudioBubbleParams p = voice(51);
    p.autoAllowed = false;
    p.sizeBytes = 2048;
    p.onAllow = [&] { ++allowed; };
    auto *a = bubble(p);
    EXPECT_EQ(timeOf(a), QStringLiteral("0:08 · 2 KB"));
    // Although the duration is known, the waveform cannot be used for seeking before the audio is
    // allowed.
    EXPECT_FALSE(a->findChild<WaveformBars *>(QStringLiteral("audio-wave"))->seekable());
    // One press does both: it calls onAllow once and goes on to play, without a second tap.
    press(a);
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(a->playerState(), AudioPlayerState::playing);
}

TEST_F(AudioBubbleTest, UploadPercentFollowsTheEngine) {
    AudioBubbleParams p = voice(0, true);
    p.uploadKey = QStringLiteral("c-1");
    auto *a = bubble(p);
    auto *upload = a->findChild<QLabel *>(QStringLiteral("audio-upload"));
    EXPECT_EQ(upload->text(), QStringLiteral("Uploading 0%"));
    // The bubble finds its progress under its upload key and rounds it: 0.426 is 42.6 %, shown as
    // 43. The time label is hidden meanwhile.
    ChatController::I().uploadProgress.set({{QStringLiteral("c-1"), 0.426}});
    EXPECT_EQ(upload->text(), QStringLiteral("Uploading 43%"));
    EXPECT_TRUE(a->findChild<QLabel *>(QStringLiteral("audio-time"))->isHidden());
}

TEST_F(AudioBubbleTest, WithoutDurationTheTitleShowsUntilThePlayerReportsOne) {
    struct Case {
        const char *title;
        qint64 durationMs;
        const char *time;
        bool titleLine;
    };
    // Without a duration the title takes the place of the time, or "0:00" if there is no title
    // either. With a duration, a file name moves to its own line, while a name like
    // "audio-20260101-101010.m4a" is not shown at all.
    const Case cases[] = {
        {"report.mp3", 0, "report.mp3", false},
        {"", 0, "0:00", false},
        {"report.mp3", 75000, "1:15", true},
        {"audio-20260101-101010.m4a", 75000, "1:15", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        AudioBubbleParams p = voice(61);
        p.title = QString::fromUtf8(c.title);
        p.durationMs = c.durationMs;
        auto *a = bubble(p);
        EXPECT_EQ(timeOf(a), QString::fromUtf8(c.time));
        EXPECT_EQ(!a->findChild<QWidget *>(QStringLiteral("audio-title"))->isHidden(), c.titleLine);
        EXPECT_EQ(a->findChild<WaveformBars *>(QStringLiteral("audio-wave"))->seekable(), c.durationMs > 0);
        delete a;
    }
    AudioBubbleParams p = voice(62);
    p.title = QStringLiteral("report.mp3");
    p.durationMs = 0;
    auto *a = bubble(p);
    // The hook has to be set before the press, because the player is created and configured during
    // it. The 30 s it reports then make the bubble seekable and move the title to its own line.
    audio.configurePlayer = [](testing_support::FakeAudioPlayer &fp) { fp.reportDuration = Duration(30000); };
    press(a);
    EXPECT_EQ(a->duration(), Duration(30000));
    EXPECT_TRUE(a->findChild<WaveformBars *>(QStringLiteral("audio-wave"))->seekable());
    EXPECT_FALSE(a->findChild<QWidget *>(QStringLiteral("audio-title"))->isHidden());
}

TEST_F(AudioBubbleTest, FailuresOfPlayPauseAndResumePutTheButtonBackToPlay) {
    struct Case {
        const char *name;
        std::function<void(testing_support::FakeAudioPlayer &)> arm;
        // Play fails on the first press (0), pause on the second (1) and resume on the third (2).
        int pressesBefore;  // presses that succeed before the failing one
    };
    const Case cases[] = {
        {"play", [](testing_support::FakeAudioPlayer &p) { p.failPlay = true; }, 0},
        {"pause", [](testing_support::FakeAudioPlayer &p) { p.failPause = true; }, 1},
        {"resume", [](testing_support::FakeAudioPlayer &p) { p.failResume = true; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *a = bubble(voice(71));
        // The count before the first press is the index of the player this bubble is about to
        // make.
        const std::size_t index = audio.playerCount();
        for (int i = 0; i < c.pressesBefore; ++i) {
            press(a);
            // The fault is armed once the first press has created the player. For resume, the
            // second press still pauses normally, as only failResume is set.
            if (i == 0) c.arm(*audio.player(index));
        }
        if (c.pressesBefore == 0) {
            // A failing play has no earlier press that could create the player, so the fault is
            // armed as the player is made.
            audio.configurePlayer = c.arm;
        }
        press(a);
        // Cleared so that the player of the next case starts without this fault.
        audio.configurePlayer = {};
        EXPECT_EQ(a->playerState(), AudioPlayerState::stopped);
        const auto *button = a->findChild<QAbstractButton *>(QStringLiteral("audio-play"));
        ASSERT_NE(button, nullptr);
        // The next press tries again instead of pausing a player that is not playing.
        EXPECT_FALSE(host->currentText().isEmpty());
        // Removes this case's toast, so the next case cannot pass on a text left over from here.
        host->hideCurrent();
        delete a;
        testing_support::pumpEvents();
    }
}

TEST_F(AudioBubbleTest, ABrokenStreamAfterTheStartStopsTheBubble) {
    auto *a = bubble(voice(81));
    press(a);
    // This failure comes from the running stream and not from a command. The bubble must end up
    // stopped rather than paused, so that the next press plays from 0 on the same player instead
    // of resuming a broken stream.
    audio.player(0)->fail(QStringLiteral("stream lost"));
    EXPECT_EQ(a->playerState(), AudioPlayerState::stopped);
    press(a);
    EXPECT_EQ(audio.player(0)->calls.last(), QStringLiteral("play https://chat.example/media/81.m4a 0"));
}

TEST_F(AudioBubbleTest, MessagesGiveThePlayAddressDurationAndUploadKey) {
    const Json wave = Json::array({10, 90, 40});
    struct Case {
        const char *name;
        Json json;
        QString url;
        qint64 durationMs;
        const char *uploadKey;
    };
    // The processed copy in play_url is used only once the status is "ready"; while processing,
    // the original attachment is played, though the duration is already taken from the media
    // facts. An unsent message plays its local file. Its client id becomes the upload key only
    // while it is pending, so a failed one shows no percentage.
    const Case cases[] = {
        {"processed and ready",
         Json{{"id", 5}, {"attachment_url", "files/a.m4a"},
              {"attachment_media", {{"status", "ready"}, {"play_url", "media/a.aac"}, {"duration_ms", 4200}, {"waveform", wave}}}},
         AppConfig::absChat(QStringLiteral("media/a.aac")), 4200, ""},
        {"still processing",
         Json{{"id", 6}, {"attachment_url", "files/b.m4a"},
              {"attachment_media", {{"status", "processing"}, {"play_url", "media/b.aac"}, {"duration_ms", 900}}}},
         AppConfig::absChat(QStringLiteral("files/b.m4a")), 900, ""},
        {"pending upload",
         Json{{"client_msg_id", "c-9"}, {"_send_state", "pending"}, {"is_mine", true},
              {"_local_path", "/tmp/zelto-audio-1.m4a"}},
         QStringLiteral("/tmp/zelto-audio-1.m4a"), 0, "c-9"},
        {"failed upload: no progress to show",
         Json{{"client_msg_id", "c-10"}, {"_send_state", "failed"}, {"is_mine", true},
              {"_local_path", "/tmp/zelto-audio-2.m4a"}},
         QStringLiteral("/tmp/zelto-audio-2.m4a"), 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Message m = Message::fromJson(c.json);
        const AudioBubbleParams p = audioBubbleParamsFor(m);
        EXPECT_EQ(p.url, c.url);
        EXPECT_EQ(p.durationMs, c.durationMs);
        EXPECT_EQ(p.uploadKey, QString::fromLatin1(c.uploadKey));
        EXPECT_EQ(p.messageId, m.id);
    }
    // The waveform is checked apart from the table, since only the first row carries one.
    EXPECT_EQ(audioBubbleParamsFor(Message::fromJson(cases[0].json)).waveform, (QList<int>{10, 90, 40}));
}

} // namespace
} // namespace zelto::test
