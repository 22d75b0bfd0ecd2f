/*
 * Shows announcements as a scrolling grid of painted cards, with search, filter chips and a detail
 * sheet. AnnouncementsState holds the data, the filters and the read marks; its changed signal
 * leads to refresh(), which picks the spinner, error or content page and brings chips, grid and
 * open sheet up to date. Each model row carries a whole line of cards, so the view sees rows while
 * AnnCardDelegate splits them into cells for measuring, painting and hit testing. Clicking a card
 * marks it read and opens the sheet without waiting for that request.
 */
#include "zelto/screens/announcements/announcements_screen.h"

#include "zelto/core/api_error_text.h"
#include "zelto/core/nav.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/announcements/announcement_sheet.h"
#include "zelto/screens/announcements/announcements_state.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/widgets/retained_stack.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zelto {

namespace {

// Code points in the private use area, which mean something only in the icon font: draw them
// through lucideFont and lucideGlyph, never with a text font.
constexpr char32_t kAnnSearchGlyph = 0xe151;
constexpr char32_t kAnnPaperclipGlyph = 0xe12d;
constexpr char32_t kAnnClockGlyph = 0xe087;
constexpr char32_t kAnnUserGlyph = 0xe19f;
constexpr char32_t kAnnUsersGlyph = 0xe1a4;
constexpr char32_t kAnnCalendarGlyph = 0xe063;
constexpr char32_t kAnnMegaphoneGlyph = 0xe235;
const QColor kAnnCardGrey(0x64, 0x74, 0x8B);
// Inner margin of a card. It also closes the foot, so footHeight in paintCard includes it.
constexpr int kAnnPad = 12;

QString annText(const Json &map, const char *key) { return asStr(map.value(key, Json())); }

// Lays `s` out in `width` over at most `maxLines` lines, the last one
// elided; draws it at `at` when `p` is given. Returns the height.
int annTextBlock(QPainter *p, QPoint at, int width, const QString &s, const QFont &font, const QColor &color, int maxLines) {
    // Nothing to lay out takes no height, so callers can add the result without testing for empty
    // text first.
    if (s.isEmpty() || width <= 0) return 0;
    QTextLayout layout(s, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics fm(font);
    layout.beginLayout();
    int lines = 0, y = 0;
    QList<QPair<QString, int>> shown;
    // Each pass takes one wrapped line and stops at the limit or when the text runs out. The
    // pieces are kept with their offsets because drawing waits until the layout is finished.
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        QString part = s.mid(line.textStart(), line.textLength());
        // On the last permitted line with text still left, the piece becomes everything from here
        // to the end, elided to the width. With maxLines 2 and text that would wrap to four lines,
        // the second line starts where it normally would and ends in an ellipsis. simplified()
        // keeps later line breaks out of that single line.
        if (lines == maxLines - 1 && line.textStart() + line.textLength() < s.size())
            part = fm.elidedText(s.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        shown << qMakePair(part.trimmed(), y);
        y += fm.lineSpacing();
        ++lines;
    }
    layout.endLayout();
    // Without a painter only the height is wanted. The wrapping above is the same either way, so a
    // measured block and a drawn one agree.
    if (p) {
        p->setFont(font);
        p->setPen(color);
        for (const auto &[part, dy] : shown) p->drawText(QRect(at.x(), at.y() + dy, width, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, part);
    }
    // The number of lines used times the line spacing: three lines at a spacing of 16 give 48.
    return y;
}

// Leaves its font and pen set on the painter, so callers must set their own before drawing text
// afterwards.
void annGlyphAt(QPainter *p, QRect box, char32_t code, int px, const QColor &color) {
    p->setFont(lucideFont(px));
    p->setPen(color);
    p->drawText(box, Qt::AlignCenter, lucideGlyph(code));
}

// Gives exactly four entries in a fixed order: attachment, expiry, responsible, secondary. An
// absent one stays as an empty string, because paintCard pairs each index with an icon; dropping
// it would shift the later icons onto the wrong texts.
QStringList annMetaTexts(const Json &item, const Json &labels) {
    QStringList out;
    if (!annText(item, "attachment_url").isEmpty()) {
        const QString name = annText(item, "attachment_name");
        out << (name.isEmpty() ? annLabel(labels, "attachment", "Anexo", "添付", "Attachment") : name);
    } else {
        out << QString();
    }
    out << (annText(item, "expires_at").isEmpty()
                ? QString()
                : annLabel(labels, "expires", "Válido até", "掲載期限", "Until") + QStringLiteral(": ") + annText(item, "expires_at"));
    out << annText(item, "responsible");
    QStringList secondary;
    // Kept in a local so the list outlives the loop even if asList returns a reference into it.
    const Json names = item.value("secondary", Json());
    for (const Json &s : asList(names))
        if (!asStr(s).isEmpty()) secondary << asStr(s);
    out << secondary.join(QStringLiteral(", "));
    return out;
}

// The checked look comes from the stylesheet and is set once here from `on`; rebuildChips makes
// new buttons when the selection changes.
QPushButton *annChipButton(const QString &name, const QString &label, bool on, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(on);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #CBD5E1;border-radius:8px;padding:5px 12px;background:white;color:#334155;}"
                                    "QPushButton:checked{background:#EFF6FF;border-color:#0D6EFD;color:#0A58CA;font-weight:600;}"));
    return b;
}

} // namespace

