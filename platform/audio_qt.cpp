// The real recorder and player: Qt Multimedia (GStreamer on Linux). The
// recorder writes MPEG-4 audio with AAC through QMediaRecorder and reads the
// level from a QAudioSource on the same input. Linux has no microphone
// permission: the microphone always counts as allowed, and a machine without
// an input device (or without a sound server to list one) fails to start with
// that reason. Every wait has a limit, so a missing device or a stuck
// pipeline ends in an AudioError, never in a hang.

#include "platform/audio.h"
#include "platform/audio_wait.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioSource>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QUrl>

#include <cmath>
#include <limits>

namespace platform {

Q_LOGGING_CATEGORY(lcAudio, "zelto-audio")

namespace {

// Bounds the player's play only. The recorder's start is bounded per attempt by kSamplesLimit:
// three silent attempts of 3000 ms make it fail after about nine seconds.
constexpr framework::Duration kStartLimit{8000};
// How long a new recording may take to deliver its first samples, and how
// many times its pipeline is built before the start fails.
constexpr framework::Duration kSamplesLimit{3000};
constexpr int kStartAttempts = 3;
constexpr framework::Duration kStopLimit{8000};
constexpr framework::Duration kStateLimit{3000};

QString noRecorderText() { return QStringLiteral("Gravador de áudio indisponível"); }

// Holds a capture session, its input and a recorder from start until teardown; a non-null
// recorder_ is what marks a recording as open, also while paused. A second audio source on the
// same device measures the level, independent of the file being written.
class QtAudioRecorder final : public AudioRecorder {
public:
    // The flag drops first: a coroutine still suspended in a wait holds its own copy of the
    // pointer and learns from it that the members are gone.
    ~QtAudioRecorder() override {
        *alive_ = false;
        teardown();
    }

    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<bool> requestPermission() override { co_return true; }

    QCoro::Task<void> start(QString path, AudioRecordSettings settings) override {
        // recorder_ is already set while an earlier start is still waiting for samples, so a
        // second start is refused then too.
        if (recorder_) throw AudioError(QStringLiteral("Já está gravando"), AudioError::Reason::Busy);
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) throw AudioError(QStringLiteral("Nenhum microfone encontrado"), AudioError::Reason::NoInput);
        // The copy in the coroutine frame keeps the flag readable after the object is destroyed;
        // `this` may be used after a co_await only once the flag has been checked.
        auto alive = alive_;
        path_ = path;
        // The recorder says "recording" as soon as its pipeline is built, but
        // now and then (most often on a busy machine) no samples ever reach
        // its encoder, and stopping then leaves a file without an audio track.
        // The recording runs once its duration moves, which only samples at
        // the encoder do; a pipeline that stays silent is built once more.
        for (int attempt = 1;; ++attempt) {
            const Attempt result = co_await startOnce(device, path, settings);
            if (!*alive) throw AudioError(noRecorderText(), AudioError::Reason::NoRecorder);
            if (result.running) break;
            // The pipeline is released before its file is removed, so that nothing still writes to
            // it and the next attempt starts on a free path.
            teardown();
            QFile::remove(path);
            // Only a silent attempt is repeated. An error from the backend ends the start at once
            // with its own text, while silence on attempts 1 and 2 builds the pipeline again and
            // on attempt 3 fails with NoRecorder.
            if (result.error.isEmpty() && attempt < kStartAttempts) {
                qCWarning(lcAudio) << "no samples reached the recorder; building it again";
                continue;
            }
            const QString text = !result.error.isEmpty() ? result.error : noRecorderText();
            qCWarning(lcAudio) << "recording did not start:" << text;
            throw AudioError(text, result.error.isEmpty() ? AudioError::Reason::NoRecorder : AudioError::Reason::Other);
        }
        // The level starts only once the recording runs, so failed attempts report no amplitude.
        startLevels(device, settings.levelPeriod);
    }

    QCoro::Task<void> pause() override {
        if (!recorder_) throw AudioError(noRecorderText(), AudioError::Reason::NoRecorder);
        auto act = [this] { recorder_->pause(); };
        co_await changeState(QMediaRecorder::PausedState, act);
        // Reached only if the recorder really paused; on failure changeState throws and the level
        // source keeps running.
        if (levelSource_) levelSource_->suspend();
    }

    QCoro::Task<void> resume() override {
        if (!recorder_) throw AudioError(noRecorderText(), AudioError::Reason::NoRecorder);
        auto act = [this] { recorder_->record(); };
        co_await changeState(QMediaRecorder::RecordingState, act);
        if (levelSource_) levelSource_->resume();
    }

