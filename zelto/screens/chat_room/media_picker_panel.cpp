/*
 * Lets the user pick an emoji, GIF or sticker from a panel with a kind bar, a search field and
 * category chips. Changing kind, category or search text rebuilds the chips, selects the visible
 * page and asks ChatController to load where needed; the answer returns through the mediaCatalog
 * listeners, which feed the grid and choose between grid, spinner and message. The grid keeps item
 * widgets just for the cells in view and reuses them by item id. A click in a cell travels as a
 * queued signal to the panel, which sends the item and asks to be closed.
 */
#include "zelto/screens/chat_room/media_picker_panel.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/emoji_catalog.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/emoji_picker.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/screens/stickers/my_stickers_grid.h"
#include "zelto/widgets/net_image.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

namespace {

const QColor kStarOff{0xCB, 0xD5, 0xE1};
const QColor kStarOn{0xF5, 0x9E, 0x0B};
const QColor kTileGround{0xF8, 0xFA, 0xFC};

// A category that exists only in this panel: it selects the MyStickersGrid page and is turned into
// an empty category before the catalogue is searched.
const QString kMine = QStringLiteral("mine");

// Walks ten points in steps of 36 degrees, alternating the outer and inner radius and starting at
// -90 degrees, which is straight up because y grows downwards. A box 15 wide gives radii 7.5 and
// 3.375. The width alone sets the size, so the box should be square.
QPainterPath starPath(QRectF box) {
    QPainterPath path;
    const QPointF c = box.center();
    const double outer = box.width() / 2.0, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// The favourite star of a catalogue cell: a click toggles, nothing is sent.
class MediaStarButton : public QAbstractButton {
public:
    // The state is fixed at construction; a changed favourite appears when the grid replaces the
    // cell with a new one.
    MediaStarButton(bool on, QWidget *parent) : QAbstractButton(parent), on_(on) {
        setObjectName(QStringLiteral("media-star"));
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(on ? zelto::tr("Tirar dos favoritos", "お気に入りから外す", "Remove from favorites")
                             : zelto::tr("Favoritar", "お気に入りに追加", "Add to favorites"));
        setProperty("favorite", on);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath star = starPath(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        if (on_) {
            p.fillPath(star, kStarOn);
        } else {
            p.fillPath(star, QColor(255, 255, 255, 200));
            p.setPen(QPen(kStarOff, 1.5));
            p.drawPath(star);
        }
    }

private:
    bool on_;
};

// One catalogue item: a click sends, a long press toggles the favourite.
class MediaItemCell : public QWidget {
public:
    // Both callbacks are called without a check for empty, so they must be set. favorite_ gets
    // true from a long press and false from the star.
    MediaItemCell(MediaItem item, MediaCatalogGrid *grid, std::function<void(const MediaItem &)> send,
                  std::function<void(const MediaItem &, bool)> favorite, QWidget *parent)
        : QWidget(parent), item_(std::move(item)), send_(std::move(send)), favorite_(std::move(favorite)) {
        setObjectName(QStringLiteral("media-item-") + item_.id);
        setToolTip(item_.alt);
        setAccessibleName(item_.alt);
        setCursor(Qt::PointingHandCursor);
        image_ = new NetImage(this);
        image_->setFit(ImageFit::Contain);
        image_->setCacheWidth(MediaGridMetrics::kDecodeWidth);
        image_->setUrl(item_.previewUrl.isEmpty() ? item_.url : item_.previewUrl);
        // Lets presses on the picture, which covers nearly the whole cell, reach the cell's own
        // mouse handlers; the star keeps its clicks.
        image_->setAttribute(Qt::WA_TransparentForMouseEvents);
        star_ = new MediaStarButton(item_.favorite, this);
        QObject::connect(star_, &QAbstractButton::clicked, this, [this] { favorite_(item_, false); });
        longPress_.setCallback([this] {
            // Tells mouseReleaseEvent that this press is used up, so letting go does not also send
            // the item.
            longPressed_ = true;
            favorite_(item_, true);
        });
        Q_UNUSED(grid);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The box matches the geometry set next, 2 pixels in on each side: a cell of 88 gives an
        // 84 by 84 picture. The star then lands at x = 88 - 18 - 3 = 67.
        image_->setBox(width() - 4, height() - 4);
        image_->setGeometry(rect().adjusted(2, 2, -2, -2));
        star_->move(width() - 18 - 3, 3);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kTileGround);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        pressed_ = true;
        longPressed_ = false;
        longPress_.start(MediaCatalogGrid::kLongPress);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        longPress_.stop();
        // Counts as a tap when the press began here, the long press has not fired and the pointer
        // is still inside. pressed_ is cleared before send_ because no member may be touched after
        // that call.
        const bool tap = pressed_ && !longPressed_ && rect().contains(event->position().toPoint());
        pressed_ = false;
        if (tap) send_(item_);  // may destroy this cell
    }

private:
    MediaItem item_;
    std::function<void(const MediaItem &)> send_;
    std::function<void(const MediaItem &, bool)> favorite_;
    NetImage *image_ = nullptr;
    MediaStarButton *star_ = nullptr;
    framework::Timer longPress_;
    bool pressed_ = false;
    bool longPressed_ = false;
};

// The "more" cell: a spinner while a page loads, else "More".
class MediaMoreCell : public QAbstractButton {
public:
    // The loading state is fixed at construction, so MediaCatalogGrid discards the cell on a state
    // change and makes a new one.
    MediaMoreCell(bool loading, QWidget *parent) : QAbstractButton(parent), loading_(loading) {
        setObjectName(QStringLiteral("media-more"));
        setProperty("loading", loading);
        setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
        if (loading) {
            spinner_ = new Spinner(18, {}, this);
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (spinner_) spinner_->move((width() - 18) / 2, (height() - 18) / 2);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::kBorder, 1));
        p.setBrush(kTileGround);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (loading_) return;
        p.setFont(kitFont(12, QFont::DemiBold));
        p.setPen(palette::kPrimary);
        p.drawText(rect(), Qt::AlignCenter, zelto::tr("Mais", "もっと", "More"));
    }

private:
    bool loading_;
    Spinner *spinner_ = nullptr;
};

// A tab of the kind bar.
class MediaKindTab : public QAbstractButton {
public:
    MediaKindTab(const QString &kind, char32_t glyph, const QString &label, QWidget *parent)
        : QAbstractButton(parent), glyph_(glyph) {
        setObjectName(QStringLiteral("media-kind-") + kind);
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }
    // Left padding, glyph, gap, label, right padding; paintEvent uses the same offsets. A label 50
    // wide gives 94, and its text rectangle starts at 32 and is 62 wide, the label plus the right
    // padding.
    QSize sizeHint() const override {
        return {12 + 14 + 6 + QFontMetrics(kitFont(12, QFont::DemiBold)).horizontalAdvance(text()) + 12, 30};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette::kBlueTint);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        p.setFont(lucideFont(14));
        p.setPen(on ? palette::kPrimary : palette::kSlateLight);
        p.drawText(QRect(12, 0, 14, height()), Qt::AlignCenter, lucideGlyph(glyph_));
        p.setFont(kitFont(12, QFont::DemiBold));
        p.setPen(on ? palette::kDeepBlue : palette::kSlate);
        p.drawText(QRect(12 + 14 + 6, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    char32_t glyph_;
};

// A category chip: optional glyph, optional emoji, label.
class MediaChip : public QAbstractButton {
public:
    MediaChip(const QString &id, std::optional<char32_t> glyph, QString emoji, const QString &label, QWidget *parent)
        : QAbstractButton(parent), glyph_(glyph), emoji_(std::move(emoji)) {
        setObjectName(QStringLiteral("media-chip-") + (id.isEmpty() ? QStringLiteral("all") : id));
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
    }
    // Must add up the same parts as paintEvent, or the label may be cut. A label 40 wide gives 64
    // on its own; a glyph adds 13 + 5 and makes it 82.
    QSize sizeHint() const override {
        int w = 12 + QFontMetrics(kitFont(12, QFont::DemiBold)).horizontalAdvance(text()) + 12;
        if (glyph_) w += 13 + 5;
        if (!emoji_.isEmpty()) w += QFontMetrics(emojiFont()).horizontalAdvance(emoji_) + 5;
        return {w, 28};
    }

protected:
    static QFont emojiFont() {
        QFont f(QStringLiteral("Noto Color Emoji"));
        f.setPixelSize(12);
        return f;
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setPen(Qt::NoPen);
        p.setBrush(on ? palette::kPrimaryBright : palette::kTint);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QColor fg = on ? QColor(Qt::white) : palette::kSlate;
        int x = 12;
        if (glyph_) {
            p.setFont(lucideFont(13));
            p.setPen(fg);
            p.drawText(QRect(x, 0, 13, height()), Qt::AlignCenter, lucideGlyph(*glyph_));
            x += 13 + 5;
        }
        if (!emoji_.isEmpty()) {
            p.setFont(emojiFont());
            const int w = p.fontMetrics().horizontalAdvance(emoji_);
            p.drawText(QRect(x, 0, w, height()), Qt::AlignCenter, emoji_);
            x += w + 5;
        }
        p.setFont(kitFont(12, QFont::DemiBold));
        p.setPen(fg);
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    std::optional<char32_t> glyph_;
    QString emoji_;
};

// The panel's ground: white with a thin top rule.
class MediaPanelGround : public QWidget {
public:
    MediaPanelGround(QColor ground, QWidget *parent) : QWidget(parent), ground_(ground) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), ground_);
        // One pixel high; the panel's inner layout has a top margin of 1 so that its children do
        // not cover it.
        p.fillRect(QRect(0, 0, width(), 1), palette::kBorder);
    }

private:
    QColor ground_;
};

} // namespace

