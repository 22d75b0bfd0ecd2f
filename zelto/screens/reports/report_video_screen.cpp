/*
 * Plays one video in a stack of three pages: opening, ready and failed. The constructor builds the
 * pages and then calls start(), which makes the player, puts a relay in front when sign-in is
 * needed, opens the address and begins playback. phase_ decides what is shown and allowed:
 * togglePlay() and seekTo() do nothing outside Ready. Player changes and user actions end in
 * refresh(), which redraws from the current state. The waits can outlast the screen, so a QPointer
 * is checked after each.
 */
#include "zelto/screens/reports/report_video_screen.h"

#include "zelto/screens/reports/report_fields.h"
#include "zelto/core/api.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "platform/auth_media_source.h"
#include "framework/task.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

using namespace report_ui;

namespace {


// The played and buffered parts; a press or a drag seeks.
class SeekBar : public QWidget {
public:
    SeekBar(ReportVideoScreen *screen) : screen_(screen) {
        setFixedHeight(18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto *player = screen_->player();
        const QRectF track(0, height() / 2.0 - 2, width(), 4);
        p.fillRect(track, QColor(255, 255, 255, 50));
        if (!player) return;
        const double length = double(player->duration().count());
        // A length of 0 would divide by zero, so nothing counts as played then. Position 30000 of
        // 120000 gives 0.25, or 100 of a 400 wide bar.
        const double played = length > 0 ? std::clamp(player->position().count() / length, 0.0, 1.0) : 0;
        // The buffered part is painted first so that the played part covers it.
        p.fillRect(QRectF(track.x(), track.y(), track.width() * std::clamp(player->buffered(), 0.0, 1.0), track.height()),
                   QColor(255, 255, 255, 110));
        p.fillRect(QRectF(track.x(), track.y(), track.width() * played, track.height()), QColor(0xFFEF4444));
    }
    void mousePressEvent(QMouseEvent *e) override { seekAt(e->position().x()); }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (e->buttons() & Qt::LeftButton) seekAt(e->position().x());
    }

private:
    void seekAt(double x) {
        const auto *player = screen_->player();
        if (!player || width() <= 0) return;
        // A drag keeps sending moves past the widget's edges, so x can be negative or beyond the
        // width: 450 on a 400 wide bar becomes 1.0, the end.
        const double f = std::clamp(x / width(), 0.0, 1.0);
        screen_->seekTo(framework::Duration(qint64(f * double(player->duration().count()))));
    }
    ReportVideoScreen *screen_;
};

} // namespace

ReportVideoScreen::ReportVideoScreen(QString url, QString name, bool auth, QWidget *parent)
    : QWidget(parent), url_(std::move(url)), name_(std::move(name)), auth_(auth) {
    setObjectName(QStringLiteral("report-video"));
    // A QWidget subclass needs this for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#report-video{background:#0F172A;}"));
    auto *bar = new QAppBar(name_);
    bar->setObjectName(QStringLiteral("app-bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#app-bar{background:#0F172A;} QToolButton{color:white;}"));
    if (auto *title = bar->findChild<QLabel *>(QStringLiteral("app-bar-title"))) title->setStyleSheet(QStringLiteral("color:white;"));

    body_ = new QStackedWidget;
    auto *spinBox = new QWidget;
    auto *spinCol = new QVBoxLayout(spinBox);
    auto *spinner = new Spinner(32, Qt::white);
    spinner->setObjectName(QStringLiteral("report-video-spinner"));
    spinCol->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(spinBox);

    auto *ready = new QWidget;
    auto *readyCol = new QVBoxLayout(ready);
    readyCol->setContentsMargins(12, 0, 12, 12);
    frame_ = new QLabel;
    frame_->setObjectName(QStringLiteral("report-video-frame"));
    frame_->setAlignment(Qt::AlignCenter);
    frame_->setMinimumSize(1, 1);
    // Otherwise the pixmap's size would become the label's size hint, and the layout would follow
    // the picture instead of the picture following the layout.
    frame_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    readyCol->addWidget(frame_, 1);
    seek_ = new SeekBar(this);
    seek_->setObjectName(QStringLiteral("report-video-seek"));
    readyCol->addWidget(seek_);
    play_ = new QPushButton;
    play_->setObjectName(QStringLiteral("report-video-play"));
    play_->setFlat(true);
    play_->setIconSize(QSize(40, 40));
    play_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    connect(play_, &QPushButton::clicked, this, [this] { togglePlay(); });
    readyCol->addWidget(play_, 0, Qt::AlignHCenter);
    body_->addWidget(ready);

    auto *failed = new QWidget;
    failed->setObjectName(QStringLiteral("report-video-error"));
    auto *failCol = new QVBoxLayout(failed);
    failCol->addStretch(1);
    auto *message = new QLabel(zelto::tr("Não foi possível tocar o vídeo aqui.", "ここでは動画を再生できませんでした。", "Could not play the video here."));
    message->setStyleSheet(QStringLiteral("color:white;"));
    message->setAlignment(Qt::AlignCenter);
    failCol->addWidget(message);
    auto *outside = new QPushButton(lucideIcon(kExternalGlyph, Qt::white, 16),
                                    zelto::tr("Abrir fora do app", "アプリの外で開く", "Open outside the app"));
    outside->setObjectName(QStringLiteral("report-video-outside"));
    outside->setStyleSheet(QStringLiteral("QPushButton{color:white;border:1px solid white;border-radius:8px;padding:8px 14px;background:transparent;}"));
    // The system gets the address only, never the app's headers.
    connect(outside, &QPushButton::clicked, this, [this] { framework::detach(Nav::openExternal(url_)); });
    failCol->addWidget(outside, 0, Qt::AlignHCenter);
    failCol->addStretch(1);
    body_->addWidget(failed);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(bar);
    col->addWidget(body_, 1);
    // Comes last, because start() runs at once up to its first wait and refresh() needs the pages
    // and widgets above.
    framework::detach(start());
}