// ---- grid

AnnGridModel::AnnGridModel(QObject *parent) : QAbstractListModel(parent) {}

// Replaces items and column count within one reset, since both decide the number of rows. At least
// one column is kept because rowCount divides by it.
void AnnGridModel::set(const QList<Json> &items, int columns) {
    beginResetModel();
    items_ = items;
    columns_ = std::max(1, columns);
    endResetModel();
}

// Maps a cell to the flat list: with 3 columns, row 1 and column 2 give item 5. Returns null for a
// cell past the end, as in a last row that is not full. The pointer leads into items_ and holds
// only until the next set().
const Json *AnnGridModel::at(int row, int column) const {
    const int i = row * columns_ + column;
    return column >= 0 && column < columns_ && i >= 0 && i < items_.size() ? &items_[i] : nullptr;
}

// Rounds up so a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3 rows. A
// valid parent has no children, as a flat list requires.
int AnnGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int((items_.size() + columns_ - 1) / columns_);
}

// The delegate paints the cards from at(), so this text serves accessibility and other readers of
// the display role: the titles of the row joined into one string.
QVariant AnnGridModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::AccessibleTextRole && role != Qt::DisplayRole) return {};
    QStringList titles;
    for (int c = 0; c < columns_; ++c)
        if (const Json *item = at(index.row(), c)) titles << annText(*item, "title");
    return titles.join(QStringLiteral(" | "));
}

AnnCardDelegate::AnnCardDelegate(const AnnouncementsState *state, QObject *parent) : QStyledItemDelegate(parent), state_(state) {}

// The one place where a row is divided into cards. sizeHint, paint and the click handler all use
// it, so a card is measured, drawn and hit at the same width. The cell is kGap shorter than the
// row, matching what sizeHint adds.
QList<QRect> AnnCardDelegate::cells(const QRect &row, int columns) {
    QList<QRect> out;
    const int inner = row.width() - 2 * kSide - (columns - 1) * kGap;
    // Whole-pixel division may leave a few unused pixels at the right. The floor of 1 keeps a very
    // narrow view from producing negative widths.
    const int w = std::max(1, inner / columns);
    for (int c = 0; c < columns; ++c)
        out << QRect(row.left() + kSide + c * (w + kGap), row.top(), w, row.height() - kGap);
    return out;
}

// Runs paintCard without a painter, so the measured height comes from the same steps as the
// drawing.
int AnnCardDelegate::cardHeight(const Json &item, int width) const { return paintCard(nullptr, QRect(0, 0, width, 0), item, false); }

// A row is as tall as its tallest card; paint then stretches the shorter ones to the same height.
QSize AnnCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const AnnGridModel *>(index.model());
    // The fallback of 400 stands in while the option has no width yet.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    int tallest = 0;
    if (model) {
        // Only the widths of these cells are used; the height of 100 is a filler.
        const QList<QRect> rects = cells(QRect(0, 0, width, 100), model->columns());
        for (int c = 0; c < model->columns(); ++c)
            if (const Json *item = model->at(index.row(), c)) tallest = std::max(tallest, cardHeight(*item, rects[c].width()));
    }
    return {width, tallest + kGap};
}

void AnnCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const AnnGridModel *>(index.model());
    if (!model) return;
    const QList<QRect> rects = cells(option.rect, model->columns());
    for (int c = 0; c < model->columns(); ++c)
        if (const Json *item = model->at(index.row(), c)) paintCard(painter, rects[c], *item, true);
}

// Draws a card or, with draw false, only measures it; p may then be null. Every advance of y and
// foot must stay outside the `if (pen)` blocks, or the measured height would differ from what is
// drawn and cards would be cut off or leave gaps. When adding a section to the foot, change
// footHeight as well.
int AnnCardDelegate::paintCard(QPainter *p, const QRect &card, const Json &item, bool draw) const {
    QPainter *pen = draw ? p : nullptr;
    const Json &labels = state_->labels();
    const bool individual = asBool(item.value("individual", Json()));
    const QColor scope = annScopeColor(individual);
    const int inner = card.width() - 2 * kAnnPad;
    const int x = card.left() + kAnnPad;
    if (pen) {
        pen->save();
        pen->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        pen->fillPath(path, Qt::white);
        pen->setPen(QColor(ThemeColors::line));
        pen->drawPath(path);
        // The inner save and restore limit the clip to the coloured strip, so it follows the
        // rounded top corners while the rest of the card is drawn unclipped.
        pen->save();
        pen->setClipPath(path);
        pen->fillRect(QRect(card.left(), card.top(), card.width(), 3), scope);
        pen->restore();
    }
    // Content starts 15 pixels down: the 3 of the strip plus the padding of 12.
    int y = card.top() + 3 + kAnnPad;
    // Header: scope tag, unread dot, status.
    const QString scopeLabel = annText(item, "scope_label");
    const QFont tagFont = kitFont(10, QFont::DemiBold, 0.5);
    if (pen) {
        // The 35 is 10 of left margin, 11 of glyph and 4 of gap, which puts the text at 25, plus
        // 10 of right margin.
        const int tagWidth = QFontMetrics(tagFont).horizontalAdvance(scopeLabel) + 35;
        QColor fill = scope;
        fill.setAlphaF(0.10);
        pen->setPen(Qt::NoPen);
        pen->setBrush(fill);
        pen->drawRoundedRect(QRectF(x, y, tagWidth, 22), 11, 11);
        annGlyphAt(pen, QRect(x + 10, y, 11, 22), individual ? kAnnUserGlyph : kAnnUsersGlyph, 11, scope);
        pen->setFont(tagFont);
        pen->setPen(scope);
        pen->drawText(QRect(x + 25, y, tagWidth - 25, 22), Qt::AlignVCenter | Qt::AlignLeft, scopeLabel);
        // Header items on the right are placed from the edge inwards. The status pill moves
        // `right` by its width and 8 more, so the unread dot sits beside it, or at the edge when
        // no status is shown.
        int right = card.right() - kAnnPad;
        const QString status = annText(item, "status_label");
        if (annStatusShown(status)) {
            const QFont f = kitFont(10, QFont::DemiBold);
            const int w = QFontMetrics(f).horizontalAdvance(status) + 12;
            pen->setPen(Qt::NoPen);
            pen->setBrush(QColor(0xF1, 0xF5, 0xF9));
            pen->drawRoundedRect(QRectF(right - w, y + 2, w, 18), 6, 6);
            pen->setFont(f);
            pen->setPen(kAnnCardGrey);
            pen->drawText(QRect(right - w, y + 2, w, 18), Qt::AlignCenter, status);
            right -= w + 8;
        }
        if (!asBool(item.value("read_by_me", Json()))) {
            pen->setPen(Qt::NoPen);
            pen->setBrush(QColor(0x0D, 0x6E, 0xFD));
            pen->drawEllipse(QRectF(right - 8, y + 7, 8, 8));
        }
    }
    y += 22 + 8;
    const bool read = asBool(item.value("read_by_me", Json()));
    // Unread titles are bolder, which can change the wrapping. Both passes choose the font by the
    // same flag, so the height still fits.
    y += annTextBlock(pen, QPoint(x, y), inner, annText(item, "title"), kitFont(15, read ? QFont::DemiBold : QFont::Bold), palette::kInk, 2);
    const QString excerpt = annExcerpt(annText(item, "body"));
    if (!excerpt.isEmpty()) {
        y += 6;
        y += annTextBlock(pen, QPoint(x, y), inner, excerpt, kitFont(13), QColor(0x47, 0x55, 0x69), 3);
    }
    const QStringList meta = annMetaTexts(item, labels);
    const char32_t icons[] = {kAnnPaperclipGlyph, kAnnClockGlyph, kAnnUserGlyph, kAnnUsersGlyph};
    // The index selects both text and icon, in the order set by annMetaTexts. Empty entries take
    // no space.
    for (int i = 0; i < meta.size(); ++i) {
        if (meta[i].isEmpty()) continue;
        y += 6;
        if (pen) annGlyphAt(pen, QRect(x, y, 12, 16), icons[i], 12, kAnnCardGrey);
        // The row is at least 16 high so the glyph fits even beside a lower line of text.
        y += std::max(16, annTextBlock(pen, QPoint(x + 18, y), inner - 18, meta[i], kitFont(12), kAnnCardGrey, 2));
    }
    // The foot stands at the bottom of the (stretched) card.
    const int footHeight = 10 + 1 + 8 + 16 + (annText(item, "creator").isEmpty() ? 0 : 6 + 20) + 6 + 20 + kAnnPad;
    // When measuring, the foot simply follows the content; the card then has no height to align
    // to.
    int foot = y;
    // Pushes the foot down in a card stretched to the height of its row. Without a creator
    // footHeight is 73, so if the content ends at 127 and the card is 240 high from top 0, the
    // foot starts at 239 - 73 = 166. max() keeps it from rising into the content of the tallest
    // card.
    if (pen) foot = std::max(y, card.bottom() - footHeight);
    foot += 10;
    if (pen) {
        pen->setPen(QColor(ThemeColors::line));
        pen->drawLine(x, foot, card.right() - kAnnPad, foot);
    }
    foot += 1 + 8;
    if (pen) {
        annGlyphAt(pen, QRect(x, foot, 12, 16), kAnnCalendarGlyph, 12, kAnnCardGrey);
        annTextBlock(pen, QPoint(x + 18, foot), inner - 18, annText(item, "created_at"), kitFont(12), kAnnCardGrey, 1);
    }
    foot += 16;
    const QString creator = annText(item, "creator");
    // Uses pen without a check, so call it only while drawing. An empty name leaves a plain
    // circle.
    auto initials = [&](QPoint at, const QString &name) {
        pen->setPen(Qt::NoPen);
        pen->setBrush(QColor(0xCB, 0xD5, 0xE1));
        pen->drawEllipse(QRect(at, QSize(20, 20)));
        pen->setFont(kitFont(9, QFont::Bold));
        pen->setPen(Qt::white);
        pen->drawText(QRect(at, QSize(20, 20)), Qt::AlignCenter, name.left(1).toUpper());
    };
    if (!creator.isEmpty()) {
        foot += 6;
        if (pen) {
            initials(QPoint(x, foot), creator);
            annGlyphAt(pen, QRect(x + 24, foot + 2, 12, 16), kAnnMegaphoneGlyph, 12, kAnnCardGrey);
            annTextBlock(pen, QPoint(x + 40, foot + 2), inner - 40, creator, kitFont(12), palette::kInk, 1);
        }
        foot += 20;
    }
    foot += 6;
    if (pen) {
        const QString seen = annLabel(labels, "readers", "Visto por", "閲覧者", "Seen by") + u':';
        const QFont f = kitFont(12);
        pen->setFont(f);
        pen->setPen(kAnnCardGrey);
        const int w = QFontMetrics(f).horizontalAdvance(seen);
        pen->drawText(QRect(x, foot, w, 20), Qt::AlignVCenter, seen);
        int ax = x + w + 6;
        const QList<Json> viewers = annMaps(item.value("viewers", Json()));
        // At most three circles, 20 wide and set 22 apart. ax ends past the last one, where the
        // summary begins.
        for (int i = 0; i < std::min<int>(3, viewers.size()); ++i, ax += 22) initials(QPoint(ax, foot), annText(viewers[i], "name"));
        const QString summary = annSeenSummary(asInt(item.value("readers", Json())), asInt(item.value("audience", Json())), labels);
        int right = card.right() - kAnnPad;
        // While the read mark for this id is under way, a three-quarter ring stands at the right
        // edge. Angles are in sixteenths of a degree, and the 20 taken off is 14 of ring plus 6 of
        // gap.
        if (state_->marking().contains(asInt(item.value("id", Json())))) {
            pen->setPen(QPen(QColor(ThemeColors::primary), 2));
            pen->setBrush(Qt::NoBrush);
            pen->drawArc(QRect(right - 14, foot + 3, 14, 14), 90 * 16, 270 * 16);
            right -= 20;
        }
        pen->setFont(kitFont(12, QFont::DemiBold));
        pen->setPen(palette::kInk);
        pen->drawText(QRect(ax + 4, foot, right - ax - 4, 20), Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(pen->font()).elidedText(summary, Qt::ElideRight, right - ax - 4));
    }
    foot += 20 + kAnnPad;
    if (pen) pen->restore();
    // In the measuring pass this is the natural height, which sizeHint compares across the row.
    return foot - card.top();
}

