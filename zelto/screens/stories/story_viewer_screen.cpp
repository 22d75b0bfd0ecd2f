/*
 * Shows one story at a time inside a column, with progress bars and the author row above it, and a
 * reply field or seen-by line below. StoryPlayback holds the position, progress and pause state;
 * taps, keys, arrows and buttons call into it, and its changed signal runs rebuild(). That brings
 * the video player, header, footer, caption and content in line with the current story and then
 * places them by hand. Playback starts one event loop turn after the screen is first shown.
 * Opening a video and loading a poster are coroutines, so after waiting they check that the viewer
 * still exists and still wants the result.
 */
#include "zelto/screens/stories/story_viewer_screen.h"

#include "zelto/api/stories_api.h"
#include "zelto/api/story_media_cache.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_caption.h"
#include "zelto/screens/stories/story_style.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/ring_paint.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// Code points from Unicode's private use area: they have a shape only in the icon font behind
// lucideIcon(), so they are passed there and not put into label text.
constexpr char32_t kIconTrash = 0xe18e;
constexpr char32_t kIconFlag = 0xe0d1;
constexpr char32_t kIconPause = 0xe12e;
constexpr char32_t kIconPlay = 0xe13c;
constexpr char32_t kIconClose = 0xe1b2;
constexpr char32_t kIconSend = 0xe152;
constexpr char32_t kIconPrev = 0xe06e;
constexpr char32_t kIconNext = 0xe06f;
constexpr char32_t kIconEye = 0xe0ba;
constexpr char32_t kIconAlert = 0xe077;

// Pixels from the top and bottom edge of the column. The tap zones begin at 70 although the header
// is 80 high; the header is raised above them and covers the shared 10 pixels. The caption begins
// just below the header, at 80.
constexpr int kTapTop = 70;
constexpr int kTapBottom = 90;
constexpr int kCaptionTop = 80;
constexpr int kCaptionBottom = 96;
constexpr int kPillSpace = 44;
constexpr int kMessageMargin = 16;

// The last argument is alpha out of 255: 61 is about 24 percent, 26 about 10 percent.
const QColor kWhite24(255, 255, 255, 61);
const QColor kWhite10(255, 255, 255, 26);

// Progress is a fraction and is rounded to a whole percent: 0.426 gives lround(42.6), shown as
// 43%.
QString sendingText(const StoryItem &s) {
    const QString pct = QString::number(std::lround(s.progress * 100));
    return zelto::tr(QStringLiteral("Enviando… ") + pct + u'%', QStringLiteral("送信中… ") + pct + u'%',
                     QStringLiteral("Sending… ") + pct + u'%');
}

// Takes every widget out of `layout` and its inner layouts, hidden at once
// and deleted later (a button may be running its own click).
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // A nested layout is its own layout item, so it is emptied before the delete below frees
        // it. Deleting a layout does not delete the widgets it arranged; without the recursion
        // they would stay visible as children of the header or footer.
        if (QLayout *inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

// A QToolButton takes focus by Tab but not by click, so a click on one of these leaves the
// keyboard with the viewer or the reply field. The size is that of the icon alone; the style adds
// 6 pixels of padding around it.
QToolButton *iconButton(QWidget *parent, const char *name, char32_t icon, const QString &tip, int size = 20) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(lucideIcon(icon, Qt::white, size));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; } "
                                    "QToolButton:hover { background: rgba(255,255,255,40); border-radius: 16px; } "
                                    "QToolButton:disabled { opacity: 0.4; }"));
    return b;
}

