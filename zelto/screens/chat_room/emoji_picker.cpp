/*
 * Draws the emoji picker and turns mouse, search and scroll input into picks and favourite
 * toggles. EmojiPickerView owns the state: rebuild() reads the catalogue and the search text,
 * chooses one page of the stack and hands section lists to a grid view. The grid views compute a
 * layout from those lists, paint it, hit-test the mouse against it and report back by signals. The
 * marked tab lives in section_, which both jump() and onScroll() write, and markTabs() copies it
 * to the buttons. Catalogue work runs in detached tasks, so the picker shows a loading page until
 * the catalogue is loaded.
 */
#include "zelto/screens/chat_room/emoji_picker.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/emoji_catalog.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/clock.h"
#include "framework/guard.h"
#include "framework/task.h"

#include <algorithm>
#include <chrono>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QHash>
#include <QMouseEvent>
#include <QPixmap>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kEmojiTabBlue{0x0A, 0x58, 0xCA};
const QColor kEmojiTabGrey{0x94, 0xA3, 0xB8};
const QColor kEmojiHeaderGrey{0x64, 0x74, 0x8B};

// Code points for the font that lucideFont() returns. "flags" has no branch of its own and takes
// the last return, as an unknown id would.
char32_t emojiTabGlyph(const QString &id) {
    if (id == u"recent") return 0xe087;      // clock
    if (id == u"favorites") return 0xe176;   // star
    if (id == u"smileys") return 0xe164;     // smile
    if (id == u"people") return 0xe19f;      // user
    if (id == u"nature") return 0xe2de;      // leaf
    if (id == u"food") return 0xe2f6;        // utensils
    if (id == u"travel") return 0xe1de;      // plane
    if (id == u"activities") return 0xe373;  // trophy
    if (id == u"objects") return 0xe1c2;     // lightbulb
    if (id == u"symbols") return 0xe0ef;     // hash
    return 0xe0d1;                           // flag
}

// One tab of the strip: an icon with an underline whose width is computed from the clock at paint
// time, not stored per frame. Checking is driven from outside by EmojiPickerView::markTabs().
class EmojiTabButton : public QAbstractButton {
public:
    static constexpr framework::Duration kGrow{150};
    static constexpr qreal kUnderline = 18;

    EmojiTabButton(const QString &id, QWidget *parent) : QAbstractButton(parent), id_(id) {
        setObjectName(QStringLiteral("emoji-tab-") + id);
        setToolTip(emojiSectionLabel(id));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The ignored width policy lets the equal stretch factors in the tab row share out the
        // strip, whatever the icons measure.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(36);
        frame_.setCallback([this] { update(); });
        // The current width has to be read before the target and the start time change. A tab
        // unchecked 75 ms into its growth is 9 pixels wide, so it shrinks from 9 to 0 instead of
        // jumping to 18 first.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            // The underline grows to its width (or shrinks away) over kGrow.
            fromWidth_ = underlineWidth();
            toWidth_ = on ? kUnderline : 0;
            changedAt_ = framework::Clock::I().steadyNow();
            update();
        });
    }
    QSize sizeHint() const override { return {24, 36}; }

    // The underline's width now, in pixels.
    qreal underlineWidth() const {
        // Before the first toggle both widths are 0, so the result is 0 whatever the default start
        // time gives for t.
        const auto since = framework::Clock::I().steadyNow() - changedAt_;
        const double t = std::clamp(double(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) /
                                        double(kGrow.count()), 0.0, 1.0);
        return fromWidth_ + (toWidth_ - fromWidth_) * t;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const bool on = isChecked();
        p.setFont(lucideFont(17));
        p.setPen(on ? kEmojiTabBlue : kEmojiTabGrey);
        // The icon is centred in the height less 4 pixels. In a button 36 high the underline then
        // fills rows 33 and 34, just above the strip's rule in row 35.
        p.drawText(QRect(0, 0, width(), height() - 4), Qt::AlignCenter, lucideGlyph(emojiTabGlyph(id_)));
        const qreal w = underlineWidth();
        if (w > 0) p.fillRect(QRectF((width() - w) / 2, height() - 3, w, 2), kEmojiTabBlue);
        // The animation feeds itself: while the width differs from its target, a paint starts the
        // 16 ms timer, whose callback asks for the next paint. A tab at rest starts no timer.
        if (w != toWidth_) frame_.start(framework::Duration{16});
    }