// ---- screen

AnnouncementsScreen::AnnouncementsScreen(const QString &label, QWidget *parent) : QWidget(parent), label_(label) {
    setObjectName(QStringLiteral("announcements"));
    state_ = new AnnouncementsState(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    web_ = new IconBtn(lucide::kExternalLink, [this] {
        if (state_->data()) framework::detach(Nav::openExternal(annText(*state_->data(), "web_url")));
    }, zelto::tr("Abrir no REVAVE", "REVAVEで開く", "Open in REVAVE"));
    web_->setObjectName(QStringLiteral("ann-web"));
    bar_ = new QAppBar(label, {web_}, this);
    outer->addWidget(bar_);

    // Page order matters: 0 is the spinner, 1 the error page, 2 the content. refresh() selects the
    // first and last by index.
    body_ = new QStackedWidget(this);
    outer->addWidget(body_, 1);
    auto *spinner = new QWidget;
    auto *spinLayout = new QVBoxLayout(spinner);
    auto *ring = new Spinner(28);
    ring->setObjectName(QStringLiteral("ann-spinner"));
    spinLayout->addWidget(ring, 0, Qt::AlignCenter);
    body_->addWidget(spinner);

    errorPage_ = new QWidget;
    errorPage_->setObjectName(QStringLiteral("ann-error"));
    // Left empty here; refresh() fills it with the error at hand.
    new QVBoxLayout(errorPage_);
    body_->addWidget(errorPage_);

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    saved_ = new SavedDataWarning([this] { framework::detach(state_->load()); }, page);
    saved_->setObjectName(QStringLiteral("ann-saved"));
    col->addWidget(saved_);
    // The search field and the chips, then the grid or the empty state: a
    // pull past the top of any of them reloads.
    auto *head = new QWidget(page);
    head->setObjectName(QStringLiteral("ann-head"));
    auto *headCol = new QVBoxLayout(head);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(8);
    col->addWidget(head);
    search_ = new QLineEdit(head);
    search_->setObjectName(QStringLiteral("ann-search"));
    search_->addAction(lucideIcon(kAnnSearchGlyph, kAnnCardGrey, 16), QLineEdit::LeadingPosition);
    // textEdited fires for the user's typing only, so setting the text from code would not start a
    // search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &t) { state_->setSearchText(t); });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    headCol->addLayout(searchRow);
    chips_ = new QWidget(head);
    chips_->setContentsMargins(16, 0, 16, 0);
    new ChipFlowLayout(chips_, 6);
    headCol->addWidget(chips_);
    auto *cards = new QWidget(page);
    cards->setObjectName(QStringLiteral("ann-cards"));
    auto *cardsCol = new QVBoxLayout(cards);
    cardsCol->setContentsMargins(0, 0, 0, 0);
    cardsCol->setSpacing(0);
    col->addWidget(cards, 1);
    empty_ = new EmptyState(QString(), kAnnMegaphoneGlyph);
    empty_->setObjectName(QStringLiteral("ann-empty"));
    empty_->setParent(cards);
    cardsCol->addWidget(empty_, 1);
    model_ = new AnnGridModel(this);
    delegate_ = new AnnCardDelegate(state_, this);
    grid_ = new QListView(cards);
    grid_->setObjectName(QStringLiteral("ann-grid-1"));
    grid_->setModel(model_);
    grid_->setItemDelegate(delegate_);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setResizeMode(QListView::Adjust);
    // Each press starts clean. A pull sets the flag through the callback given to watch() below,
    // and the clicked signal that may follow the release then opens nothing.
    connect(grid_, &QListView::pressed, this, [this] { pulled_ = false; });
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (pulled_) return;  // the press became a pull
        // The signal names only the row, so the cursor position decides which card was hit. A
        // click in a gap or an unfilled cell opens nothing.
        const QPoint at = grid_->viewport()->mapFromGlobal(QCursor::pos());
        const QList<QRect> rects = AnnCardDelegate::cells(grid_->visualRect(index), model_->columns());
        for (int c = 0; c < rects.size(); ++c)
            if (rects[c].contains(at))
                if (const Json *item = model_->at(index.row(), c)) return open(*item);
    });
    cardsCol->addWidget(grid_, 1);
    body_->addWidget(page);
    pull_ = new TopPullRefresh(cards, [this] { return state_->load(); }, this);
    pull_->watch(grid_->viewport(), grid_, [this] { pulled_ = true; });
    pull_->watch(empty_, nullptr);
    pull_->watch(head, grid_);

    // Connected before the first load so its outcome reaches refresh(). The direct refresh() call
    // after it shows the current state at once, and it needs all the widgets above to exist.
    connect(state_, &AnnouncementsState::changed, this, &AnnouncementsScreen::refresh);
    retained_ = new RetainedRefresh(this, [this]() -> QCoro::Task<void> { return state_->load(); });
    refresh();
    framework::detach(state_->load());
}

void AnnouncementsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayoutGrid();
}

void AnnouncementsScreen::relayoutGrid() {
    const int columns = annGridColumns(width());
    const QList<Json> items = state_->items();
    // Resets the model only when the items or the column count differ, since a reset makes the
    // view drop its layout and measure all rows again. Going from 690 to 710 pixels changes one
    // column to two and resets; going from 710 to 720 does not.
    if (columns != model_->columns() || items != model_->items()) {
        model_->set(items, columns);
        grid_->setObjectName(QStringLiteral("ann-grid-%1").arg(columns));
    } else {
        // Cards also show things outside the item list, such as the ring for a read mark under
        // way, so an equal list still needs a repaint.
        grid_->viewport()->update();
    }
}

void AnnouncementsScreen::refresh() {
    const std::optional<Json> &data = state_->data();
    const QString title = data ? annText(*data, "title") : QString();
    // The server's title comes first, then the label given to the constructor, then the translated
    // default.
    bar_->setTitle(!title.isEmpty() ? title : !label_.isEmpty() ? label_ : zelto::tr("Comunicados", "お知らせ", "Announcements"));
    bar_->setSubtitle(data ? annText(*data, "subtitle") : QString());
    web_->setVisible(data && !annText(*data, "web_url").isEmpty());
    // An error takes over the page only when there is no data. With data at hand the content stays
    // and the saved-data warning is shown instead.
    if (!data && state_->error()) {
        // The page is built anew on each such refresh, so the previous message and button must go
        // first.
        discardLayoutItems(errorPage_->layout());
        auto *retry = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Try again"));
        retry->setObjectName(QStringLiteral("ann-retry"));
        retry->setFlat(true);
        connect(retry, &QPushButton::clicked, this, [this] { framework::detach(state_->load()); });
        errorPage_->layout()->addWidget(new EmptyState(apiErrorText(state_->error()), {}, retry, errorPage_));
        body_->setCurrentWidget(errorPage_);
        return;
    }
    // Neither data nor an error yet means the first load has no outcome, so the spinner stays.
    if (!data) {
        body_->setCurrentIndex(0);
        return;
    }
    body_->setCurrentIndex(2);
    saved_->setVisible(static_cast<bool>(state_->error()));
    const QString hint = asStr(asMap(asMap(data->value("filters", Json())).value("labels", Json())).value("search", Json()));
    search_->setPlaceholderText(hint.isEmpty() ? zelto::tr("Buscar", "検索", "Search") : hint);
    rebuildChips();
    const bool none = state_->items().isEmpty();
    empty_->setVisible(none);
    grid_->setVisible(!none);
    // Relies on EmptyState having a label child of this name; renaming it there breaks this call.
    empty_->findChild<QLabel *>(QStringLiteral("empty-state-text"))
        ->setText(annLabel(state_->labels(), "empty", "Nenhum comunicado.", "お知らせはありません。", "No announcements."));
    relayoutGrid();
    // Passes a changed item, for example one now marked read, to the sheet. The comparison spares
    // it a rebuild when nothing about its announcement changed.
    if (sheet_) {
        const qint64 id = asInt(sheet_->item().value("id", Json()));
        if (const auto item = state_->item(id); item && *item != sheet_->item()) sheet_->setItem(*item);
    }
}