// The picture fitted (contained) into `area`, centred.
QRectF fitted(const QSizeF &picture, const QRectF &area) {
    // An empty picture gives an empty rectangle, which avoids scaling from a zero size. Otherwise
    // the tighter side decides, and small pictures are enlarged too: 1080x1920 in an area of
    // 400x600 becomes 337.5x600, with its left edge at 200 - 168.75 = 31.25.
    if (picture.isEmpty()) return {};
    const QSizeF size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

// ---- content: background, media, and the centred message of a state. The
// message sits above the tap zones and the caption (the screen places it), so
// that its buttons take their clicks.
class StoryViewerScreen::Content : public QWidget {
public:
    explicit Content(StoryViewerScreen *screen) : QWidget(screen), screen_(screen) {
        setObjectName(QStringLiteral("story-content"));
        // The box is a child of the screen, not of this widget. Stacking order works among
        // siblings, so as a child of the content it could not be raised above the tap zones while
        // the content itself stays below them.
        box_ = new QWidget(screen);
        box_->setObjectName(QStringLiteral("story-message-box"));
        auto *boxLayout = new QVBoxLayout(box_);
        boxLayout->setAlignment(Qt::AlignCenter);
        boxLayout->setSpacing(10);
        icon_ = new QLabel(box_);
        icon_->setAlignment(Qt::AlignCenter);
        icon_->setPixmap(lucideIcon(kIconAlert, Qt::white, 36).pixmap(36, 36));
        spinner_ = new Spinner(20, Qt::white, box_);
        spinner_->setObjectName(QStringLiteral("story-content-spinner"));
        text_ = new QLabel(box_);
        text_->setObjectName(QStringLiteral("story-message"));
        text_->setWordWrap(true);
        text_->setAlignment(Qt::AlignCenter);
        text_->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
        auto *buttons = new QHBoxLayout;
        buttons->setAlignment(Qt::AlignCenter);
        retry_ = new QPushButton(zelto::tr("Tentar de novo", "再送信", "Try again"), box_);
        retry_->setObjectName(QStringLiteral("story-retry"));
        discard_ = new QPushButton(zelto::tr("Descartar", "破棄", "Discard"), box_);
        discard_->setObjectName(QStringLiteral("story-discard"));
        for (QPushButton *b : {retry_, discard_}) {
            b->setCursor(Qt::PointingHandCursor);
            b->setFocusPolicy(Qt::NoFocus);  // the keys stay the viewer's after a click
            b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,46); border: none; "
                                            "border-radius: 16px; padding: 7px 16px; font-weight: 600; }"));
            buttons->addWidget(b);
        }
        boxLayout->addWidget(icon_, 0, Qt::AlignCenter);
        boxLayout->addWidget(spinner_, 0, Qt::AlignCenter);
        boxLayout->addWidget(text_);
        boxLayout->addLayout(buttons);
        // Presses on the icon, spinner or text fall through to the box itself, where the screen's
        // event filter picks them up and forwards them to the tap zones. The two buttons stay out
        // of this list so that they get their clicks.
        for (QWidget *w : std::initializer_list<QWidget *>{icon_, spinner_, text_}) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The story is looked up at the time of the click and not captured, because the same
        // button serves every story this widget shows.
        connect(retry_, &QPushButton::clicked, this, [this] {
            if (const StoryItemPtr s = screen_->playback_->story()) StoriesStore::I().retry(s);
        });
        connect(discard_, &QPushButton::clicked, this, [this] { screen_->remove(); });
    }

    // Works in two steps: first the state of the story is turned into icon, spinner, message and
    // buttons, then the pictures that paintEvent() needs are loaded. It runs on every rebuild(),
    // so each picture is guarded by a remembered key, path or address to avoid decoding it again
    // for a mere pause or progress change.
    void refresh() {
        const StoryPlayback &pb = *screen_->playback_;
        const StoryItemPtr s = pb.story();
        const bool text = s && s->kind() == u"text";
        const bool photo = s && s->kind() == u"image";
        const bool localFailed = s && s->failed && s->id() < 1;
        bool showIcon = false, showSpinner = false, showButtons = false;
        QString message;
        // A failed upload offers retry and discard whatever its kind, a text
        // story's too: its text alone would leave no way to send it again.
        if (s && localFailed) {
            showIcon = true;
            showButtons = true;
            message = s->error.isEmpty() ? zelto::tr("Não foi enviado.", "送信できませんでした。", "Not sent.") : s->error;
        } else if (!s || text) {
        } else if (s->ready() && !photo) {
            // A ready video shows the spinner until its player is initialised, and a message in
            // its place once playback has reported a media error.
            if (pb.mediaError()) message = zelto::tr("Não deu para tocar o vídeo aqui.", "ここでは動画を再生できません。", "The video cannot play here.");
            else showSpinner = !(screen_->player_ && screen_->player_->initialized());
        } else if (s->ready()) {
            // For a photo the error message appears only while there is no image file; with a file
            // at hand the picture is shown and a reported error stays silent.
            showSpinner = pb.loading();
            if (pb.mediaError() && pb.imageFile().isEmpty())
                message = zelto::tr("Não deu para carregar. Verifique a conexão.", "読み込めませんでした。接続を確認してください。",
                                    "Could not load. Check your connection.");
        } else if (s->status() == u"failed") {
            showIcon = true;
            message = zelto::tr("Não deu para preparar este arquivo. Tente outro.", "このファイルは準備できませんでした。別のファイルでお試しください。",
                                "This file could not be prepared. Try another one.");
        } else {
            showSpinner = true;
            message = s->sending() ? sendingText(*s) : zelto::tr("Preparando o seu story…", "ストーリーを準備しています…", "Preparing your story…");
        }
        icon_->setVisible(showIcon);
        spinner_->setVisible(showSpinner);
        text_->setVisible(!message.isEmpty());
        text_->setText(message);
        retry_->setVisible(showButtons);
        discard_->setVisible(showButtons);
        box_->setVisible(showIcon || showSpinner || showButtons || !message.isEmpty());
        // Without buttons the message takes no input: the tap zones below get it.
        box_->setAttribute(Qt::WA_TransparentForMouseEvents, !showButtons);

        // The pictures of this story, decoded once.
        const qint64 key = s ? s->id() : 0;
        // Id and local key must both match for the loaded pictures to be kept. A story whose id
        // changes therefore starts afresh, and so does every refresh without a story.
        const QString localKey = s ? s->localKey : QString();
        if (!s || key != storyId_ || localKey != localKey_) {
            storyId_ = key;
            localKey_ = localKey;
            blurred_ = {};
            thumbFor_ = nullptr;
            image_ = {};
            imagePath_.clear();
            local_ = {};
            poster_ = {};
            posterFor_.clear();
        }
        // posterFor_ is set before the load begins, so further refreshes during the wait do not
        // ask for the same poster again, and loadPoster() can tell from it whether its answer is
        // still wanted.
        if (s && s->ready() && !text && !photo && !localFailed && !s->posterUrl().isEmpty() && s->posterUrl() != posterFor_) {
            posterFor_ = s->posterUrl();
            poster_ = {};
            loadPoster(posterFor_);
        }
        // Compared by object and not by id: if another StoryItem object arrives for the same
        // story, its thumbnail is decoded again while the photo and the poster are kept.
        if (s && thumbFor_ != s.get()) {
            thumbFor_ = s.get();
            blurred_ = {};
            if (const auto &bytes = s->thumbBytes(); bytes && !bytes->isEmpty()) {
                const QImage thumb = NetImage::decodeBytes(*bytes, std::nullopt);
                if (!thumb.isNull()) {
                    // Blurred small, drawn large: sigma 14 in column pixels.
                    const QImage small = thumb.width() > 96 ? thumb.scaledToWidth(96, Qt::SmoothTransformation) : thumb;
                    const double columnWidth = std::max(1, width());
                    const QSizeF shown = QSizeF(small.size()).scaled(QSizeF(columnWidth, std::max(1, height())), Qt::KeepAspectRatio);
                    // Scales the blur down to the small picture, so that enlarging it brings the
                    // blur back to 14 pixels. A 90x160 thumbnail in a 450x800 column is drawn five
                    // times larger, so sigma is 14 * 90 / 450 = 2.8. The result is kept at 0.5 or
                    // more.
                    const double sigma = 14.0 * small.width() / std::max(1.0, shown.width());
                    blurred_ = ring_paint::gaussianBlur(small, std::max(0.5, sigma));
                }
            }
        }
        // The path is remembered before decoding, so a file that cannot be decoded is tried once
        // and not again on every refresh.
        if (s && !pb.imageFile().isEmpty() && pb.imageFile() != imagePath_) {
            imagePath_ = pb.imageFile();
            image_ = NetImage::decodeFile(imagePath_, std::nullopt);  // an undecodable file shows nothing
        }
        // For a photo whose upload failed, the picture comes from the user's own file.
        // paintEvent() draws it at 35 percent opacity, which keeps the error message and its
        // buttons readable on top.
        if (localFailed && photo && s->hasLocal() && local_.isNull()) local_ = NetImage::decodeFile(s->localPath, 1080);
        update();
    }

    QWidget *box() const { return box_; }