    QCoro::Task<std::optional<QString>> stop() override {
        if (!recorder_) co_return std::nullopt;
        auto alive = alive_;
        stopLevels();
        const QString path = path_;
        // Both signals are connected before stop is called, so a state change during the call is
        // not missed. An error or the time limit ends the wait as well; the outcome is not
        // examined here, because the file's existence decides the result below.
        if (recorder_->recorderState() != QMediaRecorder::StoppedState) {
            AudioWait stopped;
            QObject::connect(recorder_.get(), &QMediaRecorder::recorderStateChanged, recorder_.get(),
                             [stopped](QMediaRecorder::RecorderState s) mutable {
                                 if (s == QMediaRecorder::StoppedState) stopped.fire();
                             });
            QObject::connect(recorder_.get(), &QMediaRecorder::errorOccurred, recorder_.get(),
                             [stopped](QMediaRecorder::Error, const QString &) mutable { stopped.fire(); });
            recorder_->stop();
            co_await stopped.until(kStopLimit);
            if (!*alive) co_return std::nullopt;
        }
        // The location must be read before teardown destroys the recorder. The null check is
        // needed because another call may have torn it down during the wait.
        const QUrl actual = recorder_ ? recorder_->actualLocation() : QUrl();
        teardown();
        // The backend may have written to another name than the one requested; without a local
        // location the requested path is assumed.
        const QString written = actual.isLocalFile() ? actual.toLocalFile() : path;
        if (!QFile::exists(written)) co_return std::nullopt;
        co_return written;
    }

    // Removes both the file that stop reports and the requested path, since the two can differ.
    // The path is copied before the wait because the object may be gone afterwards.
    QCoro::Task<void> cancel() override {
        const QString path = path_;
        const std::optional<QString> written = co_await stop();
        if (written) QFile::remove(*written);
        if (!path.isEmpty()) QFile::remove(path);
    }

private:
    // Runs `act` and waits until the recorder reports `target`, an error or the time limit. It
    // throws the backend's text if there was an error, and NoRecorder if nothing came in time. The
    // caller must make sure that recorder_ is set.
    template <typename Act>
    QCoro::Task<void> changeState(QMediaRecorder::RecorderState target, Act act) {
        auto alive = alive_;
        // Without this a recorder already in the target state would send no change, and the wait
        // would run to its limit and fail.
        if (recorder_->recorderState() == target) co_return;
        AudioWait changed;
        auto error = std::make_shared<QString>();
        auto c1 = QObject::connect(recorder_.get(), &QMediaRecorder::recorderStateChanged, recorder_.get(),
                                   [changed, target](QMediaRecorder::RecorderState s) mutable {
                                       if (s == target) changed.fire();
                                   });
        // An empty text is replaced because a non-empty string is the only sign of an error after
        // the wait.
        auto c2 = QObject::connect(recorder_.get(), &QMediaRecorder::errorOccurred, recorder_.get(),
                                   [changed, error](QMediaRecorder::Error, const QString &text) mutable {
                                       *error = text.isEmpty() ? noRecorderText() : text;
                                       changed.fire();
                                   });
        act();
        const bool fired = co_await changed.until(kStateLimit);
        if (!*alive) throw AudioError(noRecorderText(), AudioError::Reason::NoRecorder);
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        if (!error->isEmpty()) throw AudioError(*error);
        if (!fired) throw AudioError(noRecorderText(), AudioError::Reason::NoRecorder);
    }

    void startLevels(const QAudioDevice &device, framework::Duration period) {
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // The device's own format serves as well, since samples are normalized before they are
        // compared.
        if (!device.isFormatSupported(format)) format = device.preferredFormat();
        levelSource_ = std::make_unique<QAudioSource>(device, format);
        QIODevice *io = levelSource_->start();
        peak_ = -1;
        if (io) {
            // The audio source is the connection's context, so the handler ends with it. Samples
            // of all channels count alike towards the peak, and an incomplete one at the end is
            // ignored: 5 bytes of Int16 give two samples.
            QObject::connect(io, &QIODevice::readyRead, levelSource_.get(), [this, io, format] {
                const QByteArray data = io->readAll();
                const int frame = format.bytesPerSample();
                if (frame <= 0) return;
                for (qsizetype i = 0; i + frame <= data.size(); i += frame) {
                    const float v = std::fabs(format.normalizedSampleValue(data.constData() + i));
                    if (v > peak_) peak_ = v;
                }
            });
        } else {
            qCWarning(lcAudio) << "microphone level unavailable";
        }
        // Each tick reports the highest absolute sample since the previous one and starts afresh.
        // A peak of 0.5 gives 20 * log10(0.5), about -6 dBFS; a peak of 0 would have no finite
        // logarithm and is reported as minus infinity. The timer runs even if the source did not
        // open, so silence is then reported.
        levelTimer_.setCallback([this] {
            const double peak = peak_;
            peak_ = -1;
            // No data in the period counts as silence.
            amplitude_.fire(peak > 0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity());
        });
        levelTimer_.start(period, true);
    }