private:
    QString id_;
    qreal fromWidth_ = 0;
    qreal toWidth_ = 0;
    framework::TimePoint changedAt_{};
    framework::Timer frame_;
};

// The tab strip's thin bottom rule.
class EmojiTabStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
    }
};

// An emoji drawn once per run at the grid's size: colour glyphs are large
// bitmaps that the font engine would scale down on every paint.
const QPixmap &emojiPixmap(const QString &emoji, qreal dpr) {
    // The cache has no eviction, so it grows with the number of distinct emoji and pixel ratios
    // painted. The ratio is part of the key because a pixmap drawn for one screen would be scaled
    // on another. The function returns a reference into the hash: use it before the next call,
    // since an insertion can move the entries.
    static QHash<QString, QPixmap> drawn;
    const QString key = emoji + u'@' + QString::number(dpr);
    if (const auto it = drawn.constFind(key); it != drawn.cend()) return *it;
    constexpr int kBox = 40;
    // The box is 40 logical pixels, the height of a cell row. At a ratio of 1.5 the bitmap is 60
    // pixels square but still measures 40 for layout, because the ratio is set on it before
    // painting.
    QPixmap pixmap(QSize(kBox, kBox) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(EmojiGridView::emojiFont());
    p.setPen(palette::kInk);
    p.drawText(QRect(0, 0, kBox, kBox), Qt::AlignCenter, emoji);
    // The painter ends before the pixmap is copied into the hash, so the copy shares finished data
    // and not a surface still being painted.
    p.end();
    return *drawn.insert(key, pixmap);
}

} // namespace

// ---- the grid

EmojiGridView::EmojiGridView(bool headers, QWidget *parent) : QAbstractScrollArea(parent), headers_(headers) {
    setObjectName(headers ? QStringLiteral("emoji-grid") : QStringLiteral("emoji-results"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends move events only while a button is down, and neither the
    // highlight nor the names would follow a resting hand.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    tipTimer_.setCallback([this] {
        if (!tipFor_) return;
        QToolTip::showText(viewport()->mapToGlobal(tipAt_), tooltipFor(*tipFor_), viewport());
    });
    // Runs while the left button is still down. Setting longPressed_ tells mouseReleaseEvent()
    // that the press is used up, so one long press toggles the favourite and does not also pick
    // the emoji.
    longPressTimer_.setCallback([this] {
        if (!pressed_) return;
        longPressed_ = true;
        emit favoriteToggled(*pressed_);
    });
}

QFont EmojiGridView::emojiFont() {
    QFont f(QStringLiteral("Noto Color Emoji"));
    f.setPixelSize(kEmojiPixels);
    f.setStyleStrategy(QFont::PreferDefault);
    return f;
}

// An emoji the catalogue lacks and one without a name in the current language both fall back to
// the emoji, so the tooltip text is not left blank.
QString EmojiGridView::tooltipFor(const QString &emoji) {
    const std::optional<EmojiEntry> e = EmojiCatalog::I().entry(emoji);
    const QString name = e ? e->name(AppLang::current()) : QString();
    return name.isEmpty() ? emoji : name;
}

// hovered_ holds a section and an index into the old lists, which may name another emoji in the
// new ones, so it is dropped before the new layout is painted.
void EmojiGridView::setSections(QList<EmojiSection> sections) {
    sections_ = std::move(sections);
    hovered_.reset();
    relayout();
}

