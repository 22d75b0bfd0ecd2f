/*
 * Draws the bubble of an audio message and drives one platform player for it. The bubble's fields
 * for position, duration, state and speed are its picture of playback: player callbacks and user
 * actions change them, then refresh() sets the child widgets from them and the params. The player
 * is created on the first play, and its events feed those fields until the destructor drops the
 * subscriptions. A process-wide slot links the bubbles, so that a starting one can pause the one
 * before it. Player calls are coroutines that may outlive the bubble, so each holds the player by
 * itself.
 */
#include "zelto/widgets/voice_player.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/message.h"
#include "zelto/core/format.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/voice_heard.h"
#include "zelto/core/voice_levels.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"
#include "zelto/widgets/waveform_bars.h"

#include "framework/task.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

namespace {

Q_LOGGING_CATEGORY(lcVoicePlayer, "zelto-voice")

const QColor kPlayerBlue(0x0D, 0x6E, 0xFD);
const QColor kPaleBlue(0xE7, 0xF0, 0xFF);
const QColor kRestGrey(0xCB, 0xD5, 0xE1);

// The player started last, process-wide: the one to pause when another starts.
std::weak_ptr<platform::AudioPlayer> &nowPlaying() {
    // Weak, so the slot does not keep a player alive once its holders have let go; lock() then
    // gives null and there is nothing to pause.
    static std::weak_ptr<platform::AudioPlayer> slot;
    return slot;
}

// The round button paints itself from two values that AudioBubble::refresh() sets: the side of the
// message and the glyph. It has no playback state of its own.
class AudioPlayButton : public QAbstractButton {
public:
    AudioPlayButton(bool mine) : mine_(mine) {
        setObjectName(QStringLiteral("audio-play"));
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }
    void setGlyph(char32_t g) {
        if (g == glyph_) return;
        glyph_ = g;
        update();
    }
    char32_t glyph() const { return glyph_; }
    void setMine(bool mine) {
        mine_ = mine;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(mine_ ? QColor(255, 255, 255, 56) : kPaleBlue);
        p.drawEllipse(QRectF(rect()));
        p.setPen(mine_ ? QColor(Qt::white) : kPlayerBlue);
        p.setFont(lucideFont(16));
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(glyph_));
    }

private:
    bool mine_;
    char32_t glyph_ = 0xe13c;
};

// A 7 px disc at the left of a 12 px wide widget. The other 5 px are the gap to the time label,
// because the line's layout has zero spacing; hiding the dot removes the gap too.
class AudioDot : public QWidget {
public:
    AudioDot() {
        setObjectName(QStringLiteral("audio-unheard"));
        setFixedSize(12, 7);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kPlayerBlue);
        p.drawEllipse(QRectF(0, 0, 7, 7));
    }
};

class AudioSpeedPill : public QAbstractButton {
public:
    AudioSpeedPill() {
        setObjectName(QStringLiteral("audio-speed"));
        setToolTip(zelto::tr("Velocidade", "再生速度", "Speed"));
        setCursor(Qt::PointingHandCursor);
        setFont(kitFont(10, QFont::DemiBold));
        setFixedHeight(16);
    }
    void setMine(bool mine) {
        mine_ = mine;
        update();
    }
    // Text width plus 6 px on each side. The size depends on the current text, so refresh() sets
    // the text first and then fixes the width from this hint.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 12, 16}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(mine_ ? QColor(255, 255, 255, 56) : QColor(0xF1, 0xF5, 0xF9));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(mine_ ? QColor(Qt::white) : QColor(0x33, 0x41, 0x55));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool mine_ = false;
};

} // namespace