// ---- geometry

MediaGridMetrics MediaGridMetrics::forWidth(int width) {
    MediaGridMetrics m;
    const int usable = std::max(1, width - 2 * kMargin);
    // Rounds usable / (kMaxCell + kSpacing) up. With sample values of 90 and 10, a usable width of
    // 384 gives 483 / 100 = 4 columns and cells of (384 - 30) / 4 = 88; the 2 pixels left over
    // stay at the right. The lower limit of 1 lets cellRect and contentHeight divide by columns.
    m.columns = std::max(1, (usable + kMaxCell + kSpacing - 1) / (kMaxCell + kSpacing));
    m.cell = std::max(1, (usable - kSpacing * (m.columns - 1)) / m.columns);
    return m;
}

// Gives content coordinates, before scrolling; relayout shifts them by the scroll position. With 4
// columns, index 5 is row 1, column 1, both counted from 0.
QRect MediaGridMetrics::cellRect(int index) const {
    const int row = index / columns, column = index % columns;
    return QRect(kMargin + column * (cell + kSpacing), kMargin + row * (cell + kSpacing), cell, cell);
}

int MediaGridMetrics::contentHeight(int cells) const {
    if (cells <= 0) return 2 * kMargin;
    // Rounds up to whole rows, with one gap fewer than rows: 9 cells in 4 columns give (9 + 3) / 4
    // = 3 rows and 2 gaps.
    const int rows = (cells + columns - 1) / columns;
    return 2 * kMargin + rows * cell + (rows - 1) * kSpacing;
}