protected:
    // Goes through the states from the most specific to the fallback, and the first that applies
    // paints alone. A text story paints just its gradient here, as its words are drawn by the
    // caption widget. A photo not yet decoded, a video not yet playing and a story still being
    // prepared all fall through to the blurred thumbnail at the end.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area = rect();
        const StoryPlayback &pb = *screen_->playback_;
        const StoryItemPtr s = pb.story();
        if (!s) return;
        if (s->kind() == u"text") {
            p.fillRect(area, storyGradient(s->bg()).over(area));
            return;
        }
        if (s->failed && s->id() < 1) {
            if (!local_.isNull()) {
                p.setOpacity(0.35);
                p.drawImage(fitted(local_.size(), area), local_);
                p.setOpacity(1);
            }
            return;
        }
        const bool photo = s->kind() == u"image";
        if (s->ready() && photo && !image_.isNull()) {
            p.drawImage(fitted(image_.size(), area), image_);
            return;
        }
        // Once the player is initialised it owns the picture: the branch returns even when there
        // is no frame yet, so thumbnail and poster are not drawn under a running video. After a
        // media error the branch is skipped and they come back.
        if (s->ready() && !photo && screen_->player_ && screen_->player_->initialized() && !pb.mediaError()) {
            const QImage frame = screen_->player_->frame();
            if (!frame.isNull()) p.drawImage(fitted(frame.size(), area), frame);
            return;
        }
        if (!blurred_.isNull()) p.drawImage(fitted(blurred_.size(), area), blurred_);
        // A video not playing yet shows its poster over the blurred thumbnail.
        if (s->ready() && !photo && !poster_.isNull()) p.drawImage(fitted(poster_.size(), area), poster_);
    }

private:
    // The poster through the shared picture cache; one that fails shows nothing.
    void loadPoster(const QString &url) {
        // The lambda captures nothing and takes the pointer and the URL as parameters. Parameters
        // are copied into the coroutine's own frame, whereas captures would live in the temporary
        // lambda object, which is gone before the wait ends. The other coroutines here follow the
        // same pattern.
        framework::detach(
            [](QPointer<Content> self, QString url) -> QCoro::Task<void> {
                auto loading = NetImage::thumbnail(url, false, kPosterDecodeWidth);
                QImage picture = co_await std::move(loading);
                if (!self || self->posterFor_ != url) co_return;  // gone, or another story shows
                self->poster_ = std::move(picture);
                self->update();
            }(QPointer<Content>(this), url),
            QStringLiteral("story poster"));
    }

    static constexpr int kPosterDecodeWidth = 1080;
    // The widget pointers in this class are not owned here: Qt's parent-child tree deletes them.
    StoryViewerScreen *screen_;
    QWidget *box_;
    QLabel *icon_;
    Spinner *spinner_;
    QLabel *text_;
    QPushButton *retry_;
    QPushButton *discard_;
    qint64 storyId_ = -1;
    QString localKey_;
    // Used for comparison alone and never dereferenced, so it does not have to keep the item
    // alive.
    const StoryItem *thumbFor_ = nullptr;
    QImage blurred_, image_, local_, poster_;
    QString imagePath_;
    QString posterFor_;
};

// ---- header: progress bars over a dark gradient, then the author row
class StoryViewerScreen::Header : public QWidget {
public:
    explicit Header(StoryViewerScreen *screen) : QWidget(screen), screen_(screen) {
        setObjectName(QStringLiteral("story-header"));
        auto *layout = new QVBoxLayout(this);
        // The top margin leaves room for the bars painted above the row: 8 pixels down to them
        // (kBarsTop), 3 for their height and 10 of gap. Changing the bars in paintEvent() means
        // changing this sum too.
        layout->setContentsMargins(10, 8 + 3 + 10, 6, 6);
        row_ = new QHBoxLayout;
        row_->setSpacing(8);
        layout->addLayout(row_);
        layout->addStretch(1);
    }
    QHBoxLayout *row() { return row_; }
    static constexpr int kBarsTop = 8;

protected:
    // Paints one bar per story of the current author: full before the current one, partly filled
    // at it, empty after it. With a width of 408 and 4 stories the span is 392, each slot 98 and
    // each bar 94 wide, starting at x 10, 108 and so on; a progress of 0.5 fills 47 pixels. With
    // so many stories that a slot is under 4 pixels, the bar width stops at zero and does not turn
    // negative.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 153));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), shade);
        const StoryPlayback &pb = *screen_->playback_;
        const int n = int(pb.items().size());
        if (n == 0) return;
        const double left = 8, right = width() - 8;
        const double slot = (right - left) / n;
        // Relies on the return above for n == 0, since std::clamp needs a lower bound that is not
        // above the upper one.
        const int current = std::clamp(pb.storyIndex(), 0, n - 1);
        const double value = pb.progress();
        p.setPen(Qt::NoPen);
        for (int i = 0; i < n; ++i) {
            const QRectF bar(left + i * slot + 2, kBarsTop, std::max(0.0, slot - 4), 3);
            p.setBrush(kWhite24);
            p.drawRoundedRect(bar, 2, 2);
            const double fill = i < current ? 1.0 : i == current ? value : 0.0;
            if (fill <= 0) continue;
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fill, bar.height()), 2, 2);
        }
    }

