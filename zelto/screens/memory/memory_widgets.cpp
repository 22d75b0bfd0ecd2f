/*
 * Draws small tag, badge and dot widgets, wraps them in rows, and runs a sheet from which the user
 * picks a note title. Chip measuring, painting and hit testing read the same geometry helper, so a
 * changed padding moves all three together. The wrapping layout uses one pass both to measure a
 * height and to place items. In the picker, typed text is stored as the query and the rows are
 * rebuilt from it; a tapped row closes the dialog with its title, and the waiting coroutine turns
 * that result into an optional string.
 */
#include "zelto/screens/memory/memory_widgets.h"

#include "zelto/core/memory_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {
namespace {

constexpr char32_t kTagClearGlyph = 0xe1b2;      // x
constexpr char32_t kTagLockGlyph = 0xe10b;       // lock
constexpr char32_t kTagCompanyGlyph = 0xe290;    // building-2
constexpr char32_t kTagPlusGlyph = 0xe13d;       // plus
constexpr QRgb kTagPersonalColor = 0xFF7C3AED;
constexpr QRgb kTagCompanyColor = 0xFF047857;

struct TagChipGeometry {
    QFont font;
    qreal padX;
    qreal padY;
    // Space left and right of the coloured body but inside the chip's box; the compact chip keeps
    // 1, the normal one 0.
    qreal outer;
    qreal iconSize;
};

// The normal chip's font works out at 12.5 * 72 / 96 = 9.375 points; the compact one keeps the 12
// it is created with.
TagChipGeometry tagChipGeometry(bool compact) {
    QFont f = kitFont(12, QFont::DemiBold);
    // 12.5 pixels: a fractional size goes through points (72 per 96 logical pixels).
    if (!compact) f.setPointSizeF(12.5 * 72.0 / 96.0);
    return compact ? TagChipGeometry{f, 6, 1, 1, 12} : TagChipGeometry{f, 10, 5, 0, 14};
}

QString tagChipText(const QString &tag) { return u'#' + tag; }

} // namespace

// Measures exactly what paintMemoryTagChip() draws. A compact removable chip whose text is 40 wide
// gives 40 + 2 * 6 = 52, plus 4 + 12 for the gap and icon = 68, plus 2 * 1 outside = 70.
QSizeF memoryTagChipSize(const QString &tag, bool compact, bool removable) {
    const TagChipGeometry g = tagChipGeometry(compact);
    const QFontMetricsF fm(g.font);
    qreal w = fm.horizontalAdvance(tagChipText(tag)) + 2 * g.padX;
    if (removable) w += 4 + g.iconSize;
    // The icon counts towards the height only when it is drawn, so a chip without it is as high as
    // its text and padding.
    const qreal h = std::max(fm.height(), removable ? g.iconSize : 0.0) + 2 * g.padY;
    // Rounding up keeps a fractional text width from being cut at the right edge.
    return {std::ceil(w + 2 * g.outer), std::ceil(h)};
}

void paintMemoryTagChip(QPainter &p, const QRectF &box, const QString &tag, bool selected, bool compact, bool removable) {
    const TagChipGeometry g = tagChipGeometry(compact);
    const QColor color = QColor::fromRgba(memoryColorFor(tag));
    const QRectF body = box.adjusted(g.outer, 0, -g.outer, 0);
    // The painter belongs to the caller, so its pen, brush, font and hints are put back by
    // restore() at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = color;
    // An unselected chip has a 10% tint under text in the full colour; a selected one has the full
    // colour under white text.
    if (!selected) fill.setAlphaF(0.10);
    p.setBrush(fill);
    // A radius of half the height makes both ends half circles.
    p.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    const QColor ink = selected ? QColor(Qt::white) : color;
    p.setPen(ink);
    p.setFont(g.font);
    QRectF text = body.adjusted(g.padX, 0, -g.padX, 0);
    // Takes off the same 4 plus icon size that memoryTagChipSize() added; if one changes, the
    // other must too, or text and icon overlap.
    if (removable) text.setRight(text.right() - 4 - g.iconSize);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, tagChipText(tag));
    if (removable) {
        p.setFont(lucideFont(g.iconSize));
        const QRectF icon(text.right() + 4, body.center().y() - g.iconSize / 2, g.iconSize, g.iconSize);
        p.drawText(icon, Qt::AlignCenter, lucideGlyph(kTagClearGlyph));
    }
    p.restore();
}