    // Harmless when no level is being measured; teardown calls it again after stop has done so.
    void stopLevels() {
        levelTimer_.stop();
        if (levelSource_) levelSource_->stop();
        levelSource_.reset();
    }

    // The outcome of one start: running, failed with a text, or neither, which means that no
    // samples came in time.
    struct Attempt {
        bool running = false;
        QString error;
    };

    // Builds a fresh pipeline and waits for its first samples. A failed attempt leaves the
    // pipeline in place, and the caller has to tear it down. The parameters are taken by value
    // because the coroutine uses its own frame across the wait.
    QCoro::Task<Attempt> startOnce(QAudioDevice device, QString path, AudioRecordSettings settings) {
        session_ = std::make_unique<QMediaCaptureSession>();
        input_ = std::make_unique<QAudioInput>(device);
        recorder_ = std::make_unique<QMediaRecorder>();
        session_->setAudioInput(input_.get());
        session_->setRecorder(recorder_.get());
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder_->setMediaFormat(format);
        recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        recorder_->setAudioBitRate(settings.bitRate);
        recorder_->setAudioSampleRate(settings.sampleRate);
        recorder_->setAudioChannelCount(settings.channels);
        recorder_->setOutputLocation(QUrl::fromLocalFile(path));

        auto alive = alive_;
        AudioWait running;
        auto error = std::make_shared<QString>();
        QObject::connect(recorder_.get(), &QMediaRecorder::durationChanged, recorder_.get(),
                         [running](qint64 recorded) mutable {
                             if (recorded > 0) running.fire();
                         });
        QObject::connect(recorder_.get(), &QMediaRecorder::errorOccurred, recorder_.get(),
                         [running, error](QMediaRecorder::Error, const QString &text) mutable {
                             *error = text.isEmpty() ? noRecorderText() : text;
                             running.fire();
                         });
        recorder_->record();
        const bool fired = co_await running.until(kSamplesLimit);
        Attempt result;
        // Touches no members: the object is gone, and start checks the flag itself before it looks
        // at the result.
        if (!*alive) co_return result;
        result.error = *error;
        // State and duration are asked again, since the wait only tells that samples arrived at
        // some point, not that the recording still runs.
        result.running = fired && error->isEmpty() && recorder_->recorderState() == QMediaRecorder::RecordingState &&
                         recorder_->duration() > 0;
        co_return result;
    }

    // Signals are disconnected first so that dismantling does not call the handlers. The session
    // then lets go of recorder and input before these are destroyed. It may be called with nothing
    // built.
    void teardown() {
        stopLevels();
        if (recorder_) QObject::disconnect(recorder_.get(), nullptr, nullptr, nullptr);
        if (session_) {
            session_->setRecorder(nullptr);
            session_->setAudioInput(nullptr);
        }
        recorder_.reset();
        input_.reset();
        session_.reset();
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QAudioInput> input_;
    std::unique_ptr<QMediaRecorder> recorder_;
    std::unique_ptr<QAudioSource> levelSource_;
    framework::Timer levelTimer_;
    // The highest absolute sample of the current period, 0 to 1; -1 while no data has come.
    double peak_ = -1;
    QString path_;
};

// Turns the signals of a QMediaPlayer into those of AudioPlayer. Only play waits for the backend;
// the other operations pass the request on and complete at once, and their effect shows later
// through the signals.
class QtAudioPlayer final : public AudioPlayer {
public:
    QtAudioPlayer() {
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        QMediaPlayer *p = player_.get();
        QObject::connect(p, &QMediaPlayer::positionChanged, p,
                         [this](qint64 ms) { position_.fire(framework::Duration(ms)); });
        QObject::connect(p, &QMediaPlayer::durationChanged, p,
                         [this](qint64 ms) { duration_.fire(framework::Duration(ms)); });
        // Qt also reports its stopped state when the media ends; it must not overwrite completed,
        // or listeners could not tell a finished playback from a stopped one.
        QObject::connect(p, &QMediaPlayer::playbackStateChanged, p, [this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState) setState(AudioPlayerState::playing);
            else if (s == QMediaPlayer::PausedState) setState(AudioPlayerState::paused);
            else if (current_ != AudioPlayerState::completed) setState(AudioPlayerState::stopped);
        });
        // The state changes before complete_ fires, so a listener asking state() already gets
        // completed.
        QObject::connect(p, &QMediaPlayer::mediaStatusChanged, p, [this](QMediaPlayer::MediaStatus s) {
            if (s != QMediaPlayer::EndOfMedia) return;
            setState(AudioPlayerState::completed);
            complete_.fire();
        });
        // The text is stored before the wait is ended, because play reads lastError_ when it
        // continues. Outside a pending play, listeners learn of the failure through the state and
        // error signals alone.
        QObject::connect(p, &QMediaPlayer::errorOccurred, p, [this](QMediaPlayer::Error, const QString &text) {
            lastError_ = text.isEmpty() ? QStringLiteral("Falha ao reproduzir o áudio") : text;
            qCWarning(lcAudio) << "playback failed:" << lastError_;
            if (playWait_) playWait_->fire();
            setState(AudioPlayerState::stopped);
            error_.fire(lastError_);
        });
    }
    ~QtAudioPlayer() override {
        *alive_ = false;
        // Disconnected before stop, so that the resulting state change does not reach listeners of
        // an object being destroyed.
        QObject::disconnect(player_.get(), nullptr, nullptr, nullptr);
        player_->stop();
    }

