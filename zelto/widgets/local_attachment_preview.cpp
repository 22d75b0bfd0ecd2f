/*
 * Previews one local file as a picture, video, audio player, PDF, text or the caller's fallback
 * widget. load() opens the file and keeps the result in members, and rebuild() replaces the body
 * widget with one made from those members. Each load takes a new generation_ number, and work that
 * resumes after a wait stops if the number has moved on. The preview owns the players and the PDF
 * document while the views in the body hold plain pointers to them, so a release() must be
 * followed by a rebuild() before anything paints, as setFile() does through load().
 */
#include "zelto/widgets/local_attachment_preview.h"

#include "zelto/core/format.h"
#include "zelto/core/photo_edit.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/media_paint.h"
#include "zelto/widgets/video_card.h"

#include "framework/task.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace zelto {

using framework::Duration;

// Minutes are not carried into hours: 65400 ms gives "1:05" and 3723000 ms gives "62:03". Negative
// durations show as "0:00".
QString stamp(Duration d) {
    const qint64 s = std::max<qint64>(0, d.count() / 1000);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Only the last dot counts, so "a.tar.GZ" gives "gz". A name without a dot is returned whole in
// lower case, so a file called just "PDF" is treated as a PDF.
QString localPreviewExt(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

namespace {

QString previewFailedText() {
    return zelto::tr("Não foi possível carregar a prévia.", "プレビューを読み込めませんでした。", "Could not load preview.");
}

QString playTip(bool playing) {
    return playing ? zelto::tr("Pausar", "一時停止", "Pause") : zelto::tr("Reproduzir", "再生", "Play");
}

// The icon and tip show the state at creation. The video body refreshes them in its click handler,
// while the audio body gets a new button with each rebuild().
QPushButton *playButton(bool playing, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("local-preview-play"));
    b->setIcon(lucideIcon(playing ? kGlyphPause : kGlyphPlay, QColor(0x0F, 0x17, 0x2A), 18));
    b->setToolTip(playTip(playing));
    b->setFixedSize(36, 36);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The video's frame at its aspect ratio, and its seekable bar with the time.
class LocalVideoView : public QWidget {
public:
    // The player belongs to the preview and must outlive this view's painting and mouse handling.
    LocalVideoView(platform::VideoPlayer *player, QWidget *parent) : QWidget(parent), player_(player) {
        setObjectName(QStringLiteral("local-preview-video"));
        setFixedHeight(300);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The lowest 44 pixels are kept for the play button, the track and the time, which leaves
        // 256 of the 300 for the frame.
        const QRectF area(0, 0, width(), height() - 44);
        p.fillRect(area, Qt::black);
        const QImage f = player_->frame();
        if (!f.isNull()) {
            const QSizeF s = QSizeF(f.size()).scaled(area.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height()), f);
        }
        const qint64 d = player_->duration().count();
        const QRectF t = track();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE2, 0xE8, 0xF0));
        p.drawRoundedRect(t, 2, 2);
        p.setBrush(QColor(0x0D, 0x6E, 0xFD));
        // The filled part is position over duration: 15 s of 60 s fills a quarter. It stays empty
        // while the duration is 0, which also avoids dividing by zero.
        p.drawRoundedRect(QRectF(t.left(), t.top(), d > 0 ? t.width() * std::clamp(double(player_->position().count()) / d, 0.0, 1.0) : 0, t.height()), 2, 2);
        p.setPen(QColor(0x33, 0x41, 0x55));
        p.setFont(media_paint::font(12));
        p.drawText(QRectF(t.right() + 6, height() - 44, width() - t.right() - 6, 44), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral(" %1 / %2").arg(stamp(player_->position()), stamp(player_->duration())));
    }
    void mousePressEvent(QMouseEvent *e) override { seekAt(e->position()); }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (e->buttons() & Qt::LeftButton) seekAt(e->position());
    }

public:
    // The left 44 pixels hold the play button and the right 110 the time. A view 400 wide gets a
    // track of 400 - 154 = 246, and one narrower than 154 gets 0 rather than a negative width.
    QRectF track() const { return {44, height() - 24.0, std::max(0, width() - 44 - 110) * 1.0, 4}; }