private:
    StoryViewerScreen *screen_;
    QHBoxLayout *row_;
};

// ---- tap zones: a tap moves, a long press holds
class StoryViewerScreen::Taps : public QWidget {
public:
    // The timer separates a tap from a hold. If it fires before the release, playback pauses and
    // holding_ tells the release to resume; if the release comes first, the timer is stopped and
    // the press counts as a tap.
    explicit Taps(StoryViewerScreen *screen) : QWidget(screen), screen_(screen) {
        setObjectName(QStringLiteral("story-taps"));
        hold_.setCallback([this] {
            holding_ = true;
            screen_->playback_->pause();
        });
    }

protected:
    // Qt's default double-click handler calls this one, so the second press of two quick taps is
    // counted as well and moves on another story.
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        holding_ = false;
        pressed_ = true;
        hold_.start(kLongPress);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (!pressed_ || event->button() != Qt::LeftButton) return;
        pressed_ = false;
        hold_.stop();
        if (holding_) {
            holding_ = false;
            screen_->playback_->resume();
            return;
        }
        // A release outside the zones cancels the tap. The end of a hold is handled before this
        // test, so playback resumes wherever the button is let go.
        if (rect().contains(event->position().toPoint())) screen_->onTap(event->position());
    }

private:
    StoryViewerScreen *screen_;
    framework::Timer hold_;
    bool pressed_ = false;
    bool holding_ = false;
};

// Playback is created in the initialiser list because the child widgets read it as soon as they
// refresh or paint. The closing rebuild() fills the widgets for the first story, while playback
// itself waits for showEvent().
StoryViewerScreen::StoryViewerScreen(StoryAuthorList authors, int initialIndex, Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), playback_(std::make_unique<StoryPlayback>(std::move(authors), initialIndex)) {
    setObjectName(QStringLiteral("story-viewer"));
    setFocusPolicy(Qt::StrongFocus);
    // A plain QWidget subclass does not paint a style sheet background by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    // By type, not by name: the embedded viewer is renamed by its pane.
    setStyleSheet(QStringLiteral("zelto--StoryViewerScreen { background: %1; }").arg(options_.embedded ? QStringLiteral("#0F172A") : QStringLiteral("black")));
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("story-column"));
    column_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_ = new Content(this);
    taps_ = new Taps(this);
    header_ = new Header(this);
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("story-footer"));
    // The layout belongs to the footer from here on. buildFooter() fetches it back with a cast to
    // QVBoxLayout and empties it, but does not replace it.
    new QVBoxLayout(footer_);
    prev_ = iconButton(this, "story-prev", kIconPrev, QString(), 22);
    next_ = iconButton(this, "story-next", kIconNext, QString(), 22);
    for (QToolButton *arrow : {prev_, next_}) arrow->setFixedSize(44, 44);
    content_->box()->installEventFilter(this);
    connect(prev_, &QToolButton::clicked, this, [this] { playback_->prev(); });
    connect(next_, &QToolButton::clicked, this, [this] { playback_->next(); });

    // The timer repaints just the header, where the progress bar moves. Video frames repaint the
    // content through the player's own change callback, set up in syncVideo().
    frame_.setCallback([this] { header_->update(); });
    connect(playback_.get(), &StoryPlayback::changed, this, [this] { rebuild(); });
    connect(playback_.get(), &StoryPlayback::closeRequested, this, [this] { close(); });
    connect(playback_.get(), &StoryPlayback::authorShown, this, [this](qint64 id) {
        if (options_.onAuthorShown) options_.onAuthorShown(id);
    });
    // A language change goes through the ordinary rebuild. The footer and caption keys contain the
    // language code, so those parts are made again although the story is the same.
    AppLang::code().listen(this, [this](const QString &) { rebuild(); });
    rebuild();
}

StoryViewerScreen::~StoryViewerScreen() {
    // The timer stops first, so that no repaint is asked for during teardown. The player is moved
    // out of its member before it is destroyed, so code that runs meanwhile finds player_ null and
    // not a half-destroyed player.
    frame_.stop();
    playerChanged_ = {};
    auto player = std::move(player_);  // the reference goes first, then the player
    player.reset();
}

// The list is built anew on each call, so its texts follow the language in use at that moment.
QStringList StoryViewerScreen::reportReasons() {
    return {zelto::tr("Ofensivo ou inadequado", "不快・不適切", "Offensive or inappropriate"),
            zelto::tr("Assédio ou bullying", "嫌がらせ・いじめ", "Harassment or bullying"),
            zelto::tr("Informação confidencial da empresa", "社外秘の情報", "Confidential company information"),
            zelto::tr("Outro motivo", "その他", "Other reason")};
}

// Runs on every show, for instance on return from another tab: focus and page state are renewed
// each time, but started_ lets playback start just once.
void StoryViewerScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    followPage();
    if (started_) return;
    started_ = true;
    // After the first frame has been drawn.
    QPointer<StoryViewerScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) self->playback_->start();
    }, Qt::QueuedConnection);
}