// Has to run whenever the sections or the viewport size change, because painting and hit-testing
// index sections_ through the rows in layout_. The layout is replaced before the scroll range,
// since setRange() can clamp the value and signal it, and the picker's scroll handler then reads
// the new offsets. Content 1000 high in a viewport of 300 gives a range of 0 to 700.
void EmojiGridView::relayout() {
    const int width = viewport()->width();
    layout_ = headers_ ? EmojiGridLayout::sectioned(sections_, width)
                       : EmojiGridLayout::results(sections_.isEmpty() ? 0 : int(sections_.first().emoji.size()), width);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, layout_.contentHeight - viewport()->height()));
    viewport()->update();
}

void EmojiGridView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

QRect EmojiGridView::cellGeometry(const EmojiRow &row, int column) const {
    return QRect(layout_.leftPad + column * layout_.cellWidth, row.top, layout_.cellWidth, row.height);
}

// Hit-testing asks the layout for the rows that meet a window one pixel high at the scrolled
// position. At width 400 there are 8 columns of 48, so x = 100 gives (100 - 6) / 48 = column 1,
// and in a row whose first index is 8 that is emoji 9. Headers, hints, the side pads and the blank
// end of a short row give none.
std::optional<QString> EmojiGridView::emojiAt(QPoint pos) const {
    const int y = pos.y() + verticalScrollBar()->value();
    const auto [first, last] = layout_.visibleRows(y, 1);
    if (first >= last) return std::nullopt;
    const EmojiRow &row = layout_.rows[first];
    // The left pad is tested before dividing, because integer division rounds towards zero and
    // would put a point in the pad into column 0.
    if (row.kind != EmojiRow::Kind::Cells || pos.x() < layout_.leftPad) return std::nullopt;
    const int column = (pos.x() - layout_.leftPad) / layout_.cellWidth;
    if (column >= row.count) return std::nullopt;
    return sections_[row.section].emoji[row.first + column];
}

// The result is shifted by the scroll offset but not clipped, so it can lie outside the visible
// area.
std::optional<QRect> EmojiGridView::cellRect(const QString &emoji, const QString &sectionId) const {
    for (const EmojiRow &row : layout_.rows) {
        if (row.kind != EmojiRow::Kind::Cells) continue;
        const EmojiSection &s = sections_[row.section];
        if (!sectionId.isEmpty() && s.id != sectionId) continue;
        for (int c = 0; c < row.count; ++c)
            if (s.emoji[row.first + c] == emoji)
                return cellGeometry(row, c).translated(0, -verticalScrollBar()->value());
    }
    return std::nullopt;
}

void EmojiGridView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    const int scroll = verticalScrollBar()->value();
    const auto [first, last] = layout_.visibleRows(scroll, viewport()->height());
    const qreal dpr = viewport()->devicePixelRatioF();
    const QFont header = kitFont(11, QFont::Bold, 1.2);
    const QFont hint = kitFont(12);
    // With the painter shifted by the scroll offset, rows are drawn at their content coordinates,
    // the same ones cellGeometry() returns.
    p.translate(0, -scroll);
    for (int i = first; i < last; ++i) {
        const EmojiRow &row = layout_.rows[i];
        const EmojiSection &s = sections_[row.section];
        switch (row.kind) {
        case EmojiRow::Kind::Header:
            p.setFont(header);
            p.setPen(kEmojiHeaderGrey);
            p.drawText(QRect(12, row.top, viewport()->width() - 24, row.height), Qt::AlignLeft | Qt::AlignVCenter,
                       emojiSectionLabel(s.id).toUpper());
            break;
        case EmojiRow::Kind::Hint:
            p.setFont(hint);
            p.setPen(palette::kMuted);
            p.drawText(QRect(12, row.top, viewport()->width() - 24, row.height), Qt::AlignLeft | Qt::AlignVCenter,
                       emojiEmptySectionHint(s.id));
            break;
        case EmojiRow::Kind::Cells:
            for (int c = 0; c < row.count; ++c) {
                const QRect cell = cellGeometry(row, c);
                // The highlight compares section and index, not the emoji itself, so an emoji
                // shown under both recent and its category lights up in one place only.
                if (hovered_ && hovered_->first == row.section && hovered_->second == row.first + c) {
                    p.save();
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(palette::kTint);
                    p.drawRoundedRect(QRectF(cell).adjusted(2, 2, -2, -2), 8, 8);
                    p.restore();
                }
                // The reference is used up within this turn of the loop, before the next call can
                // change the cache.
                const QPixmap &glyph = emojiPixmap(s.emoji[row.first + c], dpr);
                const QSize box = glyph.deviceIndependentSize().toSize();
                // Centres the 40 pixel box in the cell: a cell 48 wide leaves 4 pixels on each
                // side.
                p.drawPixmap(cell.x() + (cell.width() - box.width()) / 2, cell.y() + (cell.height() - box.height()) / 2, glyph);
            }
            break;
        }
    }
}