// ---- MemoryTagChip

MemoryTagChip::MemoryTagChip(QString tag, std::function<void()> onTap, std::function<void()> onRemove, bool selected,
                             bool compact, QWidget *parent)
    : QWidget(parent), tag_(std::move(tag)), onTap_(std::move(onTap)), onRemove_(std::move(onRemove)),
      selected_(selected), compact_(compact) {
    // The name uses the lower-case tag, so two tags that differ only in case give chips of the
    // same object name.
    setObjectName(QStringLiteral("memory-tag-") + tag_.toLower());
    setToolTip(tagChipText(tag_));
    if (onTap_ || onRemove_) setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MemoryTagChip::sizeHint() const { return memoryTagChipSize(tag_, compact_, bool(onRemove_)).toSize(); }

// For a compact chip 70 wide, right is 70 - 1 - 6 = 63 and the area starts at 63 - 12 - 2 = 49
// with width 12 + 2 + 6 = 20. The glyph is drawn from 51 to 63, so the area reaches 2 before it
// and over the padding after it, at full height.
QRect MemoryTagChip::removeRect() const {
    if (!onRemove_) return {};
    const TagChipGeometry g = tagChipGeometry(compact_);
    const int right = int(width() - g.outer - g.padX);
    // A little more than the glyph, so that the icon is easy to hit.
    return QRect(right - int(g.iconSize) - 2, 0, int(g.iconSize) + 2 + int(g.padX), height());
}

void MemoryTagChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintMemoryTagChip(p, QRectF(rect()), tag_, selected_, compact_, bool(onRemove_));
}

void MemoryTagChip::mouseReleaseEvent(QMouseEvent *event) {
    // A press that is dragged off the chip and released outside does nothing, which lets the user
    // back out of a tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (onRemove_ && removeRect().contains(event->position().toPoint())) {
        // The handler may destroy this chip and onRemove_ with it, so a local copy is called, and
        // no member is touched afterwards. The tap branch below does the same.
        auto remove = onRemove_;
        remove();
        return;
    }
    if (onTap_) {
        auto tap = onTap_;
        tap();
    }
}