// The retained page around the viewer, if any, decides whether it plays: a
// status tab left for another one keeps its viewer but stops it.
void StoryViewerScreen::followPage() {
    if (RetainedPageScope *scope = RetainedPageScope::of(this); scope != scope_) {
        // If the viewer now sits under a different page scope, all connections from the old scope
        // are cut first. Otherwise a page it has left would still call followPage().
        if (scope_) disconnect(scope_, nullptr, this, nullptr);
        scope_ = scope;
        if (scope) connect(scope, &RetainedPageScope::activeChanged, this, [this] { followPage(); });
    }
    playback_->setPageActive(RetainedPageScope::isActive(this));
}

// The index is compared with the author now playing, so a parent that takes the author from
// onAuthorShown and hands the same index back does not restart the story. The new list is set at
// once but shown on the next event loop turn, through a guarded pointer because the viewer may be
// deleted in between.
void StoryViewerScreen::setInputs(StoryAuthorList authors, int initialIndex) {
    const bool differs = initialIndex != playback_->authorIndex() || authors.size() != playback_->authors().size();
    if (!differs) return;
    playback_->reset(std::move(authors), initialIndex);
    QPointer<StoryViewerScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) self->playback_->reshow();
    }, Qt::QueuedConnection);
}

// A narrow window is filled completely. A wide one gets a centred 9:16 column of at least 360
// pixels, limited so that 70 pixels stay free on each side for the 44 pixel arrows. At 1280x800,
// if that counts as wide, the width is 800 * 9 / 16 = 450 and the left edge (1280 - 450) / 2 =
// 415.
QRect StoryViewerScreen::columnRect() const {
    if (width() < kWideFrom) return rect();
    const int w = std::min(width() - 140, std::max(360, height() * 9 / 16));
    return {(width() - w) / 2, 0, w, height()};
}

void StoryViewerScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// The parts are placed by hand at their size hints: a part whose contents
// change after it was placed (a footer rebuilt for another story, whose new
// controls show on the next turn) asks again here.
bool StoryViewerScreen::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) layoutChildren();
    return QWidget::event(event);
}

void StoryViewerScreen::layoutChildren() {
    const QRect col = columnRect();
    column_->setGeometry(col);
    content_->setGeometry(col);
    taps_->setGeometry(col.adjusted(0, kTapTop, 0, -kTapBottom));
    header_->setGeometry(col.x(), col.y(), col.width(), 80);
    // The footer has no fixed height: it grows upwards from the bottom edge by its size hint.
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    const int footerHeight = footer_->sizeHint().height();
    footer_->setGeometry(col.x(), col.bottom() + 1 - footerHeight, col.width(), footerHeight);
    if (caption_) {
        const StoryItemPtr s = playback_->story();
        // Leaves room for the row of public viewers that buildFooter() puts above the reply field,
        // moving the caption's lower edge from 96 to 96 + 44 = 140 pixels above the column's
        // bottom. If the condition for that row changes there, this one has to follow.
        const bool pill = s && !playback_->ownAuthor() && !s->mine() && s->viewersPublic() && s->id() > 0;
        const int bottom = kCaptionBottom + (pill ? kPillSpace : 0);
        caption_->setGeometry(col.x() + 16, col.y() + kCaptionTop, col.width() - 32, std::max(0, col.height() - kCaptionTop - bottom));
    }
    QWidget *box = content_->box();
    // The message keeps a margin of 16 pixels on both sides: a box that would like 500 pixels gets
    // 358 in a column of 390. Its text wraps, so the height is asked for at that final width and
    // not taken from the size hint.
    const int boxWidth = std::max(0, std::min(box->sizeHint().width(), col.width() - 2 * kMessageMargin));
    const int boxHeight = box->hasHeightForWidth() ? box->heightForWidth(boxWidth) : box->sizeHint().height();
    box->setGeometry(col.x() + (col.width() - boxWidth) / 2, col.y() + (col.height() - boxHeight) / 2, boxWidth, boxHeight);
    const bool wide = width() >= kWideFrom;
    prev_->setVisible(wide);
    next_->setVisible(wide);
    if (wide) {
        const int side = col.x();
        // Each arrow is centred in the free strip beside the column. With the column at 415 to 864
        // in a 1280 window, the left arrow lands at (415 - 44) / 2 = 185 and the right one at 865
        // + 185 = 1050.
        prev_->move((side - prev_->width()) / 2, (height() - prev_->height()) / 2);
        next_->move(col.right() + 1 + (width() - col.right() - 1 - next_->width()) / 2, (height() - next_->height()) / 2);
    }
    // stacking, bottom to top: content, taps, caption, the content's
    // message, header, footer
    content_->lower();
    taps_->raise();
    if (caption_) caption_->raise();
    box->raise();
    header_->raise();
    footer_->raise();
    prev_->raise();
    next_->raise();
}

// The order matters. The video comes first because the content's spinner depends on whether the
// player is initialised, and the layout comes last because it needs the new footer's size hint and
// the new caption. The arrows are restyled here because their colours depend on whether they are
// enabled.
void StoryViewerScreen::rebuild() {
    const StoryItemPtr s = playback_->story();
    // 33 milliseconds is about 30 repaints a second, enough for the bar to glide. While playback
    // is not running the timer is off and the header is repainted by rebuild() alone.
    if (playback_->running()) frame_.start(framework::Duration(33), true);
    else frame_.stop();
    syncVideo();
    buildHeader();
    buildFooter();
    syncCaption();
    content_->refresh();
    const bool firstOfAll = playback_->authorIndex() == 0 && playback_->storyIndex() == 0;
    prev_->setEnabled(!firstOfAll);
    for (QToolButton *arrow : {prev_, next_}) {
        const bool on = arrow->isEnabled();
        arrow->setIcon(lucideIcon(arrow == prev_ ? kIconPrev : kIconNext, on ? Qt::white : kWhite24, 22));
        arrow->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; background: %1; }")
                                 .arg((on ? kWhite24 : kWhite10).name(QColor::HexArgb)));
    }
    header_->update();
    layoutChildren();
    (void)s;
}