// ---- the catalogue grid

MediaCatalogGrid::MediaCatalogGrid(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("media-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
}

void MediaCatalogGrid::setState(const MediaCatalogState &state) {
    // Only these three fields change what the grid draws; a state that differs just in query,
    // category or error is dropped here.
    const bool sameItems = items_ == state.items && hasMore_ == state.hasMore && loading_ == state.loading;
    if (sameItems) return;
    items_ = state.items;
    hasMore_ = state.hasMore;
    loading_ = state.loading;
    // Cells whose item is unchanged stay (their pictures need no new load).
    QHash<QString, const MediaItem *> now;
    for (const MediaItem &m : items_) now.insert(m.id, &m);
    for (auto it = cells_.begin(); it != cells_.end();) {
        const MediaItem *m = now.value(it.key());
        // shown_ holds the item each cell was built from. A cell goes when its id has left the
        // list or its item no longer equals that copy; relayout then builds a fresh one if the
        // item is in view.
        if (m && shown_.value(it.key()) == *m) {
            ++it;
            continue;
        }
        // Clearing the name keeps lookups by object name from finding the outgoing cell before
        // deleteLater takes effect, and hiding takes it off the screen at once. Deletion waits for
        // the event loop, so the cell may still be on the call stack.
        it.value()->setObjectName(QString());
        it.value()->hide();
        it.value()->deleteLater();
        shown_.remove(it.key());
        it = cells_.erase(it);
    }
    if (more_) {
        more_->setObjectName(QString());
        more_->hide();
        more_->deleteLater();
        more_ = nullptr;
    }
    relayout();
}

QWidget *MediaCatalogGrid::makeCell(const MediaItem &item) {
    // Both signals are queued: the cell's mouse handler returns first, and only then can a slot
    // replace or delete the cell. The item is captured by value because the reference points into
    // the cell. With the grid as context, a call still pending when the grid is destroyed is
    // dropped.
    QPointer<MediaCatalogGrid> self(this);
    auto *cell = new MediaItemCell(
        item, this,
        [self](const MediaItem &m) {
            QMetaObject::invokeMethod(
                self, [self, m] { if (self) emit self->sendRequested(m); }, Qt::QueuedConnection);
        },
        [self](const MediaItem &m, bool longPress) {
            QMetaObject::invokeMethod(
                self, [self, m, longPress] { if (self) emit self->favoriteRequested(m, longPress); },
                Qt::QueuedConnection);
        },
        viewport());
    return cell;
}

// Creates widgets for the items in view, moves them to their scrolled place and removes the other
// item cells. Runs after a new state, a resize and a scroll step.
void MediaCatalogGrid::relayout() {
    const MediaGridMetrics m = MediaGridMetrics::forWidth(viewport()->width());
    const int count = int(items_.size()) + (hasMore_ ? 1 : 0);
    verticalScrollBar()->setPageStep(viewport()->height());
    // Setting the range can clamp the value, which calls scrollContentsBy and so this method
    // again; the position is therefore read only afterwards.
    verticalScrollBar()->setRange(0, std::max(0, m.contentHeight(count) - viewport()->height()));
    const int top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    QSet<QString> inView;
    for (int i = 0; i < items_.size(); ++i) {
        const QRect r = m.cellRect(i);
        // Scrolled to 200 in a viewport 300 high, cells that end above 200 or start below 500 are
        // skipped.
        if (r.bottom() < top || r.top() > bottom) continue;
        const MediaItem &item = items_[i];
        inView.insert(item.id);
        // Adds an empty slot for a new id, filled right below through the reference; makeCell must
        // not touch cells_ in between. Items with the same id would share one cell.
        QWidget *&cell = cells_[item.id];
        if (!cell) {
            cell = makeCell(item);
            shown_.insert(item.id, item);
        }
        cell->setGeometry(r.translated(0, -top));
        cell->show();
    }
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (inView.contains(it.key())) {
            ++it;
            continue;
        }
        shown_.remove(it.key());
        it.value()->setObjectName(QString());
        it.value()->hide();
        it.value()->deleteLater();
        it = cells_.erase(it);
    }
    if (hasMore_) {
        const QRect r = m.cellRect(int(items_.size()));
        if (!more_) {
            auto *more = new MediaMoreCell(loading_, viewport());
            connect(more, &QAbstractButton::clicked, this, [this] {
                if (loading_) return;
                // The tap's answer replaces this cell: ask on the next turn.
                QMetaObject::invokeMethod(this, &MediaCatalogGrid::moreRequested, Qt::QueuedConnection);
            });
            more_ = more;
        }
        more_->setGeometry(r.translated(0, -top));
        more_->setVisible(!(r.bottom() < top || r.top() > bottom));
    } else if (more_) {
        more_->setObjectName(QString());
        more_->hide();
        more_->deleteLater();
        more_ = nullptr;
    }
}