ReportVideoScreen::~ReportVideoScreen() {
    // The subscription goes before the player: `self` in its callback is still set during this
    // destructor, so a late change would refresh a half-destroyed screen. The relay is a child,
    // deleted afterwards by the base class, so it outlives the player that reads from it.
    changedSub_.reset();
    player_.reset();
}

QCoro::Task<void> ReportVideoScreen::start() {
    QPointer<ReportVideoScreen> self(this);
    player_ = platform::newVideoPlayer();
    changedSub_ = player_->onChanged([self] {
        if (self) self->refresh();
    });
    // Stays the address to play when no relay is wanted or the relay does not start.
    played_ = url_;
    if (auth_) {
        // The sign-in goes only to the back office's own host.
        const QUrl target(url_);
        platform::HeaderList headers;
        // For another host the relay runs with an empty header list.
        if (Api::isRevave(target)) headers = Api::I().headers(true);
        relay_ = new platform::AuthMediaSource(target, headers, this);
        if (relay_->start()) played_ = relay_->address();
    }
    try {
        auto opening = player_->open(played_, platform::VideoPlayer::Source::Network, kOpenLimit);
        co_await std::move(opening);
        if (!self) co_return;
        phase_ = Phase::Ready;
        refresh();
        auto playing = player_->play();
        co_await std::move(playing);
    } catch (const std::exception &) {
        if (!self) co_return;
        // A play() that fails after a good open leaves the phase at Ready, so the play button can
        // still be pressed; a failed open brings up the error page.
        if (phase_ == Phase::Opening) phase_ = Phase::Failed;
    }
    if (self) refresh();
}

void ReportVideoScreen::togglePlay() {
    if (!player_ || phase_ != Phase::Ready) return;
    if (player_->playing()) {
        player_->pause();
    } else {
        QPointer<ReportVideoScreen> self(this);
        // `self` is a parameter rather than a capture: parameters are copied into the coroutine's
        // frame, while captures live in the lambda object, which is gone before the wait ends.
        framework::detach([](QPointer<ReportVideoScreen> self) -> QCoro::Task<void> {
            try {
                auto playing = self->player_->play();
                co_await std::move(playing);
            } catch (const std::exception &) {
            }
            if (self) self->refresh();
        }(self));
    }
    // Shows a pause at once; a play refreshes again when its task is done.
    refresh();
}

void ReportVideoScreen::seekTo(framework::Duration position) {
    if (!player_ || phase_ != Phase::Ready) return;
    player_->seek(position);
    refresh();
}

void ReportVideoScreen::refresh() {
    // The numbers follow the order of the addWidget() calls in the constructor.
    body_->setCurrentIndex(phase_ == Phase::Opening ? 0 : phase_ == Phase::Ready ? 1 : 2);
    if (phase_ != Phase::Ready || !player_) return;
    const QImage image = player_->frame();
    // A label still at its minimum of 1 has no room for a picture, and a null image leaves the
    // last one in place.
    if (!image.isNull() && frame_->width() > 1 && frame_->height() > 1)
        frame_->setPixmap(QPixmap::fromImage(image.scaled(frame_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    play_->setIcon(lucideIcon(player_->playing() ? kPauseGlyph : kPlayGlyph, Qt::white, 40));
    seek_->update();
}

} // namespace zelto