void StoryViewerScreen::buildHeader() {
    QHBoxLayout *row = header_->row();
    // Unlike the footer, the header has no key and is made again on every rebuild. It holds no
    // input to lose, and clearLayout() lets a button that caused the rebuild finish its click.
    clearLayout(row);
    const StoryAuthorPtr author = playback_->author();
    if (!author) return;
    const StoryItemPtr s = playback_->story();
    const bool own = playback_->ownAuthor();
    row->addWidget(new Avatar({.url = author->avatarUrl, .name = author->name, .size = AvatarSize::sm, .userId = author->userId}, header_));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(own ? zelto::tr("Meu status", "マイストーリー", "My status") : author->name, header_);
    title->setObjectName(QStringLiteral("story-title"));
    title->setStyleSheet(QStringLiteral("color: white; font-weight: 700; font-size: 14px;"));
    QString subtitleText;
    // An upload in progress shows its percentage where the time would stand. The audience is added
    // just for the user's own stories with an id above 0, so a local entry shows the time alone.
    if (s && s->sending()) {
        subtitleText = sendingText(*s);
    } else if (s) {
        subtitleText = storyTimeLabel(s->createdAt());
        if (own && s->id() > 0)
            subtitleText += zelto::tr(" · ", " · ", " · ") + storyAudienceLabel(s->audience(), s->audienceCount());
    }
    auto *subtitle = new QLabel(subtitleText, header_);
    subtitle->setObjectName(QStringLiteral("story-subtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); font-size: 12px;"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    if (playback_->loading()) {
        auto *spin = new Spinner(14, Qt::white, header_);
        spin->setObjectName(QStringLiteral("story-loading"));
        row->addWidget(spin);
    }
    if (own && s) {
        auto *del = iconButton(header_, "story-delete", kIconTrash, zelto::tr("Apagar", "削除", "Delete"));
        // Deleting is blocked while the upload runs; the next rebuild after it has ended makes the
        // button again, enabled.
        del->setEnabled(!s->sending());
        connect(del, &QToolButton::clicked, this, [this] { remove(); });
        row->addWidget(del);
    }
    if (!own && s) {
        auto *flag = iconButton(header_, "story-report", kIconFlag, zelto::tr("Denunciar", "報告", "Report"));
        connect(flag, &QToolButton::clicked, this, [this] { report(); });
        row->addWidget(flag);
    }
    // The icon shows what a click will do, not the current state: play while paused, pause
    // otherwise.
    const bool paused = playback_->paused();
    auto *pause = iconButton(header_, "story-pause", paused ? kIconPlay : kIconPause,
                             paused ? zelto::tr("Continuar", "再開", "Resume") : zelto::tr("Pausar", "一時停止", "Pause"));
    connect(pause, &QToolButton::clicked, this, [this] { playback_->togglePause(); });
    row->addWidget(pause);
    auto *closeButton = iconButton(header_, "story-close", kIconClose, zelto::tr("Fechar", "閉じる", "Close"));
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    row->addWidget(closeButton);
}

void StoryViewerScreen::buildFooter() {
    const StoryItemPtr s = playback_->story();
    const StoryAuthorPtr author = playback_->author();
    const bool own = playback_->ownAuthor();
    // The reply field keeps its text and focus while the same author's story
    // rebuilds; the footer is built anew only when what it shows changes.
    QString key;
    // The key lists what the footer displays. For someone else's story it holds the author and not
    // the story, unless the viewers are public. Going from story 12 to 13 of author 7, with
    // viewers not public and equal counts, gives the same key, so the field and the text being
    // typed stay in place. The user's own footer includes the expiry wording, so it is renewed
    // when that text changes.
    if (s) {
        key = own ? QStringLiteral("own|%1|%2|%3|%4").arg(s->id()).arg(s->views()).arg(s->expiresAt() ? whenUntil(*s->expiresAt()) : QString()).arg(AppLang::current())
                  : QStringLiteral("other|%1|%2|%3|%4|%5")
                        .arg(author ? author->userId : 0)
                        .arg(s->viewersPublic() && s->id() > 0 ? s->id() : 0)
                        .arg(s->views())
                        .arg(s->viewersPreview().size())
                        .arg(AppLang::current());
    }
    if (key == footerKey_) return;
    // Stored before anything is torn down: should the teardown lead back into rebuild(), the
    // nested call finds the key unchanged and returns above.
    footerKey_ = key;
    const bool replyFocused = reply_ && reply_->hasFocus();
    // Text and focus are saved before the old field goes, and given to the new one at the end of
    // this method.
    if (reply_) replyDraft_ = reply_->text();
    auto *layout = static_cast<QVBoxLayout *>(footer_->layout());
    clearLayout(layout);
    // The old field is let go after clearLayout() has hidden it. Hiding takes the focus away, and
    // that event still has to pass eventFilter() with reply_ set, so that playback learns the
    // field lost focus. Clearing reply_ earlier would leave playback believing that a reply is
    // being typed.
    if (reply_) {
        reply_->removeEventFilter(this);
        reply_ = nullptr;
    }
    footer_->setAttribute(Qt::WA_StyledBackground, false);
    footer_->setStyleSheet(QString());
    if (!s) return;
    if (own) {
        layout->setContentsMargins(12, 8, 12, 14);
        auto *row = new QHBoxLayout;
        // The seen-by button and the expiry need an id above 0, so the user's own story gets
        // neither of them before that.
        if (s->id() > 0) {
            auto *seen = new QPushButton(lucideIcon(kIconEye, Qt::white, 16), storySeenByText(s->views()), footer_);
            seen->setObjectName(QStringLiteral("story-seen-by"));
            seen->setCursor(Qt::PointingHandCursor);
            seen->setFocusPolicy(Qt::NoFocus);
            seen->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-weight: 600; }"));
            connect(seen, &QPushButton::clicked, this, [this] { viewers(); });
            row->addWidget(seen);
        }
        row->addStretch(1);
        if (s->expiresAt() && s->id() > 0) {
            const QString until = whenUntil(*s->expiresAt());
            auto *expiry = new QLabel(zelto::tr(QStringLiteral("Some ") + until, until + QStringLiteral("に消えます"), QStringLiteral("Disappears ") + until),
                                      footer_);
            expiry->setObjectName(QStringLiteral("story-expiry"));
            expiry->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153); font-size: 12px;"));
            row->addWidget(expiry);
        }
        layout->addLayout(row);
        return;
    }
    // The dark shade is there to make the reply field readable, so the user's own footer goes
    // without it. The selector by object name keeps the gradient off the child widgets.
    footer_->setAttribute(Qt::WA_StyledBackground, true);
    footer_->setStyleSheet(QStringLiteral("#story-footer { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 rgba(0,0,0,0), stop:1 rgba(0,0,0,153)); }"));
    layout->setContentsMargins(12, 16, 12, 14);
    layout->setSpacing(8);
    if (s->viewersPublic() && s->id() > 0) layout->addWidget(publicViewersPill(s), 0, Qt::AlignLeft);
    auto *row = new QHBoxLayout;
    reply_ = new QLineEdit(footer_);
    reply_->setObjectName(QStringLiteral("story-reply"));
    const QString name = author ? author->name : QString();
    reply_->setPlaceholderText(zelto::tr(QStringLiteral("Responder a ") + name + QStringLiteral("…"), name + QStringLiteral("さんに返信…"),
                                         QStringLiteral("Reply to ") + name + QStringLiteral("…")));
    reply_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,31); border: 1px solid rgba(255,255,255,97); "
                                         "border-radius: 19px; padding: 8px 14px; font-size: 14px; } "
                                         "QLineEdit:focus { border-color: white; }"));
    reply_->setText(replyDraft_);
    // The filter is installed before focus is restored below, so the new field's focus event
    // reaches playback and the reply state is set again.
    reply_->installEventFilter(this);
    connect(reply_, &QLineEdit::returnPressed, this, [this] { sendReply(); });
    row->addWidget(reply_, 1);
    auto *send = iconButton(footer_, "story-send", kIconSend, zelto::tr("Enviar", "送信", "Send"));
    connect(send, &QToolButton::clicked, this, [this] { sendReply(); });
    row->addWidget(send);
    layout->addLayout(row);
    if (replyFocused) reply_->setFocus();
}