// Expects `emoji` to be the result of emojiAt(pos). That is why the column is worked out here
// without checking the row kind or its count again.
void EmojiGridView::hover(std::optional<QString> emoji, QPoint pos) {
    std::optional<QPair<int, int>> cell;
    if (emoji) {
        const int y = pos.y() + verticalScrollBar()->value();
        const auto [first, last] = layout_.visibleRows(y, 1);
        if (first < last) {
            const EmojiRow &row = layout_.rows[first];
            cell = qMakePair(row.section, row.first + (pos.x() - layout_.leftPad) / layout_.cellWidth);
        }
    }
    // Movement inside one cell changes nothing, so the rest time counts from entering the cell and
    // the name appears at the point of entry. Entering another cell hides the old name and
    // restarts the timer.
    if (cell != hovered_) {
        hovered_ = cell;
        viewport()->update();
        QToolTip::hideText();
        tipFor_ = emoji;
        tipAt_ = pos;
        if (emoji) tipTimer_.start(kTooltipRest);
        else tipTimer_.stop();
    }
}

void EmojiGridView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    hover(emojiAt(pos), pos);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void EmojiGridView::leaveEvent(QEvent *event) {
    hover(std::nullopt, {});
    QAbstractScrollArea::leaveEvent(event);
}

bool EmojiGridView::viewportEvent(QEvent *event) {
    // Names show only after the rest of the pointer, never at Qt's own delay.
    if (event->type() == QEvent::ToolTip) return true;
    // Leaving stops the timer too, so a name does not appear after the pointer has gone. If
    // leaveEvent() also runs, its call finds no cell hovered and does nothing.
    if (event->type() == QEvent::Leave) hover(std::nullopt, {});
    return QAbstractScrollArea::viewportEvent(event);
}

// A right press toggles the favourite at once. A left press only records the emoji and starts the
// long-press timer; the pick waits for the release.
void EmojiGridView::mousePressEvent(QMouseEvent *event) {
    const std::optional<QString> emoji = emojiAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (emoji) emit favoriteToggled(*emoji);
        return;
    }
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    pressed_ = emoji;
    longPressed_ = false;
    if (emoji) longPressTimer_.start(kLongPress);
}

void EmojiGridView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    longPressTimer_.stop();
    // Takes the emoji out of the member before emitting, so the slots get a local copy and the
    // view already holds no press while they run.
    const std::optional<QString> pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed || longPressed_) return;
    // Releasing over a different emoji or over empty space cancels the pick. The comparison is by
    // emoji, not by cell.
    if (emojiAt(event->position().toPoint()) == pressed) emit picked(*pressed);
}

// ---- the picker