// Rethrows the stored exception to sort it by type, so `error` must not be null. Anything that is
// not an AudioError goes to the platform's own wording.
QString audioFailureText(const std::exception_ptr &error) {
    using Reason = platform::AudioError::Reason;
    try {
        std::rethrow_exception(error);
    } catch (const platform::AudioError &e) {
        switch (e.reason()) {
        case Reason::NoInput: return zelto::tr("Nenhum microfone encontrado", "マイクが見つかりません", "No microphone found");
        case Reason::NoRecorder:
            return zelto::tr("Gravador de áudio indisponível", "録音機能を利用できません", "Audio recorder unavailable");
        case Reason::Busy: return zelto::tr("Já está gravando", "すでに録音中です", "Already recording");
        case Reason::FileMissing:
            return zelto::tr("Arquivo de áudio não encontrado", "音声ファイルが見つかりません", "Audio file not found");
        case Reason::PlaybackFailed:
            return zelto::tr("Falha ao reproduzir o áudio", "音声を再生できませんでした", "Could not play the audio");
        // Leaves just the switch, so the error's own text is returned below.
        case Reason::Other: break;
        }
        return e.text();
    } catch (...) {
        return platform::audioErrorText(std::current_exception());
    }
}

AudioBubbleParams audioBubbleParamsFor(const Message &m, std::function<void()> onAllow) {
    AudioBubbleParams p;
    const std::optional<AttachmentMedia> media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
    // Media that is ready but has an empty play address falls through to the attachment's address,
    // and without that to the local path.
    if (media && media->ready() && !media->playUrl.isEmpty()) p.url = AppConfig::absChat(media->playUrl);
    else if (!m.attachmentUrl.isEmpty()) p.url = AppConfig::absChat(m.attachmentUrl);
    else p.url = m.localAttachmentPath;
    p.mine = m.isMine;
    p.title = m.attachmentName;
    // Duration and waveform are taken even from media that is not ready. Without media the
    // duration stays 0, which keeps seeking off until the player reports one.
    if (media) {
        p.durationMs = media->durationMs;
        p.waveform = media->waveform;
    }
    // A message that already has a server id gets no key even while pending. A non-empty key is
    // what makes refresh() show the percent instead of the time.
    if (m.id <= 0 && m.isPending()) p.uploadKey = m.clientMsgId;
    p.messageId = m.id;
    p.autoAllowed = MediaAutoDownload::I().allows(m);
    p.sizeBytes = m.attachmentSize;
    p.onAllow = std::move(onAllow);
    return p;
}

// A link has no message behind it: messageId stays 0, so heard() answers true and no dot shows,
// and no upload key or size is set.
AudioBubbleParams audioLinkParams(const QString &url, const QString &title, bool mine) {
    AudioBubbleParams p;
    p.url = url;
    p.title = title;
    p.mine = mine;
    p.autoAllowed = true;
    return p;
}