void MediaCatalogGrid::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Replaces the base class's handling: cells are moved one by one, and those coming into view are
// created.
void MediaCatalogGrid::scrollContentsBy(int, int) { relayout(); }

// ---- the panel

std::function<void(const QString &)> MediaPickerPanel::openExternal = [](const QString &url) {
    framework::detach(Nav::openExternal(url), QStringLiteral("media_credits"));
};

MediaPickerPanel::MediaPickerPanel(qint64 conversationId, std::function<void(const QString &)> onEmoji,
                                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), onEmoji_(std::move(onEmoji)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("media-picker-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *ground = new MediaPanelGround(Qt::white, this);
    auto *inner = new QVBoxLayout(ground);
    inner->setContentsMargins(0, 1, 0, 0);
    inner->setSpacing(0);
    body_ = new QStackedWidget(ground);
    emoji_ = new EmojiPickerView(
        [this](const QString &e) {
            if (onEmoji_) onEmoji_(e);
            emit emojiPicked(e);
        },
        body_);
    body_->addWidget(emoji_);
    // Creates grid_ and search_, which the listeners below use, so it must come before they are
    // registered.
    mediaView_ = buildMediaView();
    body_->addWidget(mediaView_);
    inner->addWidget(body_, 1);
    column->addWidget(ground, 1);
    column->addWidget(buildKindBar());

    ChatController &engine = ChatController::I();
    engine.mediaCatalog.listen(this, [this](const MediaCatalogState &s) { grid_->setState(s); }, true);
    engine.mediaCategories.listen(this, [this](const QList<MediaCategory> &) { rebuildChips(); });
    // Runs last because it needs the tabs and credits_ from buildKindBar as well as both pages.
    markKinds();
}

// A search typed while Mine is selected goes to the whole catalogue, as with the All chip.
QString MediaPickerPanel::catalogCategory() const { return category_ == kMine ? QString() : category_; }

QString MediaPickerPanel::creditsAddress() {
    const QString fromServer = ChatController::I().mediaCreditsUrl;
    return fromServer.isEmpty() ? AppConfig::chat(QStringLiteral("assets/chat-media/credits.html")) : fromServer;
}

QWidget *MediaPickerPanel::buildKindBar() {
    auto *bar = new MediaPanelGround(palette::kTint, this);
    bar->setObjectName(QStringLiteral("media-kind-bar"));
    bar->setFixedHeight(40);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 5, 8, 4);
    row->setSpacing(4);
    struct KindDef {
        const char *kind;
        char32_t glyph;
        QString label;
    };
    const KindDef kinds[] = {{"emoji", 0xe164, QStringLiteral("Emoji")},
                             {"gif", 0xe0f6, QStringLiteral("GIF")},
                             {"sticker", 0xe302, zelto::tr("Figurinhas", "スタンプ", "Stickers")}};
    for (const KindDef &k : kinds) {
        const QString kind = QString::fromLatin1(k.kind);
        auto *tab = new MediaKindTab(kind, k.glyph, k.label, bar);
        connect(tab, &QAbstractButton::clicked, this, [this, kind] { pickKind(kind); });
        row->addWidget(tab);
        kindTabs_.push_back(tab);
    }
    row->addStretch(1);
    auto *credits = new IconBtn(0xe0f9, [] { openExternal(creditsAddress()); },
                                zelto::tr("Créditos e licenças", "クレジット・ライセンス", "Credits & licenses"), 28, 16, false,
                                palette::kMuted, bar);
    credits->setObjectName(QStringLiteral("media-credits"));
    row->addWidget(credits);
    credits_ = credits;
    return bar;
}