// Needs loaded data, so refresh() calls it only after ruling out the empty case.
void AnnouncementsScreen::rebuildChips() {
    const Json filters = asMap(state_->data()->value("filters", Json()));
    const QList<Json> reads = annMaps(filters.value("read", Json()));
    const QList<Json> scopes = annMaps(filters.value("scope", Json()));
    // The key covers the filters and both selections, because a chip gets its checked state only
    // when created. Refreshes that leave all three alone, such as those for new items, keep the
    // existing buttons.
    const QString key = QString::fromStdString(safeDump(filters)) + u'|' + state_->selectedRead() + u'|' + state_->scope();
    if (key == chipsKey_) return;
    chipsKey_ = key;
    QLayout *flow = chips_->layout();
    while (QLayoutItem *it = flow->takeAt(0)) {
        // This can run from the clicked signal of a chip being removed, so deleting the widget
        // outright here could destroy the sender in the middle of its own signal.
        if (QWidget *w = it->widget()) retireWidget(w);
        // takeAt hands over the layout item, which is separate from the widget and must be deleted
        // by the caller.
        delete it;
    }
    for (const Json &r : reads) {
        const QString value = annText(r, "value");
        auto *chip = annChipButton(QStringLiteral("ann-read-") + value, annText(r, "label"), value == state_->selectedRead(), chips_);
        connect(chip, &QPushButton::clicked, this, [this, value] { state_->setRead(value); });
        flow->addWidget(chip);
    }
    for (const Json &s : scopes) {
        const QString value = annText(s, "value");
        // An empty scope stands for no filter, so it gets no chip; it is reached by clicking the
        // selected scope again.
        if (value.isEmpty()) continue;
        auto *chip = annChipButton(QStringLiteral("ann-scope-") + value, annText(s, "label"), value == state_->scope(), chips_);
        // Clicking the selected scope clears it, while clicking another replaces it, so at most
        // one scope is in force.
        connect(chip, &QPushButton::clicked, this, [this, value] { state_->setScope(state_->scope() == value ? QString() : value); });
        flow->addWidget(chip);
    }
    chips_->updateGeometry();
}