    QCoro::Task<void> play(QString source, framework::Duration from) override {
        auto alive = alive_;
        // A failure of the previous playback must not be taken for one of this start.
        lastError_.clear();
        // The prefix test covers https as well; anything else is taken as a local path.
        const QUrl url = source.startsWith(QLatin1String("http")) ? QUrl(source) : QUrl::fromLocalFile(source);
        if (url.isLocalFile() && !QFile::exists(url.toLocalFile()))
            throw AudioError(QStringLiteral("Arquivo de áudio não encontrado"), AudioError::Reason::FileMissing);
        auto wait = std::make_shared<AudioWait>();
        playWait_ = wait;
        // Playing counts once the media is known to be readable: a corrupt
        // file reports playing first and its error just after.
        QMediaPlayer *p = player_.get();
        // Needs both a playing state and readable media, which may come in either order, so it is
        // connected to both signals. It captures the wait and the player rather than `this`.
        auto check = [wait, p] {
            const auto status = p->mediaStatus();
            if (p->playbackState() == QMediaPlayer::PlayingState &&
                (status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::BufferingMedia ||
                 status == QMediaPlayer::EndOfMedia))
                wait->fire();
        };
        auto conn = QObject::connect(p, &QMediaPlayer::playbackStateChanged, p, check);
        auto conn2 = QObject::connect(p, &QMediaPlayer::mediaStatusChanged, p, check);
        // Media already loaded is not opened again; playing the same source twice reuses it.
        if (player_->source() != url) player_->setSource(url);
        if (from.count() > 0) player_->setPosition(from.count());
        player_->play();
        const bool fired = co_await wait->until(kStartLimit);
        if (!*alive) throw AudioError(QStringLiteral("Falha ao reproduzir o áudio"), AudioError::Reason::PlaybackFailed);
        QObject::disconnect(conn);
        QObject::disconnect(conn2);
        playWait_.reset();
        // Checked before the time limit, so that the backend's own text wins over the general one.
        if (!lastError_.isEmpty()) throw AudioError(lastError_);
        if (!fired) {
            // Stops the late player, which might otherwise begin to sound after play has reported
            // failure.
            player_->stop();
            throw AudioError(QStringLiteral("Falha ao reproduzir o áudio"), AudioError::Reason::PlaybackFailed);
        }
        // The position set before loading may not have taken effect. With `from` at 5000 ms and
        // playback at 0 it is set again; at 5040 ms it is left alone.
        if (from.count() > 0 && player_->position() < from.count()) player_->setPosition(from.count());
    }
    QCoro::Task<void> pause() override {
        player_->pause();
        co_return;
    }
    QCoro::Task<void> resume() override {
        // After a failure resume keeps throwing the stored text until another play clears it.
        if (!lastError_.isEmpty()) throw AudioError(lastError_);
        player_->play();
        co_return;
    }
    QCoro::Task<void> seek(framework::Duration position) override {
        player_->setPosition(position.count());
        co_return;
    }
    QCoro::Task<void> setRate(double rate) override {
        player_->setPlaybackRate(rate);
        co_return;
    }
    QCoro::Task<void> stop() override {
        player_->stop();
        co_return;
    }
    AudioPlayerState state() const override { return current_; }

private:
    // Repeated reports of one state reach listeners once. current_ is set before the signal fires,
    // so state() agrees with the value they are given.
    void setState(AudioPlayerState s) {
        if (s == current_) return;
        current_ = s;
        state_.fire(s);
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<QAudioOutput> output_;
    // Declared after output_ and therefore destroyed before it, so the player never outlives the
    // output it plays to.
    std::unique_ptr<QMediaPlayer> player_;
    // Set only while play waits for its start; shared with the error handler, which uses it to end
    // that wait early.
    std::shared_ptr<AudioWait> playWait_;
    AudioPlayerState current_ = AudioPlayerState::stopped;
    QString lastError_;
};

} // namespace

std::unique_ptr<AudioRecorder> newQtAudioRecorder() { return std::make_unique<QtAudioRecorder>(); }
std::unique_ptr<AudioPlayer> newQtAudioPlayer() { return std::make_unique<QtAudioPlayer>(); }

} // namespace platform