QWidget *MediaPickerPanel::buildMediaView() {
    auto *view = new QWidget(body_);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    search_ = new SearchField(zelto::tr("Buscar: ok, obrigado, お疲れ, gato…", "検索：了解、ありがとう、ねこ…", "Search: ok, thanks, cat…"),
                              {}, view);
    search_->setObjectName(QStringLiteral("media-search"));
    search_->lineEdit()->setObjectName(QStringLiteral("media-search-edit"));
    // textEdited fires for typing but not for clear(), so clearSearch does not start a catalogue
    // load of its own.
    connect(search_->lineEdit(), &QLineEdit::textEdited, this, &MediaPickerPanel::searchEdited);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 4);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    auto *scroll = new QScrollArea(view);
    scroll->setObjectName(QStringLiteral("media-chips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(36);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    chipRow_ = new QWidget(scroll);
    chips_ = new QHBoxLayout(chipRow_);
    chips_->setContentsMargins(8, 4, 8, 4);
    chips_->setSpacing(6);
    scroll->setWidget(chipRow_);
    column->addWidget(scroll);

    mediaBody_ = new QStackedWidget(view);
    grid_ = new MediaCatalogGrid(mediaBody_);
    connect(grid_, &MediaCatalogGrid::sendRequested, this, &MediaPickerPanel::send);
    connect(grid_, &MediaCatalogGrid::favoriteRequested, this, [](const MediaItem &item, bool longPress) {
        // A long press would give a selection click on a device with haptics.
        Q_UNUSED(longPress);
        framework::detach(ChatController::I().toggleMediaFavorite(item), QStringLiteral("media_favorite"));
    });
    connect(grid_, &MediaCatalogGrid::moreRequested, this, [this] {
        // The next page follows the category and query of the list on screen, not the panel's
        // fields, so it continues the same result. The true below marks a request for more; the
        // other callers pass false.
        const MediaCatalogState &s = ChatController::I().mediaCatalog.value();
        ChatController::I().loadMediaCatalog(kind_, true, s.category, s.query);
    });
    // The states of the grid without items sit in front of it.
    auto *catalogPage = new QStackedWidget(mediaBody_);
    catalogPage->setObjectName(QStringLiteral("media-catalog-page"));
    auto *loading = new QWidget(catalogPage);
    loading->setObjectName(QStringLiteral("media-loading"));
    (new QVBoxLayout(loading))->addWidget(new Spinner(20, {}, loading), 0, Qt::AlignCenter);
    auto *empty = new QWidget(catalogPage);
    empty->setObjectName(QStringLiteral("media-empty-page"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    // The grid must stay at index 0, which the listener below selects by number.
    catalogPage->addWidget(grid_);
    catalogPage->addWidget(loading);
    catalogPage->addWidget(empty);
    mediaBody_->addWidget(catalogPage);
    mine_ = new MyStickersGrid(conversationId_, [this] { if (onClose_) onClose_(); emit closeRequested(); }, mediaBody_);
    // Becomes index 1 of mediaBody_, with the catalogue at 0; refreshMediaBody relies on this
    // order.
    mediaBody_->addWidget(mine_);
    column->addWidget(mediaBody_, 1);

    ChatController::I().mediaCatalog.listen(
        this,
        [catalogPage, loading, empty, emptyColumn](const MediaCatalogState &s) {
            // Items win over the other states, so a reload or an error leaves a filled grid in
            // view.
            if (!s.items.isEmpty()) {
                catalogPage->setCurrentIndex(0);
                return;
            }
            if (s.loading && !s.error) {
                catalogPage->setCurrentWidget(loading);
                return;
            }
            QString text;
            // An error comes first, even if loading is still set. The hints for recent and
            // favourites apply without a query; with one, an empty list means no match.
            if (s.error) text = zelto::tr("Não foi possível carregar.", "読み込めませんでした。", "Could not load.");
            else if (s.query.isEmpty() && s.category == u"recent")
                text = zelto::tr("Os GIFs e figurinhas que você enviar aparecem aqui.", "送ったGIF・スタンプがここに表示されます。",
                          "GIFs and stickers you send show up here.");
            else if (s.query.isEmpty() && s.category == u"favorites")
                text = zelto::tr("Segure um GIF ou figurinha para guardar aqui.", "GIF・スタンプを長押しするとここに保存されます。",
                          "Long-press a GIF or sticker to keep it here.");
            else text = w(QStringLiteral("no_results"));
            discardLayoutItems(emptyColumn);
            auto *state = new EmptyState(text);
            state->setObjectName(QStringLiteral("media-empty"));
            emptyColumn->addWidget(state);
            catalogPage->setCurrentWidget(empty);
        },
        true);
    rebuildChips();
    refreshMediaBody();
    return view;
}

void MediaPickerPanel::rebuildChips() {
    // Starts over each time, so the chips follow kind, category and search text together, and the
    // toggle that a click gives a checkable button is thrown away with the old chip.
    discardLayoutItems(chips_);
    struct ChipDef {
        QString id;
        std::optional<char32_t> glyph;
        QString emoji;
        QString label;
    };
    QList<ChipDef> defs;
    if (kind_ == u"sticker") defs.push_back({kMine, 0xe19f, {}, zelto::tr("Minhas", "マイスタンプ", "Mine")});
    defs.push_back({QStringLiteral("recent"), 0xe087, {}, zelto::tr("Recentes", "最近", "Recent")});
    defs.push_back({QStringLiteral("favorites"), 0xe176, {}, zelto::tr("Favoritos", "お気に入り", "Favorites")});
    defs.push_back({QString(), std::nullopt, {}, zelto::tr("Todos", "すべて", "All")});
    for (const MediaCategory &c : ChatController::I().mediaCategories.value())
        defs.push_back({c.id, std::nullopt, c.icon, c.label});
    // While there is search text no chip is marked; text of blanks only does not count. category_
    // is kept, so its chip is marked again once the field is empty.
    const bool searching = !search_->lineEdit()->text().trimmed().isEmpty();
    for (const ChipDef &d : defs) {
        auto *chip = new MediaChip(d.id, d.glyph, d.emoji, d.label, chipRow_);
        chip->setChecked(!searching && d.id == category_);
        const QString id = d.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { pickCategory(id); });
        chips_->addWidget(chip);
    }
    chips_->addStretch(1);
}

void MediaPickerPanel::refreshMediaBody() {
    // The user's own stickers need all three conditions. Typing "cat" with Mine selected switches
    // to the catalogue; deleting the text brings Mine back, as category_ has not changed.
    const bool mine = kind_ == u"sticker" && category_ == kMine && search_->lineEdit()->text().trimmed().isEmpty();
    mediaBody_->setCurrentIndex(mine ? 1 : 0);
}

void MediaPickerPanel::markKinds() {
    // A clicked tab has already toggled itself, so each one is set again here; this also keeps the
    // current tab marked when it is clicked a second time.
    for (QAbstractButton *tab : kindTabs_) tab->setChecked(tab->objectName() == QStringLiteral("media-kind-") + kind_);
    body_->setCurrentWidget(kind_ == u"emoji" ? static_cast<QWidget *>(emoji_) : mediaView_);
    credits_->setVisible(kind_ != u"emoji");
}

void MediaPickerPanel::clearSearch() { search_->lineEdit()->clear(); }

void MediaPickerPanel::pickKind(const QString &kind) {
    // Goes first, because rebuildChips and refreshMediaBody read the search field.
    clearSearch();
    kind_ = kind;
    // Mine exists for stickers only and falls back to the whole catalogue; other categories carry
    // over. Going from Mine to GIF therefore loads kind "gif" with an empty category.
    if (kind != u"sticker" && category_ == kMine) category_.clear();
    markKinds();
    rebuildChips();
    refreshMediaBody();
    if (kind != u"emoji" && category_ != kMine) ChatController::I().loadMediaCatalog(kind_, false, category_);
}

void MediaPickerPanel::pickCategory(const QString &id) {
    clearSearch();
    category_ = id;
    rebuildChips();
    refreshMediaBody();
    // Mine is shown by MyStickersGrid and needs no catalogue load.
    if (id != kMine) ChatController::I().loadMediaCatalog(kind_, false, id);
}

void MediaPickerPanel::searchEdited(const QString &text) {
    rebuildChips();
    refreshMediaBody();
    // Runs on each edit, including the one that empties the field, which then loads the category
    // with an empty query.
    ChatController::I().loadMediaCatalog(kind_, false, catalogCategory(), text);
}

void MediaPickerPanel::send(const MediaItem &item) {
    // mediaSent goes out before the close is asked for, so its receivers hear of the item first.
    ChatController::I().sendMedia(conversationId_, item);
    emit mediaSent(item);
    if (onClose_) onClose_();
    emit closeRequested();
}

} // namespace zelto