namespace detail {

QString folderLabel(const MemoryFolder &folder) {
    // A folder "Sales" in department "Sales" shows the name once instead of repeating it.
    if (!folder.departmentName.isEmpty() && folder.departmentName != folder.name)
        return folder.name + QStringLiteral(" · ") + folder.departmentName;
    return folder.name;
}

QColor memoryNoteColor(const MemoryNote &note) {
    // front() must not be called on an empty list, so an untagged note asks for the colour of an
    // empty string.
    return QColor::fromRgba(memoryColorFor(note.tags.isEmpty() ? QString() : note.tags.front()));
}

// ---- VaultBadge

VaultBadge::VaultBadge(MemoryVault vault, std::optional<MemoryFolder> folder, bool compact, QWidget *parent)
    : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("memory-vault-badge"));
    if (vault == MemoryVault::personal) {
        text_ = zelto::tr("Pessoal", "個人", "Personal");
        icon_ = kTagLockGlyph;
        color_ = QColor::fromRgba(kTagPersonalColor);
    } else {
        text_ = folder ? folderLabel(*folder) : zelto::tr("Empresa", "会社", "Company");
        // A locked company folder shows the same lock as the personal vault; the colour still
        // tells them apart.
        icon_ = folder && folder->locked ? kTagLockGlyph : kTagCompanyGlyph;
        color_ = QColor::fromRgba(kTagCompanyColor);
    }
    setToolTip(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds up the columns paintEvent() uses: padding, a 12 wide icon, a gap of 4, the text, padding.
// Compact with text 50 wide gives 6 + 12 + 4 + 50 + 6 = 78. Both methods hold these numbers, so
// change them together.
QSize VaultBadge::sizeHint() const {
    const QFontMetrics fm(kitFont(11, QFont::DemiBold));
    const int pad = compact_ ? 6 : 8;
    return {pad + 12 + 4 + fm.horizontalAdvance(text_) + pad, std::max(fm.height(), 12) + (compact_ ? 2 : 6)};
}

void VaultBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = color_;
    tint.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const int pad = compact_ ? 6 : 8;
    p.setPen(color_);
    p.setFont(lucideFont(12));
    p.drawText(QRect(pad, 0, 12, height()), Qt::AlignCenter, lucideGlyph(icon_));
    p.setFont(kitFont(11, QFont::DemiBold));
    // The text starts after padding, icon and gap (pad + 16) and its box runs to the widget's
    // edge, so the right padding serves as slack.
    p.drawText(QRect(pad + 16, 0, width() - pad - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

// ---- NoteDot

NoteDot::NoteDot(std::optional<QColor> fill, QWidget *parent) : QWidget(parent), fill_(fill) {
    setObjectName(QStringLiteral("memory-note-dot"));
    setFixedSize(10, 10);
}

void NoteDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill_) {
        p.setPen(Qt::NoPen);
        p.setBrush(*fill_);
    } else {
        p.setPen(QPen(palette::kMuted, 1));
        p.setBrush(Qt::white);
    }
    // The half-pixel inset keeps the 1 wide ring, which is drawn centred on its path, within the
    // 10 by 10 widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- WrapLayout

WrapLayout::WrapLayout(QWidget *parent, int hSpacing, int vSpacing) : QLayout(parent), h_(hSpacing), v_(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// A QLayout subclass owns the items it stores, so they are deleted here. The loop ends because
// takeAt(0) gives null once the list is empty.
WrapLayout::~WrapLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem *item) { items_.append(item); }

// Qt walks a layout by raising the index until it gets null, so an index out of range must return
// null and not fail.
QLayoutItem *WrapLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

// The caller becomes the owner of the returned item and has to delete it.
QLayoutItem *WrapLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// A dry run of arrange(): nothing is moved, and the height of 0 does not matter because only the
// position and width are read.
int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// Big enough for the widest and the tallest single item, since each may end up on a line of its
// own; the real height comes from heightForWidth().
QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const {
    // One line of everything, so that a wide parent keeps the row on one line.
    int w = 0, h = 0;
    for (const QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        // The gap is added only once something is in the row: widths 30 and 40 with a gap of 6
        // give 30, then 76.
        w += item->sizeHint().width() + (w ? h_ : 0);
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void WrapLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Places items from the left and returns the height used, margins included. In an area 100 wide
// with gaps of 6, three items of 40 by 20 start at 0 and 46; the third would end at 92 + 40 = 132,
// so it moves to y = 26 and the result is 46.
int WrapLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    QList<QPair<QLayoutItem *, QRect>> line;
    // Items wait in `line` until the line's height is known. flush() reads y and lineHeight by
    // reference, so it must run before they move on to the next line.
    const auto flush = [&] {
        // Items of one line are centred on it.
        if (apply)
            for (auto &[item, r] : line) item->setGeometry(QRect(r.x(), y + (lineHeight - r.height()) / 2, r.width(), r.height()));
        line.clear();
    };
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        QSize s = item->sizeHint();
        // The height is asked for at the width the item will really get, so wrapped text in a
        // narrow area gets its extra lines.
        if (item->hasHeightForWidth()) s.setHeight(item->heightForWidth(std::min(s.width(), area.width())));
        s.setWidth(std::min(s.width(), std::max(area.width(), 1)));
        // QRect::right() is x + width - 1, hence the + 1. The first test keeps an item that starts
        // a line on it, so an area without width does not open with an empty line.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            flush();
            x = area.x();
            y += lineHeight + v_;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), s)});
        x += s.width() + h_;
        lineHeight = std::max(lineHeight, s.height());
    }
    flush();
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