// Focus events of the reply field are just noted and go on to the field. Mouse events that
// passToTaps() has forwarded are swallowed, so that the caption or message does not handle them a
// second time.
bool StoryViewerScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == reply_) {
        if (event->type() == QEvent::FocusIn) playback_->setReplyFocus(true);
        else if (event->type() == QEvent::FocusOut) playback_->setReplyFocus(false);
    } else if ((watched == caption_ || watched == content_->box()) && passToTaps(static_cast<QWidget *>(watched), event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The caption and the message lie over the tap zones: a press that none of
// their controls took (on the text, beside a button) goes on to the zones,
// so that a tap there moves and a hold pauses.
bool StoryViewerScreen::passToTaps(QWidget *over, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease) return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The position goes from the covering widget to the screen and from there to the tap zones.
    // The caption starts at 80 and the zones at 70, so a press 5 pixels down in the caption
    // arrives at 15 in the zones.
    const QPointF at = taps_->mapFrom(this, over->mapTo(this, mouse->position()));
    // Presses outside the zones are not forwarded, but a release always is. Otherwise a hold that
    // ends outside them would leave the zones waiting and the story paused.
    if (type != QEvent::MouseButtonRelease && !taps_->rect().contains(at.toPoint())) return false;
    QMouseEvent passed(type, at, mouse->scenePosition(), mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                       mouse->pointingDevice());
    QCoreApplication::sendEvent(taps_, &passed);
    event->accept();
    return true;
}

void StoryViewerScreen::syncCaption() {
    const StoryItemPtr s = playback_->story();
    // The key combines the story's id, or its local key while the id is below 1, with the
    // language. While it stays the same the caption widget survives rebuilds; a story without text
    // has an empty key and no caption.
    const QString key = s && !s->text().isEmpty()
                            ? QStringLiteral("caption-%1-%2").arg(s->id() > 0 ? QString::number(s->id()) : s->localKey, AppLang::current())
                            : QString();
    if (key == captionKey_) return;
    captionKey_ = key;
    if (caption_) {
        caption_->hide();
        caption_->deleteLater();
        caption_ = nullptr;
    }
    if (key.isEmpty()) return;
    const bool text = s->kind() == u"text";
    // A text story is its caption, so it is set in the story's own font at 26. Beside a picture or
    // video the text is a plain caption: normal weight, 15 pixels, line height 1.3.
    StoryTextStyle style = text ? storyTextStyle(s->font(), 26) : storyTextStyle(QString(), 15);
    if (!text) {
        style.font.setWeight(QFont::Normal);
        style.font.setPixelSize(15);
        style.lineHeight = 1.3;
    }
    // The caption is a child widget and is deleted by the QWidget base destructor, after the
    // playback member is gone. The guarded pointer turns a late busy callback into nothing.
    QPointer<StoryPlayback> pb(playback_.get());
    caption_ = new StoryCaption(s, playback_->ownAuthor() || s->mine(), style, [pb](bool busy) {
        if (pb) pb->setBusy(busy);
    }, this);
    caption_->setObjectName(QStringLiteral("story-caption"));
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    caption_->installEventFilter(this);
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    caption_->show();
}

// Keeps at most one player, tied to one show number. The steps are: drop a player of an earlier
// show or one that failed, open a new one if this show has a video source, and otherwise start or
// pause the existing one to match playback.
void StoryViewerScreen::syncVideo() {
    const int show = playback_->showNumber();
    const QString source = playback_->videoSource();
    if (player_ && (playerShow_ != show || playback_->mediaError())) {
        playerChanged_ = {};
        auto dropped = std::move(player_);  // the reference goes first, then the player
        dropped.reset();
        playerRunning_ = false;
    }
    // The show number also prevents an endless retry. After a media error the player is dropped
    // but playerShow_ keeps its value, so the same show does not open another player.
    if (!player_ && !source.isEmpty() && playerShow_ != show) {
        playerShow_ = show;
        player_ = platform::newVideoPlayer();
        playerChanged_ = player_->onChanged([this] { content_->update(); });
        // An absolute path to an existing file is played from disk; everything else is handed to
        // the player as a network source.
        const bool file = QFileInfo(source).isAbsolute() && QFileInfo::exists(source);
        QPointer<StoryViewerScreen> self(this);
        platform::VideoPlayer *player = player_.get();
        framework::detach(
            [](QPointer<StoryViewerScreen> self, platform::VideoPlayer *player, int show, QString source, bool file) -> QCoro::Task<void> {
                bool ok = true;
                try {
                    co_await player->open(source, file ? platform::VideoPlayer::Source::File : platform::VideoPlayer::Source::Network,
                                          StoryPlayback::kVideoInitLimit);
                } catch (const std::exception &) {
                    ok = false;
                }
                // Much can happen during the wait: the viewer may be gone, the player replaced or
                // the story changed. The address alone is not enough, as a new player could be
                // given the same one, so the show number is compared too. Below this line the raw
                // pointer is known to be the current player.
                if (!self || self->player_.get() != player || self->playback_->showNumber() != show) co_return;
                if (!ok) {
                    self->playback_->videoFailed(show);
                    co_return;
                }
                const qint64 length = std::chrono::duration_cast<std::chrono::milliseconds>(player->duration()).count();
                self->playback_->videoStarted(show, length);
                // The viewer is checked again because videoStarted() runs other code, which may
                // have closed it. Files on disk skip the caching.
                if (self && !file) {
                    // A streamed video is kept for next time on an unmetered connection.
                    const StoryItemPtr s = self->playback_->story();
                    if (s)
                        framework::detach(
                            [](qint64 id, QString url) -> QCoro::Task<void> {
                                auto asking = StoryMediaCache::onUnmetered();
                                if (co_await std::move(asking)) co_await StoryMediaCache::get(id, url);
                            }(s->id(), s->mediaUrl()),
                            QStringLiteral("story video cache"));
                }
            }(self, player, show, source, file),
            QStringLiteral("story video"));
        // The new player is not initialised until open() has finished, so starting it is left to a
        // later call of this method.
        return;
    }
    if (!player_ || !player_->initialized()) return;
    // playerRunning_ remembers what was last asked of the player. Rebuilds come often, and only a
    // change in the wanted state leads to play() or pause().
    const bool want = !playback_->halted() && !playback_->loading() && !playback_->mediaError();
    if (want == playerRunning_) return;
    playerRunning_ = want;
    if (!want) {
        try {
            // A player that cannot pause throws; the error is swallowed here so that it does not
            // break off the rebuild() in progress.
            player_->pause();
        } catch (const std::exception &) {
        }
        return;
    }
    platform::VideoPlayer *player = player_.get();
    QPointer<StoryViewerScreen> self(this);
    framework::detach(
        [](QPointer<StoryViewerScreen> self, platform::VideoPlayer *player) -> QCoro::Task<void> {
            try {
                co_await player->play();
            } catch (const std::exception &) {
                // A video that stops playing runs out its display time.
            }
            (void)self;
        }(self, player),
        QStringLiteral("story video play"));
}

// Auto-repeat is ignored, so holding an arrow key moves one story and not through the whole list.
// While the reply field has focus, keys it did not use arrive here too; they go to the base class,
// so typing a reply does not move, pause or close the viewer.
void StoryViewerScreen::keyPressEvent(QKeyEvent *event) {
    if (event->isAutoRepeat() || (reply_ && reply_->hasFocus())) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right: playback_->next(); break;
    case Qt::Key_Left: playback_->prev(); break;
    case Qt::Key_Escape: close(); break;
    case Qt::Key_Space: playback_->togglePause(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void StoryViewerScreen::onTap(QPointF at) {
    // The left third goes back and the rest goes forward: in a column of 450 pixels, x below 150
    // is back.
    if (at.x() < taps_->width() / 3.0) playback_->prev();
    else playback_->next();
}

void StoryViewerScreen::close() {
    if (options_.embedded) {
        if (options_.onClose) options_.onClose();
        return;
    }
    // Pops only while this screen is the navigator's current page, so a second close request
    // cannot take away the page beneath it.
    if (auto *nav = framework::Navigator::of(this); nav && nav->canPop() && nav->currentPage() == this) nav->pop();
}

QString storySeenByText(qint64 count) {
    const QString n = QString::number(count);
    return zelto::tr(QStringLiteral("Visto por ") + n, n + QStringLiteral("人が閲覧"), QStringLiteral("Seen by ") + n);
}

QCoro::Task<void> openStoryViewer(QWidget *context, StoryAuthorList authors, int index) {
    // With no authors there is nothing to show, so no page is pushed and no refresh follows.
    if (authors.isEmpty()) co_return;
    auto pushing = Nav::push(context, new StoryViewerScreen(std::move(authors), index), QStringLiteral("story_viewer"));
    co_await std::move(pushing);
    // Runs once the push has completed, detached so that the caller does not wait for the refresh
    // as well.
    framework::detach(StoriesStore::I().refresh(), QStringLiteral("stories refresh"));
}

} // namespace zelto