private:
    void seekAt(QPointF pos) {
        const QRectF t = track();
        // The whole control strip takes clicks, since the track itself is only 4 pixels high. A
        // slack of 6 pixels on the left makes the start easy to hit; points further left are
        // ignored.
        if (pos.y() < height() - 44 || pos.x() < t.left() - 6) return;
        // On a track 246 wide, x = 167 gives (167 - 44) / 246 = 0.5, the middle of the video. The
        // minimum of 1 prevents a division by zero when the track has no width.
        const double f = std::clamp((pos.x() - t.left()) / std::max<qreal>(1, t.width()), 0.0, 1.0);
        player_->seek(Duration(qint64(f * double(player_->duration().count()))));
    }
    platform::VideoPlayer *player_;
};

// The pages side by side, one page per step: the wheel and the bar move by whole pages.
class PdfPagesStrip : public QWidget {
public:
    PdfPagesStrip(QPdfDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc) {
        setObjectName(QStringLiteral("local-preview-pdf"));
        setFixedHeight(320);
        bar_ = new QScrollBar(Qt::Horizontal, this);
        // The bar's value is the page index, so it is the only record of the current page and a
        // change just needs a repaint.
        connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
        // The document may become ready after the strip is built; relayout() then gives the bar
        // its real range.
        connect(doc_, &QPdfDocument::statusChanged, this, [this] { relayout(); });
        relayout();
    }
    int page() const { return bar_->value(); }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void wheelEvent(QWheelEvent *e) override {
        const int delta = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
        // One wheel event moves one page whatever its size: a delta of -120 on page index 2 goes
        // to 3. The scroll bar itself keeps the value within its range.
        bar_->setValue(bar_->value() + (delta < 0 ? 1 : -1));
        // Accepting the event, even on the first or last page, keeps it from reaching a scrolling
        // parent.
        e->accept();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QRectF area(0, 0, width(), height() - bar_->height());
        p.fillRect(area, QColor(0xF1, 0xF5, 0xF9));
        if (doc_->status() == QPdfDocument::Status::Error) {
            p.setPen(QColor(0x64, 0x74, 0x8B));
            p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                       zelto::tr("Não foi possível abrir o PDF.", "PDFを開けませんでした。", "Could not open the PDF."));
            return;
        }
        // Until the document is ready only the background is painted; statusChanged brings the
        // next paint through relayout().
        if (doc_->status() != QPdfDocument::Status::Ready || doc_->pageCount() < 1) return;
        const int page = std::clamp(bar_->value(), 0, doc_->pageCount() - 1);
        const QSizeF pts = doc_->pagePointSize(page);
        if (pts.isEmpty()) return;
        // Leaves 8 pixels free on each side. In a wide strip the page height is 320 - 12 - 16 =
        // 292, so a page of 400 x 800 points becomes 146 x 292.
        const QSizeF s = pts.scaled(area.size() - QSizeF(16, 16), Qt::KeepAspectRatio);
        const QSize px = (s * devicePixelRatioF()).toSize();
        // Rendering is the costly step, so the image is reused until the page or its size in
        // device pixels changes; a resize or a screen with another pixel ratio renders it again.
        if (cachedPage_ != page || cached_.size() != px) {
            cached_ = doc_->render(page, px);
            // The image holds device pixels; the ratio makes drawImage() place it at the logical
            // size s.
            cached_.setDevicePixelRatio(devicePixelRatioF());
            cachedPage_ = page;
        }
        p.drawImage(QPointF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2), cached_);
    }

private:
    void relayout() {
        bar_->setGeometry(0, height() - 12, width(), 12);
        // Outside the Ready state the page count is taken as 0, which collapses the range to page
        // 0 and hides the bar.
        const int n = doc_->status() == QPdfDocument::Status::Ready ? doc_->pageCount() : 0;
        bar_->setRange(0, std::max(0, n - 1));
        bar_->setPageStep(1);
        bar_->setVisible(n > 1);
        update();
    }
    QPdfDocument *doc_;
    QScrollBar *bar_;
    QImage cached_;
    int cachedPage_ = -1;
};

} // namespace