void WrapLayout::clearAll() {
    // The widget is reached through its item, so it has to be retired before the item is deleted.
    while (QLayoutItem *item = takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
}

// ---- LinkPicker

LinkPicker::LinkPicker(QList<MemoryNote> notes, QWidget *parent) : QWidget(parent), notes_(std::move(notes)) {
    setObjectName(QStringLiteral("memory-link-picker"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);
    search_ = new SearchField(zelto::tr("Procurar nota ou digitar um título novo", "ノートを検索、または新しいタイトルを入力",
                                        "Find a note or type a new title"),
                              [this](const QString &text) {
                                  query_ = text;
                                  rebuild();
                              },
                              this);
    col->addWidget(search_);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    // Fills the list for the empty query; it comes last because rebuild() needs rows_ to exist.
    rebuild();
}

QStringList LinkPicker::rowTitles() const { return shown_; }

void LinkPicker::choose(const QString &title) { closeDialog(this, title); }

// Replaces all rows and shown_ together, so rowTitles() stays in the order on screen. It runs on
// each change of the search text.
void LinkPicker::rebuild() {
    discardLayoutItems(rows_);
    shown_.clear();
    const QString typed = query_.trimmed();
    const QString key = memoryKey(typed);
    // Titles are compared by key, not by spelling: typing "elsewhere" beside a note "Elsewhere"
    // offers no new title. Blank input offers none either.
    offersNew_ = !typed.isEmpty() &&
                 std::none_of(notes_.cbegin(), notes_.cend(), [&](const MemoryNote &n) { return memoryKey(n.title) == key; });
    QWidget *list = rows_->parentWidget();
    if (offersNew_) {
        auto *plus = new QLabel(lucideGlyph(kTagPlusGlyph));
        plus->setFont(lucideFont(16));
        plus->setStyleSheet(QStringLiteral("color: #0A58CA;"));
        auto *subtitle = new QLabel(zelto::tr("Nota nova", "新しいノート", "New note"));
        subtitle->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
        SlimRow::Fields f;
        f.leading = plus;
        f.name = typed;
        f.subtitle = subtitle;
        // Holds its own copy of the text, as `typed` is gone by the time the row is tapped.
        f.onTap = [this, typed] { choose(typed); };
        auto *row = new SlimRow(std::move(f), list);
        row->setObjectName(QStringLiteral("memory-pick-new"));
        rows_->addWidget(row);
        shown_ << typed;
    }
    for (const MemoryNote &n : MemoryStore::searchLocal(notes_, query_)) {
        const QString title = n.title;
        SlimRow::Fields f;
        f.leading = new NoteDot(detail::memoryNoteColor(n));
        f.name = title;
        f.onTap = [this, title] { choose(title); };
        auto *row = new SlimRow(std::move(f), list);
        row->setObjectName(QStringLiteral("memory-pick-") + memoryKey(title));
        rows_->addWidget(row);
        shown_ << title;
    }
    // The stretch takes the spare height, so a few rows stay at the top instead of spreading out.
    rows_->addStretch(1);
}

} // namespace detail

// Window sizes are read before the wait, and `context` is not used after it, so the window may go
// away while the sheet is open.
QCoro::Task<std::optional<QString>> pickMemoryLink(QWidget *context, QList<MemoryNote> notes) {
    const QWidget *window = context ? context->window() : nullptr;
    // Multiplying first matters in whole numbers, as 6 / 10 alone is 0. A window 800 high gives
    // 480; a low one is raised to 240 below.
    const int height = window ? window->height() * 6 / 10 : 420;
    // As wide as the sheet allows, so that long titles show whole.
    const int width = window ? std::min(window->width() - 32, 480) : 420;
    auto shown = showAdaptiveSheet(context, [notes, height, width]() -> QWidget * {
        auto *picker = new detail::LinkPicker(notes);
        picker->setFixedHeight(std::max(height, 240));
        picker->setMinimumWidth(std::max(width, 240));
        return picker;
    });
    const QVariant picked = co_await std::move(shown);
    // Only a chosen row yields a string; a sheet closed with another kind of result counts as no
    // choice.
    if (picked.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return picked.toString();
}

} // namespace zelto