void AnnouncementsScreen::open(const Json &item) {
    const qint64 id = asInt(item.value("id", Json()));
    // Runs in the background so the sheet opens at once. A later change to the item reaches the
    // sheet through refresh().
    framework::detach(state_->markRead(id));
    auto *sheet = new AnnouncementDetailSheet(item, state_->labels());
    sheet_ = sheet;
    const QWidget *top = window();
    const bool wide = top && top->width() >= 820;
    // Leaves 88 pixels of the window free, up to a minimum width of 720: a 600 pixel window gives
    // 512, a 1000 pixel one gives 720.
    sheet->setMinimumWidth(std::min(720, (top ? top->width() : 720) - 88));
    sheet->setDraggable(!wide);  // the bottom sheet of a narrow window; the dialog keeps its height
    // The screen may be destroyed while the sheet is open, so the code after the wait checks this
    // pointer.
    QPointer<AnnouncementsScreen> self(this);
    // Values are passed as arguments instead of being captured: a coroutine keeps its parameters
    // in its frame, whereas captures live in the lambda object, a temporary that would be gone
    // when the coroutine resumes.
    framework::detach([](QPointer<AnnouncementsScreen> self, QWidget *content, bool wide) -> QCoro::Task<void> {
        if (wide) co_await showAppDialog(content);
        else co_await showAppSheet(content);
        if (self) self->refresh();
    }(self, sheet, wide));
}

} // namespace zelto