AudioBubble::AudioBubble(AudioBubbleParams params, QWidget *parent) : QWidget(parent), params_(std::move(params)) {
    setObjectName(QStringLiteral("audio-bubble"));
    setFixedWidth(kWidth);
    // A duration of 0 means unknown throughout: the progress stays at the start and seeking is
    // off.
    if (params_.durationMs > 0) duration_ = framework::Duration(params_.durationMs);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *button = new AudioPlayButton(params_.mine);
    // Kept as a plain QWidget pointer because the button's class is local to this source;
    // refresh() casts it back, so nothing else may be stored here.
    playButton_ = button;
    connect(button, &QAbstractButton::clicked, this, [this] { framework::detach(toggle(), QStringLiteral("audio-toggle")); });
    row->addWidget(button, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    wave_ = new WaveformBars;
    wave_->setObjectName(QStringLiteral("audio-wave"));
    wave_->setBarsHeight(26);
    column->addWidget(wave_);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    dot_ = new AudioDot;
    line->addWidget(dot_);
    time_ = new ElidedLabel;
    time_->setObjectName(QStringLiteral("audio-time"));
    QFont tf = kitFont(11);
    time_->setFont(tf);
    line->addWidget(time_, 1);
    // Shares the line with the time label; refresh() shows exactly one of the two.
    upload_ = new QLabel;
    upload_->setObjectName(QStringLiteral("audio-upload"));
    upload_->setFont(tf);
    line->addWidget(upload_, 1);
    auto *speed = new AudioSpeedPill;
    speedButton_ = speed;
    connect(speed, &QAbstractButton::clicked, this, [this] { cycleSpeed(); });
    line->addWidget(speed);
    column->addLayout(line);

    titleLine_ = new ElidedLabel;
    titleLine_->setObjectName(QStringLiteral("audio-title"));
    titleLine_->setFont(kitFont(10));
    column->addWidget(titleLine_);
    row->addLayout(column, 1);

    connect(&AudioHeard::I(), &AudioHeard::changed, this, [this] { refresh(); });
    ChatController::I().uploadProgress.listen(this, [this](const QMap<QString, double> &) { refresh(); });
    // Comes last, since refresh() dereferences all the child pointers set above.
    refresh();
}

AudioBubble::~AudioBubble() {
    // The callbacks capture `this`, and the player may live on in a coroutine, so they are dropped
    // before anything else.
    subscriptions_.clear();
    if (player_) {
        // Another bubble may have taken the slot since, so it is cleared only while it still names
        // this player.
        if (nowPlaying().lock() == player_) nowPlaying().reset();
        // Released once its stop is done; the bubble is gone by then.
        auto stopLater = [](std::shared_ptr<platform::AudioPlayer> player) -> QCoro::Task<void> {
            try {
                co_await player->stop();
            } catch (...) {
            }
        };
        // The player is passed as a parameter, not captured: parameters are kept in the
        // coroutine's frame, while captures would vanish with the lambda when the destructor ends.
        framework::detach(stopLater(player_), QStringLiteral("audio-release"));
    }
}

void AudioBubble::setParams(AudioBubbleParams params) {
    // Compares with the old params, so it must run before they are replaced. Once a player exists,
    // the duration it reported is kept over the message's value.
    if (params.durationMs > 0 && params.durationMs != params_.durationMs && !player_)
        duration_ = framework::Duration(params.durationMs);
    params_ = std::move(params);
    refresh();
}

platform::AudioPlayer &AudioBubble::p() {
    if (!player_) newPlayer();
    return *player_;
}

// Creates the player and ties its events to the bubble's fields. toggle() reaches this through
// p(), so a bubble that was never played has no player, and other methods must test for null.
void AudioBubble::newPlayer() {
    player_ = platform::newAudioPlayer();
    subscriptions_.push_back(player_->onPosition([this](framework::Duration d) {
        position_ = d;
        refresh();
    }));
    subscriptions_.push_back(player_->onDuration([this](framework::Duration d) {
        duration_ = d;
        refresh();
    }));
    subscriptions_.push_back(player_->onState([this](platform::AudioPlayerState s) {
        playerState_ = s;
        refresh();
    }));
    subscriptions_.push_back(player_->onComplete([this] {
        // Back to the start, so that the next play begins at 0 rather than at the end.
        position_ = framework::Duration{0};
        refresh();
    }));
    subscriptions_.push_back(player_->onError([this](const QString &text) {
        qCWarning(lcVoicePlayer) << "playback interrupted:" << text;
        // Marks the state as stopped so that the next press plays instead of pausing. The position
        // is kept, and play starts from it.
        playerState_ = platform::AudioPlayerState::stopped;
        refresh();
    }));
}

QCoro::Task<void> AudioBubble::toggle() {
    if (!params_.autoAllowed && params_.onAllow) params_.onAllow();
    // The bubble can be deleted during any co_await below. After each one, `self` must be checked
    // before a member is touched.
    QPointer<AudioBubble> self(this);
    try {
        if (playerState_ == platform::AudioPlayerState::playing) {
            // The local copy keeps the player alive across the wait even if the bubble goes.
            auto player = player_;
            if (player) co_await player->pause();
            co_return;
        }
        if (auto other = nowPlaying().lock(); other && other != player_) {
            try {
                co_await other->pause();
            } catch (...) {
                // Failing to pause the other audio is logged and does not stop this one from
                // starting.
                qCWarning(lcVoicePlayer) << "could not pause the other audio:"
                                         << platform::audioErrorText(std::current_exception());
            }
            if (!self) co_return;
        }
        p();
        auto player = player_;
        // The slot is taken before play is awaited, so a bubble started during that wait already
        // finds this player and pauses it.
        nowPlaying() = player;
        if (!params_.mine && params_.messageId > 0) AudioHeard::I().markHeard(params_.messageId);
        // A paused player keeps its own position, and seek() has already passed on any move made
        // meanwhile, so no start position is needed.
        if (playerState_ == platform::AudioPlayerState::paused) {
            co_await player->resume();
            co_return;
        }
        // Nonzero after a seek before the first play, or after an interrupted playback.
        const framework::Duration from = position_.count() > 0 ? position_ : framework::Duration{0};
        co_await player->play(source(), from);
        if (!self) co_return;
        started_ = true;
        // The speed may have been chosen before a player existed, so it is applied after the
        // start. A failure here is dropped and playback goes on.
        if (speed_ != 1.0) {
            try {
                co_await player->setRate(speed_);
            } catch (...) {
            }
        }
    } catch (...) {
        // A failed play, pause or resume ends here: the button shows play again.
        const QString text = audioFailureText(std::current_exception());
        qCWarning(lcVoicePlayer) << "playback failure:" << platform::audioErrorText(std::current_exception());
        // The failure is logged even when the bubble is gone; the fields and the toast need it to
        // exist.
        if (!self) co_return;
        playerState_ = platform::AudioPlayerState::stopped;
        refresh();
        toast(text);
    }
}

void AudioBubble::seek(double fraction) {
    const qint64 d = duration_.count();
    if (d == 0) return;
    // Rounded to whole milliseconds: 0.25 of 8000 ms gives 2000 ms, and a fraction of 1.3 is
    // clamped to the end.
    const auto target = framework::Duration(static_cast<qint64>(std::round(std::clamp(fraction, 0.0, 1.0) * d)));
    // Set at once, so the bar moves without waiting for the player to report the position.
    position_ = target;
    refresh();
    // Before the first play there is nothing to move in the player; toggle() later hands position_
    // to play() as the start.
    const bool live = started_ || playerState_ == platform::AudioPlayerState::playing ||
                      playerState_ == platform::AudioPlayerState::paused;
    if (!live || !player_) return;
    auto seekQuietly = [](std::shared_ptr<platform::AudioPlayer> player, framework::Duration to) -> QCoro::Task<void> {
        try {
            co_await player->seek(to);
        } catch (...) {
        }
    };
    framework::detach(seekQuietly(player_, target), QStringLiteral("audio-seek"));
}

void AudioBubble::cycleSpeed() {
    double next = 1.0;
    const auto n = std::size(kSpeeds);
    // Finds the current speed and takes its successor, wrapping at the end: 2.0 is at index 2, and
    // (2 + 1) % 3 gives index 0, which is 1.0. A speed outside the list would go to 1.0.
    for (std::size_t i = 0; i < n; ++i)
        if (kSpeeds[i] == speed_) next = kSpeeds[(i + 1) % n];
    speed_ = next;
    refresh();
    // Without a player the choice waits in speed_ until toggle() applies it.
    if (!player_) return;
    auto rateQuietly = [](std::shared_ptr<platform::AudioPlayer> player, double rate) -> QCoro::Task<void> {
        try {
            co_await player->setRate(rate);
        } catch (...) {
        }
    };
    framework::detach(rateQuietly(player_, speed_), QStringLiteral("audio-speed"));
}

bool AudioBubble::heard() const {
    if (params_.mine || params_.messageId <= 0) return true;
    const std::optional<bool> h = AudioHeard::I().heard(params_.messageId);
    // An unknown answer counts as heard, so the dot shows only on a definite "not heard".
    return !h || *h;
}

QString AudioBubble::speedText(double speed) {
    const QString number = speed == std::floor(speed) ? QString::number(static_cast<int>(speed)) : QString::number(speed);
    return number + QStringLiteral("×");
}

// Shows the position while playing or whenever it is past 0, otherwise the duration. With no
// duration the title takes its place, or "0:00" if that is empty too.
QString AudioBubble::timeText() const {
    QString text;
    if (playerState_ == platform::AudioPlayerState::playing || position_.count() > 0)
        text = fmtVoice(position_);
    else if (duration_.count() == 0)
        text = params_.title.isEmpty() ? QStringLiteral("0:00") : params_.title;
    else
        text = fmtVoice(duration_);
    if (!params_.autoAllowed && params_.sizeBytes > 0) text += QStringLiteral(" · ") + formatBytes(params_.sizeBytes);
    return text;
}

// Safe to repeat: it derives the whole view from the fields and keeps nothing of its own. Call it
// after changing a field that shows.
void AudioBubble::refresh() {
    const bool mine = params_.mine;
    auto *button = static_cast<AudioPlayButton *>(playButton_);
    button->setMine(mine);
    const bool playing = playerState_ == platform::AudioPlayerState::playing;
    // Media that is not auto-allowed keeps its own glyph even while playing, since that test comes
    // first.
    button->setGlyph(!params_.autoAllowed ? 0xe0b2 : playing ? 0xe12e : 0xe13c);

    wave_->setBars(params_.waveform);
    const qint64 d = duration_.count();
    // The zero test avoids dividing by an unknown duration; the clamp covers a position reported
    // past the end. 3000 of 12000 ms gives 0.25.
    wave_->setProgress(d == 0 ? 0.0 : std::clamp(double(position_.count()) / double(d), 0.0, 1.0));
    if (mine) wave_->setColors(Qt::white, QColor(255, 255, 255, 97));
    else wave_->setColors(kPlayerBlue, kRestGrey);
    // This runs on each position event, so the callback is set only when missing. Taking it away
    // also ends a drag in progress inside the bars.
    if (d != 0 && params_.autoAllowed) {
        if (!wave_->seekable()) wave_->setOnSeek([this](double f) { seek(f); });
    } else if (wave_->seekable()) {
        wave_->setOnSeek({});
    }

    dot_->setVisible(!heard());
    const bool uploading = !params_.uploadKey.isEmpty();
    time_->setVisible(!uploading);
    upload_->setVisible(uploading);
    const QColor textColor = mine ? QColor(255, 255, 255, 220) : QColor(0x47, 0x55, 0x69);
    const QString style = QStringLiteral("color: %1;").arg(textColor.name(QColor::HexArgb));
    if (uploading) {
        // A key with no entry counts as 0, so the label starts at 0%; 0.456 reads 46%.
        const double progress = ChatController::I().uploadProgress.value().value(params_.uploadKey, 0.0);
        upload_->setText(zelto::tr("Enviando", "送信中", "Uploading") + QLatin1Char(' ') +
                         QString::number(static_cast<int>(std::round(progress * 100))) + QLatin1Char('%'));
        upload_->setStyleSheet(style);
    } else {
        time_->setText(timeText());
        time_->setStyleSheet(style);
    }
    auto *speed = static_cast<AudioSpeedPill *>(speedButton_);
    speed->setMine(mine);
    speed->setText(speedText(speed_));
    speed->setFixedWidth(speed->sizeHint().width());

    // With no duration, timeText() may already show the title, so this line stays hidden then.
    // Names starting with "audio-" are not shown here either.
    const bool showTitle = !params_.title.isEmpty() && !params_.title.startsWith(QLatin1String("audio-")) && d != 0;
    titleLine_->setVisible(showTitle);
    if (showTitle) {
        titleLine_->setText(params_.title);
        titleLine_->setStyleSheet(mine ? QStringLiteral("color: rgba(255,255,255,180);")
                                       : QStringLiteral("color: #94A3B8;"));
    }
}

} // namespace zelto