EmojiPickerView::EmojiPickerView(std::function<void(const QString &)> onPick, QWidget *parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("emoji-picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    search_ = new SearchField(zelto::tr("Buscar emoji: feliz, obrigado, 猫, ok…", "絵文字を検索：笑顔、ありがとう、猫…",
                                 "Search emoji: happy, thanks, cat…"),
                              [this](const QString &) { rebuild(); }, this);
    search_->setObjectName(QStringLiteral("emoji-search"));
    search_->lineEdit()->setObjectName(QStringLiteral("emoji-search-edit"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 8, 8, 4);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    auto *strip = new EmojiTabStrip(this);
    strip->setFixedHeight(36);
    auto *tabRow = new QHBoxLayout(strip);
    tabRow->setContentsMargins(6, 0, 6, 0);
    tabRow->setSpacing(0);
    for (const QString &id : emojiSectionIds()) {
        auto *tab = new EmojiTabButton(id, strip);
        // Uses clicked, not toggled: markTabs() checks tabs from code, which emits toggled, and
        // that must not scroll the grid.
        connect(tab, &QAbstractButton::clicked, this, [this, id] { jump(id); });
        tabRow->addWidget(tab, 1);
        tabs_.push_back(tab);
    }
    column->addWidget(strip);

    body_ = new QStackedWidget(this);
    auto *loadingPage = new QWidget(body_);
    loadingPage->setObjectName(QStringLiteral("emoji-loading"));
    auto *loadingRow = new QVBoxLayout(loadingPage);
    loadingRow->addWidget(new Spinner(20, {}, loadingPage), 0, Qt::AlignCenter);
    loading_ = loadingPage;
    grid_ = new EmojiGridView(true, body_);
    results_ = new EmojiGridView(false, body_);
    auto *empty = new EmptyState(zelto::tr("Nenhum emoji encontrado", "絵文字が見つかりません", "No emoji found"), 0xe151, nullptr, body_);
    empty->setObjectName(QStringLiteral("emoji-no-results"));
    noResults_ = empty;
    for (QWidget *page : {loading_, static_cast<QWidget *>(grid_), static_cast<QWidget *>(results_), noResults_})
        body_->addWidget(page);
    column->addWidget(body_, 1);

    for (EmojiGridView *g : {grid_, results_}) {
        connect(g, &EmojiGridView::picked, this, &EmojiPickerView::pick);
        connect(g, &EmojiGridView::favoriteToggled, this, &EmojiPickerView::toggleFavorite);
    }
    // Only the sectioned grid is followed, because the results grid has no section offsets to mark
    // a tab from.
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });

    EmojiCatalog &catalog = EmojiCatalog::I();
    // Listening begins before the load is started, so a change signalled during the load already
    // reaches rebuild(). The direct call at the end picks the first page, whether or not the
    // catalogue was loaded before.
    catalog.changes().listen(this, [this](std::uint64_t) { rebuild(); });
    framework::detach(catalog.load(), QStringLiteral("emoji_catalog_load"));
    rebuild();
}

QLineEdit *EmojiPickerView::searchEdit() const { return search_->lineEdit(); }

bool EmojiPickerView::tabMarked(const QString &id) const {
    return search_->lineEdit()->text().trimmed().isEmpty() && section_ == id;
}

QList<EmojiSection> EmojiPickerView::buildSections() {
    const EmojiCatalog &catalog = EmojiCatalog::I();
    // Taken once and kept for the life of the view, so emoji do not shift under the pointer as
    // picks change the recent list. Favourites are read afresh at each call.
    if (catalog.loaded() && !recentSnapshot_) recentSnapshot_ = catalog.recent();
    QList<EmojiSection> out;
    out.push_back({QStringLiteral("recent"), recentSnapshot_.value_or(QStringList{})});
    out.push_back({QStringLiteral("favorites"), catalog.loaded() ? catalog.favorites() : QStringList{}});
    for (const EmojiCategory &c : catalog.categories()) {
        EmojiSection s{c.id, {}};
        s.emoji.reserve(c.emoji.size());
        for (const EmojiEntry &e : c.emoji) s.emoji.push_back(e.emoji);
        out.push_back(std::move(s));
    }
    return out;
}