LocalAttachmentPreview::LocalAttachmentPreview(PendingAttachment file, std::function<QWidget *()> fallback,
                                               QWidget *parent)
    : QWidget(parent), file_(std::move(file)), fallback_(std::move(fallback)) {
    setObjectName(QStringLiteral("local-preview"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // Must come after column_ is set: the task runs at once up to its first wait and already calls
    // rebuild().
    framework::detach(load(), QStringLiteral("local-preview"));
}

// The flag is cleared before release(), so a player callback that fires during the teardown stops
// in load()'s current() check. A QPointer alone would not do, as it is still set while this
// destructor body runs.
LocalAttachmentPreview::~LocalAttachmentPreview() {
    *alive_ = false;
    release();
}

void LocalAttachmentPreview::setFile(PendingAttachment file) {
    // The path decides what counts as another file. With the same path only the stored name, type
    // and size change, and the body stays as it is.
    const bool other = file.path != file_.path;
    file_ = std::move(file);
    if (!other) return;
    release();
    framework::detach(load(), QStringLiteral("local-preview"));
}

// The subscriptions go before the players they were made on, so no callback is left registered
// while a player is destroyed.
void LocalAttachmentPreview::release() {
    subscriptions_.clear();
    videoPlayer_.reset();
    audioPlayer_.reset();
    pdfDocument_.reset();
}

QCoro::Task<void> LocalAttachmentPreview::load() {
    // If file A loads as generation 1 and setFile() starts B as 2, A's continuation finds 2
    // instead of 1 and leaves B's state alone.
    const quint64 generation = ++generation_;
    const QString path = file_.path;
    loading_ = true;
    errorText_.reset();
    textContent_.reset();
    duration_ = position_ = Duration(0);
    playing_ = false;
    audioStarted_ = false;
    auto alive = alive_;
    QPointer<LocalAttachmentPreview> self(this);
    auto current = [alive, self, generation, path] {
        // The order matters: alive is a shared flag that outlives the preview, so it is tested
        // before any member is read.
        return *alive && self && self->generation_ == generation && self->file_.path == path;
    };
    if (file_.isImage()) {
        // Pictures do not wait for the load: they show as soon as decoded.
        loading_ = false;
        rebuild();
        co_return;
    }
    rebuild();
    // The type given with the file wins over the guessed one. Video and audio are chosen by this
    // type, PDF and text by the file name's ending.
    const QString mime = file_.mime.isEmpty() ? PendingAttachment::mimeFor(file_.name, file_.path) : file_.mime;
    const QString ext = localPreviewExt(file_.name);
    try {
        if (mime.startsWith(QLatin1String("video/"))) {
            videoPlayer_ = platform::newVideoPlayer();
            platform::VideoPlayer *player = videoPlayer_.get();
            // Updating the body repaints the video view inside it, so new frames and positions
            // need no rebuild().
            subscriptions_.push_back(player->onChanged([self, current] {
                if (current() && self->body_) self->body_->update();
            }));
            co_await player->open(path, platform::VideoPlayer::Source::File, kLocalPreviewOpenLimit);
            // A setFile() during the wait has destroyed the player, so this check must precede any
            // further use of the pointer.
            if (!current()) co_return;
            duration_ = player->duration();
        } else if (mime.startsWith(QLatin1String("audio/"))) {
            audioPlayer_ = platform::newAudioPlayer();
            platform::AudioPlayer *player = audioPlayer_.get();
            // Audio is built without waiting: duration, position and state arrive through these
            // callbacks, and each one rebuilds the body with the new values.
            subscriptions_.push_back(player->onDuration([self, current](Duration d) {
                if (!current()) return;
                self->duration_ = d;
                self->rebuild();
            }));
            subscriptions_.push_back(player->onPosition([self, current](Duration d) {
                if (!current()) return;
                self->position_ = d;
                self->rebuild();
            }));
            subscriptions_.push_back(player->onState([self, current](platform::AudioPlayerState s) {
                if (!current()) return;
                self->playing_ = s == platform::AudioPlayerState::playing;
                self->rebuild();
            }));
            // Nothing opens the audio file before the first click on play, so a missing one is
            // detected here.
            if (!QFileInfo::exists(path)) throw std::runtime_error("missing file");
        } else if (ext == QLatin1String("pdf")) {
            pdfDocument_ = std::make_unique<QPdfDocument>();
            pdfDocument_->load(path);  // the page view shows a failure of its own
        } else if (QStringList{"txt", "md", "csv", "log", "json", "xml"}.contains(ext)) {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable");
            // Reads no more than the stated size or the limit, whichever is smaller. A size of 0
            // or less reads nothing and shows an empty text view.
            const qint64 want = std::clamp<qint64>(file_.size, 0, kLocalPreviewTextBytes);
            const QByteArray bytes = want > 0 ? in.read(want) : QByteArray();
            if (want > 0 && bytes.isEmpty() && in.error() != QFileDevice::NoError) throw std::runtime_error("unreadable");
            // Malformed sequences (a character cut at the limit among them) become U+FFFD.
            textContent_ = QString::fromUtf8(bytes);
        }
    } catch (...) {
        // An outdated load must not put its failure on the file that replaced it.
        if (current()) errorText_ = previewFailedText();
    }
    // loading_ may already belong to a newer load, which will clear it itself.
    if (!current()) co_return;
    loading_ = false;
    rebuild();
}

// Gives a widget in every case, even without a fallback or when it returns null, so callers can
// add the result to a layout unchecked.
QWidget *LocalAttachmentPreview::fallbackView() {
    QWidget *w = fallback_ ? fallback_() : nullptr;
    return w ? w : new QWidget;
}

void LocalAttachmentPreview::rebuild() {
    // A rebuild can be set off by a control inside the old body, such as the audio button, so that
    // body is hidden now and deleted only when control is back in the event loop.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    body_ = body;
    column_->addWidget(body);
    QPointer<LocalAttachmentPreview> self(this);
    if (file_.isImage()) {
        auto *label = new QLabel(body);
        label->setObjectName(QStringLiteral("local-preview-loading"));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumHeight(180);
        col->addWidget(label);
        const quint64 generation = generation_;
        // The values are passed as parameters because a coroutine keeps its parameters in its own
        // frame, while captures would vanish with this temporary lambda.
        framework::detach([](QPointer<LocalAttachmentPreview> self, QPointer<QLabel> label, QString path,
                             quint64 generation) -> QCoro::Task<void> {
            const QImage image = co_await readPictureAsync(path, 1200);
            // The label dies with its body and the generation changes with the file, so a late
            // picture is dropped in both cases.
            if (!self || !label || self->generation_ != generation) co_return;
            if (image.isNull()) {
                label->hide();
                label->parentWidget()->layout()->addWidget(self->fallbackView());
                co_return;
            }
            label->setObjectName(QStringLiteral("local-preview-picture"));
            // Pictures are only shrunk: in a 400 x 300 preview a 1200 x 600 image becomes 400 x
            // 200, and a 200 x 100 one keeps its size. Before the first layout, when the preview
            // has no size, the image's own is used.
            const QSize box = self->size().isEmpty() ? image.size() : self->size().boundedTo(image.size());
            label->setPixmap(QPixmap::fromImage(image).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }(self, label, file_.path, generation),
                          QStringLiteral("local picture"));
        return;
    }
    if (loading_) {
        auto *spin = new QLabel(body);
        spin->setObjectName(QStringLiteral("local-preview-loading"));
        spin->setMinimumHeight(180);
        spin->setAlignment(Qt::AlignCenter);
        spin->setText(QStringLiteral("…"));
        col->addWidget(spin);
        return;
    }
    if (errorText_) {
        col->addWidget(fallbackView(), 1);
        auto *text = new QLabel(*errorText_, body);
        text->setObjectName(QStringLiteral("local-preview-failed"));
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        return;
    }
    // A player that is not initialized falls through the later branches and ends at the fallback
    // view.
    if (videoPlayer_ && videoPlayer_->initialized()) {
        platform::VideoPlayer *player = videoPlayer_.get();
        auto *view = new LocalVideoView(player, body);
        auto *button = playButton(player->playing(), view);
        // The view is fixed at 300 pixels high, so the 36-pixel button sits at y = 260, inside the
        // control strip and left of the track.
        button->move(4, view->height() - 40);
        // With body as the context, the connection ends together with the widgets it uses.
        connect(button, &QPushButton::clicked, body, [player, button] {
            // Once the video has reached its end, the click rewinds it first, so play starts over.
            if (player->duration().count() > 0 && player->position() >= player->duration()) player->seek(Duration(0));
            if (player->playing()) player->pause();
            else framework::detach(player->play(), QStringLiteral("local-preview-video"));
            button->setIcon(lucideIcon(player->playing() ? kGlyphPause : kGlyphPlay, QColor(0x0F, 0x17, 0x2A), 18));
            button->setToolTip(playTip(player->playing()));
        });
        col->addWidget(view);
        return;
    }
    if (!audioPlayer_) {
        if (pdfDocument_) {
            col->addWidget(new PdfPagesStrip(pdfDocument_.get(), body));
        } else if (textContent_) {
            auto *text = new QPlainTextEdit(body);
            text->setObjectName(QStringLiteral("local-preview-text"));
            text->setReadOnly(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            text->setFixedHeight(280);
            text->setPlainText(*textContent_);
            col->addWidget(text);
        } else {
            col->addWidget(fallbackView(), 1);
        }
        return;
    }
    // audio
    auto *audio = new QWidget(body);
    audio->setObjectName(QStringLiteral("local-preview-audio"));
    auto *a = new QVBoxLayout(audio);
    a->setAlignment(Qt::AlignHCenter);
    auto *glyph = new QLabel(audio);
    glyph->setPixmap(lucideIcon(0xe55e, QColor(0x0D, 0x6E, 0xFD), 64).pixmap(64, 64));
    glyph->setAlignment(Qt::AlignCenter);
    a->addWidget(glyph);
    auto *name = new QLabel(file_.name, audio);
    name->setAlignment(Qt::AlignCenter);
    a->addWidget(name);
    auto *size = new QLabel(formatBytes(file_.size), audio);
    size->setAlignment(Qt::AlignCenter);
    a->addWidget(size);
    auto *row = new QHBoxLayout;
    auto *button = playButton(playing_, audio);
    // The icon is not changed here: the player's state callback sets playing_ and rebuilds the
    // body.
    connect(button, &QPushButton::clicked, this, [self] {
        if (!self || !self->audioPlayer_) return;
        platform::AudioPlayer *player = self->audioPlayer_.get();
        if (self->playing_) framework::detach(player->pause(), QStringLiteral("local-preview-audio"));
        else if (!self->audioStarted_) {
            self->audioStarted_ = true;
            framework::detach(player->play(self->file_.path, Duration(0)), QStringLiteral("local-preview-audio"));
        } else framework::detach(player->resume(), QStringLiteral("local-preview-audio"));
    });
    row->addStretch();
    row->addWidget(button);
    row->addWidget(new QLabel(QStringLiteral("%1 / %2").arg(stamp(position_), stamp(duration_)), audio));
    row->addStretch();
    a->addLayout(row);
    // Without a known duration there is nothing to seek in, so the slider appears with the rebuild
    // that follows the duration callback.
    if (duration_.count() > 0) {
        auto *slider = new QSlider(Qt::Horizontal, audio);
        slider->setObjectName(QStringLiteral("local-preview-slider"));
        // The slider counts in milliseconds but holds an int, hence the cap.
        slider->setRange(0, int(std::min<qint64>(duration_.count(), INT_MAX)));
        slider->setValue(int(std::clamp<qint64>(position_.count(), 0, duration_.count())));
        // sliderMoved comes only from the user's dragging, so setting the value from the playback
        // position does not cause a seek.
        connect(slider, &QSlider::sliderMoved, this, [self](int ms) {
            if (self && self->audioPlayer_) framework::detach(self->audioPlayer_->seek(Duration(ms)), QStringLiteral("local-preview-seek"));
        });
        a->addWidget(slider);
    }
    col->addWidget(audio);
}

} // namespace zelto