// Chooses the page in a fixed order: loading, then search, then the sectioned grid. It is the
// common answer to typing, catalogue changes, showing and tab jumps, so it has to be cheap to
// repeat. A query of spaces alone counts as no search.
void EmojiPickerView::rebuild() {
    const EmojiCatalog &catalog = EmojiCatalog::I();
    if (!catalog.loaded()) {
        body_->setCurrentWidget(loading_);
        markTabs();
        return;
    }
    const QString query = search_->lineEdit()->text();
    if (!query.trimmed().isEmpty()) {
        const QList<EmojiEntry> found = catalog.search(query);
        if (found.isEmpty()) {
            body_->setCurrentWidget(noResults_);
        } else {
            EmojiSection s{QStringLiteral("results"), {}};
            for (const EmojiEntry &e : found) s.emoji.push_back(e.emoji);
            results_->setSections({s});
            // The scroll value belongs to the previous hits, so new ones are shown from the top.
            results_->verticalScrollBar()->setValue(0);
            body_->setCurrentWidget(results_);
        }
        markTabs();
        return;
    }
    // After a pick the recent section is still the snapshot, so if favourites and categories are
    // unchanged the lists compare equal and the layout and highlight stay as they are.
    QList<EmojiSection> sections = buildSections();
    // A rebuild keeps the scroll offset; only a change of the sections relays the grid.
    if (!(sections.size() == grid_->sections().size() &&
          std::equal(sections.cbegin(), sections.cend(), grid_->sections().cbegin(),
                     [](const EmojiSection &a, const EmojiSection &b) { return a.id == b.id && a.emoji == b.emoji; })))
        grid_->setSections(std::move(sections));
    body_->setCurrentWidget(grid_);
    markTabs();
}

// setChecked() emits toggled only on a real change, so just the tabs that gain or lose the mark
// animate. A search unchecks them all but leaves section_ alone, and the mark returns when the
// search ends.
void EmojiPickerView::markTabs() {
    const bool searching = !search_->lineEdit()->text().trimmed().isEmpty();
    for (QAbstractButton *tab : tabs_)
        tab->setChecked(!searching && tab->objectName() == QStringLiteral("emoji-tab-") + section_);
}

// Qt has already flipped the checkable tab by the time the click arrives, so clicking the marked
// tab unchecks it. Marking again restores it, and its underline does not flicker because both
// toggles start from the current width.
void EmojiPickerView::jump(const QString &id) {
    if (!search_->lineEdit()->text().isEmpty()) search_->lineEdit()->clear();  // the grid comes back
    section_ = id;
    // The grid has to be current and laid out before its offsets and scroll maximum are read
    // below.
    rebuild();
    QScrollBar *bar = grid_->verticalScrollBar();
    // Before the catalogue is loaded the grid has no offsets, so there is nothing to scroll to and
    // only the mark moves.
    if (const std::optional<int> to = jumpOffset(sectionOffsets(), id, bar->maximum())) bar->setValue(*to);
    markTabs();
}

void EmojiPickerView::onScroll() {
    // Without offsets the followed id would be empty and no tab would be marked. While another
    // page shows, a range change in the hidden grid must not move the mark.
    if (sectionOffsets().isEmpty() || body_->currentWidget() != grid_) return;
    const QString followed = followedSection(sectionOffsets(), grid_->verticalScrollBar()->value());
    if (followed == section_) return;
    section_ = followed;
    markTabs();
}

// Refreshes the page on each show but does not retake the recent snapshot.
void EmojiPickerView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    rebuild();
}

// The callback runs first and does not wait for the catalogue. The line after it uses only the
// argument and the catalogue, no member of this view.
void EmojiPickerView::pick(const QString &emoji) {
    if (onPick_) onPick_(emoji);
    framework::detach(EmojiCatalog::I().markUsed(emoji), QStringLiteral("emoji_mark_used"));
}

void EmojiPickerView::toggleFavorite(const QString &emoji) {
    // A selection click would go here on a device with haptics.
    framework::detach(
        [](QString e) -> QCoro::Task<void> {
            // The emoji is a by-value parameter, so the coroutine keeps its own copy across the
            // wait. A capture would live in the temporary lambda, which is gone once this
            // statement ends. The toast follows the state the catalogue returns, not a guess made
            // before the call.
            const bool now = co_await EmojiCatalog::I().toggleFavorite(e);
            toast(now ? e + zelto::tr(" nos favoritos", " をお気に入りに追加しました", " added to favorites")
                      : e + zelto::tr(" saiu dos favoritos", " をお気に入りから外しました", " removed from favorites"));
        }(emoji),
        QStringLiteral("emoji_favorite"));
}

} // namespace zelto
