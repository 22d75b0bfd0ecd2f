/*
 * Shows the notes of one vault at a time as a card list or a link graph, with search, tag and
 * folder filters, suggestion cards and a button for new notes. The data stays in MemoryStore: its
 * listeners and the user's input change a few fields here and then call refresh(), which picks the
 * page and fills it from those fields. A search answers twice, first from the notes already held
 * and then from the store's own search, and a running number drops answers that come too late.
 * Size hints, painting and hit testing of the cards share one layout function, so a tap lands on
 * what was drawn. Opening or creating a note suspends until the note closes and may bring back a
 * picked tag, which resets the search and can switch the vault.
 */
#include "zelto/screens/memory/memory_screen.h"

#include "zelto/core/memory_store.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/memory/memory_graph_view.h"
#include "zelto/screens/memory/memory_note_screen.h"
#include "zelto/screens/memory/memory_save_sheet.h"
#include "zelto/screens/memory/memory_widgets.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

constexpr char32_t kScreenGraphGlyph = 0xe156;    // share-2
constexpr char32_t kScreenSparklesGlyph = 0xe412; // sparkles
constexpr char32_t kScreenLockGlyph = 0xe10b;     // lock
constexpr char32_t kScreenCompanyGlyph = 0xe290;  // building-2
constexpr char32_t kScreenFolderGlyph = 0xe0d7;   // folder
constexpr char32_t kScreenClearGlyph = 0xe1b2;    // x
constexpr char32_t kScreenNotesGlyph = 0xe0cc;    // file-text
constexpr char32_t kScreenLinkGlyph = 0xe102;     // link
constexpr char32_t kScreenPlusGlyph = 0xe13d;     // plus
constexpr char32_t kScreenAlertGlyph = 0xe077;    // circle-alert
// Handed to the debounce timer at a change of the search text; runSearch() starts when the timer
// fires, not at the keystroke.
constexpr int kSearchDelayMs = 250;
// Upper bound of tag chips on a card: a note with seven tags shows its first four, and nothing on
// the card marks the other three.
constexpr int kCardTags = 4;

// The literals are 0xAARRGGBB, and this QColor constructor ignores the alpha byte, so both colours
// are opaque. The accent is shared by the vault's tab and the new-note button.
QColor vaultColor(MemoryVault v) { return v == MemoryVault::company ? QColor(0xFF059669) : QColor(0xFF7C3AED); }
// Not translated on purpose of use: the word goes into object names and into the key of the cached
// graph, which must stay the same when the language changes.
QString vaultWord(MemoryVault v) { return v == MemoryVault::company ? QStringLiteral("company") : QStringLiteral("personal"); }

// Tags are compared through this, so a filter on "Work" also marks a chip that reads "work".
bool equalsIgnoringCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// layoutNoteCard() measures with the same sizes and weights that the delegate paints with.
// Changing a size in one of the two places makes texts overrun or elide too early.
QFont pixelFont(int px, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// A clickable tab of the vault switch.
class VaultTab : public QWidget {
public:
    // The selection is fixed at construction and has no setter; rebuildVaultSwitch() replaces both
    // tabs when the vault changes.
    VaultTab(MemoryVault vault, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), vault_(vault), selected_(selected), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("memory-vault-") + vaultWord(vault));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(54);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {160, 54}; }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel puts the middle of the 1 pixel pen on a pixel's centre, so the
        // border stays sharp and is not cut at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor color = vaultColor(vault_);
        p.setPen(selected_ ? QPen(color, 1) : QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        p.setBrush(selected_ ? color : QColor(Qt::white));
        p.drawRoundedRect(r, 12, 12);
        const QColor fg = selected_ ? QColor(Qt::white) : QColor(0x0F, 0x17, 0x2A);
        const QColor sub = selected_ ? QColor(255, 255, 255, 210) : QColor(0x64, 0x74, 0x8B);
        p.setFont(lucideFont(18));
        p.setPen(selected_ ? QColor(Qt::white) : color);
        p.drawText(QRectF(12, 0, 22, height()), Qt::AlignCenter,
                   lucideGlyph(vault_ == MemoryVault::company ? kScreenCompanyGlyph : kScreenLockGlyph));
        // The text starts at 42, which is the icon's 12 + 22 plus a gap of 8, and stops 8 before
        // the right edge. At the hinted width of 160 that leaves 110 for the label, which is
        // elided to fit.
        const QRectF text(42, 8, width() - 50, height() - 16);
        p.setFont(pixelFont(14, QFont::DemiBold));
        p.setPen(fg);
        const QFontMetricsF fm(p.font());
        p.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(MemoryVaultName::label(vault_), Qt::ElideRight, text.width()));
        p.setFont(pixelFont(11));
        p.setPen(sub);
        const QString subtitle = vault_ == MemoryVault::company ? zelto::tr("Toda a empresa", "全社で共有", "Whole company")
                                                                : zelto::tr("Só você", "あなただけ", "Only you");
        p.drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   subtitle);
    }
    // Releasing the button outside the tab cancels the tap. Nothing may follow the call of onTap_,
    // because it can rebuild the switch and retire this very tab.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    MemoryVault vault_;
    bool selected_;
    std::function<void()> onTap_;
};

// The checked state serves the style sheet alone. A click toggles it in the button, but the click
// handlers change the filter and refresh(), which builds new chips from the fields, so the fields
// decide what looks chosen. With grey set, text and icon are paler, as for a folder the user
// cannot read.
QPushButton *folderChip(const QString &key, const QString &label, std::optional<char32_t> icon, bool selected, bool grey,
                        const QString &tooltip, QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setObjectName(key);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(tooltip);
    const QColor fg = grey ? QColor(0x94, 0xA3, 0xB8) : QColor(0x33, 0x41, 0x55);
    if (icon) b->setIcon(lucideIcon(*icon, fg, 14));
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid #E2E8F0;"
                                    " border-radius: 14px; padding: 4px 10px; font-size: 12px; }"
                                    "QPushButton:checked { border: 1.5px solid #059669; background: #ECFDF5; }")
                         .arg(fg.name()));
    return b;
}

// The content must have its layout filled before it comes here, because its size hint is read once
// to fix the height of the strip. The scroll area takes ownership of the content.
QScrollArea *chipStrip(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar under the chips, so that it never covers them.
    scroll->setFixedHeight(content->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height() + 2);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// ---- cards

namespace memory_screen {

// Works in passes whose order matters: links become their visible text, tags are cut out, then the
// markup characters go and white space is folded into single spaces. Stripping the markup first
// would take the # from the tags and leave their words in the excerpt.
QString noteExcerpt(const MemoryNote &note) {
    const QString &text = note.body;
    QString out;
    qsizetype at = 0;
    for (const MemoryLinkMatch &m : memoryLinkMatches(text)) {
        // Copies the text between the previous link and this one, which relies on the matches
        // coming in ascending order without overlap. A link whose label is blank shows its target
        // instead.
        out += text.mid(at, m.start - at);
        out += m.label.trimmed().isEmpty() ? m.target : m.label;
        at = m.start + m.length;
    }
    out += text.mid(at);
    QString noTags;
    at = 0;
    for (auto it = memoryTagRe().globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // What the pattern finds but isMemoryTag() refuses stays in the text: `at` does not move,
        // so the next copy takes it along.
        if (!isMemoryTag(m.captured(1))) continue;
        noTags += out.mid(at, m.capturedStart(0) - at);
        at = m.capturedEnd(0);
    }
    noTags += out.mid(at);
    // Removes a run of marks with one space after it, wherever it stands: "## Goals **now**"
    // becomes "Goals now". The expression is static, so it is compiled once and not for every
    // note.
    static const QRegularExpression marks(QStringLiteral("[#*>`]+ ?"));
    noTags.remove(marks);
    return noTags.simplified();
}

// Computes the geometry of a card relative to the top left corner of its row. It must depend on
// nothing but the row and the width, since the size hint, the painting and the tap each call it
// again and have to get the same rectangles.
NoteCardLayout layoutNoteCard(const NoteRow &row, int width) {
    NoteCardLayout l;
    constexpr int kOuterX = 16, kOuterY = 5, kPad = 12;
    // The height stays 0 until the end, when the content is known. For a width of 400 the card
    // runs from 16 to 384, the text starts at 38 and is 334 wide. The floor of 80 keeps the
    // rectangles valid in a very narrow view.
    l.card = QRectF(kOuterX, kOuterY, std::max(width - 2 * kOuterX, 80), 0);
    const qreal left = l.card.left() + kPad + 10;
    const qreal textW = std::max<qreal>(40, l.card.right() - kPad - left);
    qreal y = l.card.top() + kPad;
    l.stripe = QRectF(l.card.left() + kPad, y, 4, 40);
    const QFontMetricsF tm(pixelFont(15, QFont::DemiBold));
    l.title = QRectF(left, y, textW, tm.height());
    y = l.title.bottom();
    if (!row.excerpt.isEmpty()) {
        const QFont f = pixelFont(13);
        const QFontMetricsF em(f);
        QTextLayout text(row.excerpt, f);
        text.beginLayout();
        y += 3;
        // At most two lines. The layout breaks the text, but the lines are kept as strings with
        // their own rectangles, so that painting needs no QTextLayout.
        for (int i = 0; i < 2; ++i) {
            QTextLine line = text.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(textW);
            QString part = row.excerpt.mid(line.textStart(), line.textLength());
            // True on the second line when text remains after it. The whole rest is then elided,
            // not the laid-out part: that part fits the width by itself and would get no ellipsis.
            const bool last = i == 1 && line.textStart() + line.textLength() < row.excerpt.size();
            if (last) part = em.elidedText(row.excerpt.mid(line.textStart()), Qt::ElideRight, textW);
            l.excerptLines << part.trimmed();
            l.excerptRects << QRectF(left, y, textW, em.height());
            y += em.height();
        }
        text.endLayout();
    }
    // Tags, folder and link count on wrapping lines.
    qreal x = left, lineTop = y + 8, lineH = 0;
    bool any = false;
    // Puts an item on the current line, or on a new one when it would cross the right edge. In a
    // width of 334, items of 150 and 150 start at 0 and 156; a third of 60 would start at 312 and
    // end at 372, so it wraps. The first item of a line is never wrapped, so one that is too wide
    // cannot cause endless empty lines.
    const auto place = [&](qreal w, qreal h) {
        if (x > left && x + w > left + textW) {
            x = left;
            lineTop += lineH + 4;
            lineH = 0;
        }
        const QRectF r(x, lineTop, w, h);
        x += w + 6;
        lineH = std::max(lineH, h);
        any = true;
        return r;
    };
    for (qsizetype i = 0; i < std::min<qsizetype>(kCardTags, row.note.tags.size()); ++i) {
        const QSizeF s = memoryTagChipSize(row.note.tags[i], true);
        l.chips << place(s.width(), s.height());
        l.chipTags << row.note.tags[i];
    }
    const QFontMetricsF mm(pixelFont(12));
    if (row.folder) {
        l.folderName = row.folder->name;
        const QRectF r = place(16 + mm.horizontalAdvance(l.folderName), std::max<qreal>(18, mm.height()));
        l.folderIcon = QRectF(r.left(), r.top(), 14, r.height());
        l.folderText = QRectF(r.left() + 16, r.top(), r.width() - 16, r.height());
    }
    // Adds both directions: a note that two others link to and that lists three links itself shows
    // 5. With no links the rectangles stay empty, and paint() takes that as nothing to draw.
    const qsizetype links = row.backlinks + row.note.links.size();
    if (links > 0) {
        l.linkCount = QString::number(links);
        const QRectF r = place(16 + mm.horizontalAdvance(l.linkCount), std::max<qreal>(18, mm.height()));
        l.linkIcon = QRectF(r.left(), r.top(), 14, r.height());
        l.linkText = QRectF(r.left() + 16, r.top(), r.width() - 16, r.height());
    }
    // The gap of 8 above the chips is part of lineTop, so it adds to the height only when
    // something was placed.
    if (any) y = lineTop + lineH;
    // The stripe sets the least height: it ends at 5 + 12 + 40 = 57, so the card is at least 64
    // high and the row 74, even for a note with just a title.
    y = std::max(y, l.stripe.bottom());
    l.card.setHeight(y + kPad - l.card.top());
    // Rounded up, because font heights can be fractions and rounding down would cut the bottom
    // edge.
    l.height = static_cast<int>(std::ceil(l.card.bottom() + kOuterY));
    return l;
}

// Rows are identified by the note's ref, not by position or title, so a renamed note keeps its
// key.
NoteRowModel::NoteRowModel(QObject *parent)
    : framework::KeyedListModel<NoteRow>([](const NoteRow &r) { return r.note.ref(); }, {}, parent) {}

QVariant NoteRowModel::rowData(const NoteRow &row, int role) const {
    if (role == KeyRole) return QStringLiteral("memory-note-") + row.note.ref();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row.note.title;
    return {};
}

QSize NoteCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // An unchecked cast: the delegate works only in a view whose model is the NoteRowModel itself.
    // A proxy model in between would make index.model() another type.
    const auto *model = static_cast<const NoteRowModel *>(index.model());
    // Before the view has a width the option can be empty, and 400 gives the layout something to
    // measure with.
    const int w = option.rect.width() > 0 ? option.rect.width() : 400;
    return {w, layoutNoteCard(model->at(index.row()), w).height};
}

// Lays the card out again instead of keeping the geometry from sizeHint(). The painter is moved to
// the row's corner, since the layout's coordinates start there; save() and restore() keep that
// from reaching the next row.
void NoteCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = static_cast<const NoteRowModel *>(index.model());
    const NoteRow &row = model->at(index.row());
    const NoteCardLayout l = layoutNoteCard(row, option.rect.width());
    QPainter &p = *painter;
    p.save();
    p.translate(option.rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const bool hover = option.state & QStyle::State_MouseOver;
    p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    p.setBrush(hover ? QColor(0xF8, 0xFA, 0xFC) : QColor(Qt::white));
    p.drawRoundedRect(l.card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(Qt::NoPen);
    // The stripe takes the colour of the first tag, so the order of a note's tags shows on its
    // card; without tags it is grey.
    p.setBrush(row.note.tags.isEmpty() ? QColor(0xE2, 0xE8, 0xF0) : QColor::fromRgba(memoryColorFor(row.note.tags.first())));
    p.drawRoundedRect(l.stripe, 2, 2);
    p.setFont(pixelFont(15, QFont::DemiBold));
    p.setPen(QColor(0x0F, 0x17, 0x2A));
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(row.note.title, Qt::ElideRight, l.title.width()));
    p.setFont(pixelFont(13));
    p.setPen(QColor(0x64, 0x74, 0x8B));
    for (qsizetype i = 0; i < l.excerptLines.size(); ++i)
        p.drawText(l.excerptRects[i], Qt::AlignLeft | Qt::AlignVCenter, l.excerptLines[i]);
    // A chip equal to the active filter, ignoring case, is painted as active. The filter comes
    // with the row, so a changed tag needs new rows, which refresh() sets.
    for (qsizetype i = 0; i < l.chips.size(); ++i)
        paintMemoryTagChip(p, l.chips[i], l.chipTags[i], equalsIgnoringCase(l.chipTags[i], row.activeTag), true);
    const QColor meta(0x64, 0x74, 0x8B);
    // The layout fills this rectangle only when the row has a folder, which is what makes the use
    // of row.folder below valid.
    if (!l.folderIcon.isEmpty()) {
        p.setFont(lucideFont(12));
        p.setPen(meta);
        p.drawText(l.folderIcon, Qt::AlignCenter, lucideGlyph(row.folder->locked ? kScreenLockGlyph : kScreenFolderGlyph));
        p.setFont(pixelFont(12));
        p.drawText(l.folderText, Qt::AlignLeft | Qt::AlignVCenter, l.folderName);
    }
    if (!l.linkIcon.isEmpty()) {
        p.setFont(lucideFont(12));
        p.setPen(meta);
        p.drawText(l.linkIcon, Qt::AlignCenter, lucideGlyph(kScreenLinkGlyph));
        p.setFont(pixelFont(12));
        p.drawText(l.linkText, Qt::AlignLeft | Qt::AlignVCenter, l.linkCount);
    }
    p.restore();
}

} // namespace memory_screen

// ---- the list's view: taps by position

namespace {

// Cards and their chips are painted and are not widgets, so a click has to be turned into a row
// and a point within that row; MemoryScreen::tapCard() finds out what lies there.
class NoteListView : public QListView {
public:
    explicit NoteListView(MemoryScreen *screen, QWidget *parent) : QListView(parent), screen_(screen) {
        setObjectName(QStringLiteral("memory-notes"));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        // Mouse tracking, with the hover attribute on the viewport, lets the card under the
        // pointer be painted in its hover colour without a pressed button.
        setMouseTracking(true);
        // The height of a card depends on its width through wrapping, so the items have to be laid
        // out again when the view is resized.
        setResizeMode(QListView::Adjust);
        setStyleSheet(QStringLiteral("QListView { background: #F8FAFC; border: none; }"));
        viewport()->setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        const QModelIndex at = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && at.isValid()) {
            // For a click at (60, 210) on a row that starts at (0, 150), the screen gets (60, 60)
            // and the row's width, the same frame that layoutNoteCard() uses. The index is not
            // read after the call, because a tap on a chip replaces the rows.
            const QRect r = visualRect(at);
            screen_->tapCard(at.row(), e->position() - QPointF(r.topLeft()), r.width());
            return;
        }
        QListView::mouseReleaseEvent(e);
    }

private:
    MemoryScreen *screen_;
};

} // namespace

// ---- the screen

MemoryScreen::MemoryScreen(MemoryVault vault, QString initialTag, QWidget *parent)
    : QWidget(parent), vault_(vault), tag_(std::move(initialTag)) {
    setObjectName(QStringLiteral("memory-screen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // No tooltip is given here, since it depends on the mode; refresh() sets it to the view that a
    // click would lead to.
    graphToggle_ = new IconBtn(kScreenGraphGlyph, [this] { setGraphMode(!graphMode_); }, {}, 36, 18);
    graphToggle_->setObjectName(QStringLiteral("memory-toggle-graph"));
    auto *suggest = new IconBtn(
        kScreenSparklesGlyph,
        [this] { framework::detach(showMemoryAutoSuggest(this), QStringLiteral("memory auto-suggest")); },
        zelto::tr("Sugestões da IA", "AIの提案", "AI suggestions"), 36, 18);
    suggest->setObjectName(QStringLiteral("memory-settings"));
    bar_ = new QAppBar(zelto::tr("Memória", "メモリー", "Memory"), {graphToggle_, suggest}, this);
    bar_->setSubtitle(zelto::tr("Notas que você e a IA consultam", "あなたとAIが参照するノート", "Notes you and your AI look up"));
    column->addWidget(bar_);

    auto *top = new QWidget(this);
    auto *topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(16, 10, 16, 6);
    topCol->setSpacing(10);
    vaultSwitch_ = new QWidget(top);
    vaultRow_ = new QHBoxLayout(vaultSwitch_);
    vaultRow_->setContentsMargins(0, 0, 0, 0);
    vaultRow_->setSpacing(10);
    topCol->addWidget(vaultSwitch_);
    search_ = new SearchField(zelto::tr("Buscar em títulos, textos e #tags", "タイトル・本文・#タグを検索", "Search titles, text and #tags"),
                              [this](const QString &text) { onQuery(text); }, top);
    search_->setObjectName(QStringLiteral("memory-search"));
    topCol->addWidget(search_);
    column->addWidget(top);

    // Two stacks are nested. This one switches between spinner, error and content; body_, inside
    // the content page, switches between list, empty page and graph. The chip rows sit outside
    // body_, so the filters stay in reach when a filter leaves nothing to show.
    pages_ = new QStackedWidget(this);
    spinnerPage_ = new QWidget(pages_);
    auto *sp = new QVBoxLayout(spinnerPage_);
    sp->addWidget(new Spinner(24), 0, Qt::AlignCenter);
    pages_->addWidget(spinnerPage_);
    errorPage_ = new QWidget(pages_);
    errorBox_ = new QVBoxLayout(errorPage_);
    pages_->addWidget(errorPage_);

    contentPage_ = new QWidget(pages_);
    auto *content = new QVBoxLayout(contentPage_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    auto *rows = new QWidget(contentPage_);
    rowsBox_ = new QVBoxLayout(rows);
    rowsBox_->setContentsMargins(16, 0, 16, 4);
    rowsBox_->setSpacing(6);
    content->addWidget(rows);
    suggestionsBox_ = new QWidget(contentPage_);
    suggestions_ = new QVBoxLayout(suggestionsBox_);
    suggestions_->setContentsMargins(16, 4, 16, 4);
    suggestions_->setSpacing(8);
    content->addWidget(suggestionsBox_);
    body_ = new QStackedWidget(contentPage_);
    model_ = new memory_screen::NoteRowModel(this);
    list_ = new NoteListView(this, body_);
    list_->setModel(model_);
    list_->setItemDelegate(new memory_screen::NoteCardDelegate(list_));
    body_->addWidget(list_);
    emptyPage_ = new QWidget(body_);
    emptyBox_ = new QVBoxLayout(emptyPage_);
    body_->addWidget(emptyPage_);
    graphFrame_ = new QWidget(body_);
    auto *gf = new QVBoxLayout(graphFrame_);
    // The new-note button sits under the graph, clear of its card.
    gf->setContentsMargins(16, 4, 16, 76);
    body_->addWidget(graphFrame_);
    content->addWidget(body_, 1);
    pages_->addWidget(contentPage_);
    column->addWidget(pages_, 1);

    // The button is in no layout: it floats above the pages, and placeNewButton() sets its size
    // and place.
    newButton_ = new QPushButton(zelto::tr("Nota", "ノート", "Note"), this);
    newButton_->setObjectName(QStringLiteral("memory-new"));
    newButton_->setIcon(lucideIcon(kScreenPlusGlyph, Qt::white, 16));
    newButton_->setCursor(Qt::PointingHandCursor);
    connect(newButton_, &QPushButton::clicked, this, [this] { framework::detach(create(), QStringLiteral("memory new note")); });

    // Reads pendingQuery_ when the timer fires, so it searches for the latest text and not for the
    // one that first started the timer.
    debounce_.setCallback([this] { runSearch(pendingQuery_); });

    // The texts of the new language.
    AppLang::code().listen(this, [this, suggest](const QString &) {
        bar_->setTitle(zelto::tr("Memória", "メモリー", "Memory"));
        bar_->setSubtitle(zelto::tr("Notas que você e a IA consultam", "あなたとAIが参照するノート", "Notes you and your AI look up"));
        suggest->setToolTip(zelto::tr("Sugestões da IA", "AIの提案", "AI suggestions"));
        search_->lineEdit()->setPlaceholderText(
            zelto::tr("Buscar em títulos, textos e #tags", "タイトル・本文・#タグを検索", "Search titles, text and #tags"));
        newButton_->setText(zelto::tr("Nota", "ノート", "Note"));
        rebuildVaultSwitch();
        // Makes the shown list differ from the store's, so that rebuildSuggestions() builds the
        // cards again in the new language. With equal lists it would keep the old ones.
        shownSuggestions_.clear();
        refresh();
    });

    auto &store = MemoryStore::I();
    // followStore() has to come first, because refresh() shows results_ while a search is active
    // and would otherwise draw copies from before the change. Both vaults are followed whichever
    // is shown, since the personal graph resolves titles among the company notes too.
    const auto vaultChanged = [this](const MemoryVaultState &) {
        followStore();
        refresh();
    };
    store.personal.listen(this, vaultChanged);
    store.company.listen(this, vaultChanged);
    store.suggestions.listen(this, [this](const QList<MemorySuggestion> &) { refresh(); });
    store.loading.listen(this, [this](bool) { refresh(); });
    store.error.listen(this, [this](const std::optional<MemoryError> &) { refresh(); });
    // Draws what the store already holds before the load starts. The listeners are in place by
    // now, so whatever load() changes comes back through refresh().
    rebuildAll();
    framework::detach(store.load(), QStringLiteral("memory load"));
}

// The timer's callback uses this screen, so a search still waiting is cancelled.
MemoryScreen::~MemoryScreen() { debounce_.stop(); }

// A reference into the store's current value. Coroutines here read it before they suspend and ask
// again afterwards, as the store may have changed meanwhile.
const MemoryVaultState &MemoryScreen::state() const { return MemoryStore::I().state(vault_).value(); }

void MemoryScreen::rebuildAll() {
    rebuildVaultSwitch();
    refresh();
}

void MemoryScreen::rebuildVaultSwitch() {
    // Deleting a layout item does not delete its widget, so the widget is retired separately. The
    // other rows that are rebuilt follow the same pattern.
    while (QLayoutItem *item = vaultRow_->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
    for (const MemoryVault v : {MemoryVault::personal, MemoryVault::company})
        vaultRow_->addWidget(new VaultTab(v, v == vault_, [this, v] { setVault(v); }, vaultSwitch_), 1);
}

// Clears tag and folder even when the vault stays the same, so tapping the selected tab drops both
// filters. The search text is kept.
void MemoryScreen::setVault(MemoryVault vault) {
    const bool changed = vault != vault_;
    vault_ = vault;
    tag_.clear();
    folder_.reset();
    if (changed) rebuildVaultSwitch();
    // Searches the new vault for the same text at once, since the old results belong to the other
    // vault. With no text this just clears the results and refreshes.
    runSearch(searchText_);
}

// An empty tag means no filter.
void MemoryScreen::setTag(const QString &tag) {
    tag_ = tag;
    refresh();
}

// No value means all folders, while 0 is a filter of its own: the notes that belong to the whole
// company and to no folder.
void MemoryScreen::setFolder(std::optional<qint64> folder) {
    folder_ = folder;
    refresh();
}

void MemoryScreen::setGraphMode(bool on) {
    graphMode_ = on;
    refresh();
}

// searchText_ changes at once, although the results lag behind by the delay: switching the vault
// searches for it, and the empty page picks its message by it.
void MemoryScreen::onQuery(const QString &text) {
    searchText_ = text;
    pendingQuery_ = text;
    debounce_.start(framework::Duration{kSearchDelayMs});
}

void MemoryScreen::runSearch(const QString &text) {
    // Raised before the test for empty text, so that clearing the field also drops a server answer
    // still under way.
    const int number = ++searchNumber_;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        results_.reset();
        resultsFrom_.clear();
        refresh();
        return;
    }
    // Remembers the list the hits were taken from. followStore() needs it to tell a deleted note
    // from one the vault never held.
    resultsFrom_ = state().notes;
    // Local hits show immediately, and the answer of searchServer() replaces them when it arrives.
    results_ = MemoryStore::searchLocal(resultsFrom_, text);
    refresh();
    framework::detach(searchServer(number, vault_, text), QStringLiteral("memory search"));
}

// Vault and text are taken by value, because the coroutine goes on after runSearch() has returned.
QCoro::Task<void> MemoryScreen::searchServer(int number, MemoryVault vault, QString text) {
    // The screen can be destroyed during the wait. The guarded pointer then becomes null, and no
    // member may be touched before it is tested.
    QPointer<MemoryScreen> self(this);
    // The notes the store searches among; changes since are applied to its answer.
    QList<MemoryNote> from = MemoryStore::I().state(vault).value().notes;
    auto task = MemoryStore::I().search(vault, text);
    QList<MemoryNote> found = co_await task;
    // Drops the answer when the screen is gone, when a newer search or a picked tag has raised the
    // number, or when another vault is shown.
    if (!self || self->searchNumber_ != number || self->vault_ != vault) co_return;
    self->results_ = std::move(found);
    // Sets the list from before the wait on purpose: followStore() compares it with the present
    // one and applies the changes in between. A note deleted during the wait is in the old list
    // and not in the new one, so its hit is removed.
    self->resultsFrom_ = std::move(from);
    self->followStore();
    self->refresh();
}

void MemoryScreen::followStore() {
    // A note changed elsewhere shows its new copy and a deleted one goes; a
    // hit the vault did not hold stays.
    if (!results_) return;
    const QList<MemoryNote> &now = state().notes;
    // A test of identity, not of content: lists that still share their data cannot differ, so the
    // common case costs nothing.
    if (now.isSharedWith(resultsFrom_)) return;
    QHash<qint64, qsizetype> at;
    for (qsizetype i = 0; i < now.size(); ++i) at.insert(now[i].id, i);
    QSet<qint64> held;
    for (const MemoryNote &n : resultsFrom_) held.insert(n.id);
    QList<MemoryNote> next;
    // With hits 3, 7 and 9, an earlier list of 3 and 7, and a present list with just a newer 3,
    // the result is the new copy of 3 and the old 9. Note 7 was held and is gone, so it is
    // dropped; 9 was never held, so its absence says nothing. The order of the hits is kept.
    for (const MemoryNote &r : *results_) {
        if (const auto it = at.constFind(r.id); it != at.cend()) next << now[*it];
        else if (!held.contains(r.id)) next << r;
    }
    resultsFrom_ = now;
    // Assigned only when something differs, so that an unchanged result keeps its identity and
    // updateGraph() does not rebuild the graph for it.
    if (next != *results_) results_ = std::move(next);
}

// Search results take the place of the vault's list, and tag and folder then narrow either one, so
// a note has to pass both filters. The folder counts in the company vault alone.
QList<MemoryNote> MemoryScreen::filteredNotes() const {
    const QList<MemoryNote> &base = results_ ? *results_ : state().notes;
    QList<MemoryNote> out;
    for (const MemoryNote &n : base) {
        if (!tag_.isEmpty() && !memoryNoteHasTopic(n, tag_)) continue;
        if (vault_ == MemoryVault::company && folder_ && n.folderId != *folder_) continue;
        out << n;
    }
    return out;
}

// Without a folder the notes are not narrowed by tag, because MemoryGraph::build() gets the tag
// separately. With a folder, filteredNotes() applies folder and tag.
QList<MemoryNote> MemoryScreen::graphNotes() const {
    if (vault_ == MemoryVault::company && folder_) return filteredNotes();
    return results_ ? *results_ : state().notes;
}

// Null until the graph has been built once. The pointer leads into graph_, whose content is
// replaced when updateGraph() builds again.
const MemoryGraph *MemoryScreen::graph() const { return graph_ ? &*graph_ : nullptr; }

// A chosen folder decides by its own right. Without one, the vault-wide right is enough, or a
// single folder that can be both read and edited; create() looks for its folder by the same test,
// so the button does not appear without a place for the note.
bool MemoryScreen::canCreateHere() const {
    if (vault_ == MemoryVault::personal) return true;
    const MemoryVaultState &s = state();
    if (folder_) return s.canEditFolder(*folder_);
    return s.canCreate || std::any_of(s.folders.cbegin(), s.folders.cend(), [](const MemoryFolder &f) { return f.canEdit && f.canRead; });
}

// One of "spinner", "error", "graph", "locked", "empty" or "notes", set by refresh() along with
// the page it shows.
QString MemoryScreen::contentState() const { return contentState_; }
QStringList MemoryScreen::tagRowTexts() const { return tagRowTexts_; }
QString MemoryScreen::messageText() const { return messageText_; }
bool MemoryScreen::retryShown() const { return retryShown_; }

// Can be called at any time and as often as needed, as it works from the fields and the store
// alone. The cases are tested in a fixed order: not loaded, graph, nothing to list, list. Every
// way out calls placeNewButton(), because the right to create can change with vault, folder or
// loading; a new branch must do so too.
void MemoryScreen::refresh() {
    auto &store = MemoryStore::I();
    const MemoryVaultState &s = state();
    graphToggle_->setActive(graphMode_);
    graphToggle_->setToolTip(graphMode_ ? zelto::tr("Ver lista", "リスト表示", "List view") : zelto::tr("Ver grafo", "グラフ表示", "Graph view"));
    graphToggle_->update();
    // Reset first, since only some of the branches below set them and a text from the last state
    // would remain.
    messageText_.clear();
    retryShown_ = false;

    if (!s.loaded) {
        const auto &error = store.error.value();
        // Neither loading nor failed is the state before the first load, and it shows the spinner
        // as well. An error appears only after loading has stopped, so a retry goes back to the
        // spinner.
        if (store.loading.value() || !error) {
            contentState_ = QStringLiteral("spinner");
            pages_->setCurrentWidget(spinnerPage_);
        } else {
            contentState_ = QStringLiteral("error");
            while (QLayoutItem *item = errorBox_->takeAt(0)) {
                if (QWidget *w = item->widget()) retireWidget(w);
                delete item;
            }
            QPushButton *retry = nullptr;
            // This one code gets no retry button; the message then stands alone.
            if (error->code != QLatin1String("unsupported")) {
                retry = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Try again"));
                retry->setObjectName(QStringLiteral("memory-retry"));
                retry->setCursor(Qt::PointingHandCursor);
                connect(retry, &QPushButton::clicked, this,
                        [] { framework::detach(MemoryStore::I().load(true), QStringLiteral("memory load")); });
                retryShown_ = true;
            }
            messageText_ = error->message();
            errorBox_->addWidget(new EmptyState(messageText_, kScreenAlertGlyph, retry), 1);
            pages_->setCurrentWidget(errorPage_);
        }
        placeNewButton();
        return;
    }
    pages_->setCurrentWidget(contentPage_);
    rebuildRows();

    const QList<MemoryNote> filtered = filteredNotes();
    // True for a chosen folder that the user may not read. The empty page then stays without a
    // message, because rebuildRows() has already put a card above it that gives the reason.
    const bool lockedShown = vault_ == MemoryVault::company && folder_ && s.folder(*folder_) && !s.folder(*folder_)->canRead;
    // Comes before the test for an empty list, so the graph stays on screen even when the filters
    // leave no note.
    if (graphMode_) {
        suggestionsBox_->hide();
        contentState_ = QStringLiteral("graph");
        updateGraph();
        body_->setCurrentWidget(graphFrame_);
        placeNewButton();
        return;
    }
    rebuildSuggestions();
    if (filtered.isEmpty()) {
        // The list is hidden behind the empty page but emptied all the same, so that no old rows
        // remain in the model.
        model_->setItems({});
        while (QLayoutItem *item = emptyBox_->takeAt(0)) {
            if (QWidget *w = item->widget()) retireWidget(w);
            delete item;
        }
        if (lockedShown) {
            contentState_ = QStringLiteral("locked");
        } else {
            contentState_ = QStringLiteral("empty");
            // A search or a tag explains an empty list by itself, so these come before the
            // messages about an empty vault.
            if (!searchText_.isEmpty() || !tag_.isEmpty()) {
                messageText_ = zelto::tr("Nada encontrado.", "見つかりませんでした。", "Nothing found.");
            } else if (vault_ == MemoryVault::personal) {
                messageText_ = zelto::tr("Sua memória está vazia. Crie uma nota ou toque e segure uma mensagem e escolha “Guardar na memória”.",
                                         "メモリーは空です。ノートを作成するか、メッセージを長押しして「メモリーに保存」を選んでください。",
                                         "Your memory is empty. Create a note, or long-press a message and choose “Save to memory”.");
            } else {
                messageText_ = zelto::tr("A memória da empresa ainda está vazia.", "会社のメモリーはまだ空です。",
                                         "The company memory is still empty.");
            }
            emptyBox_->addWidget(new EmptyState(messageText_, kScreenNotesGlyph), 1);
        }
        body_->setCurrentWidget(emptyPage_);
        placeNewButton();
        return;
    }
    // Backlink counts by title key, once per refresh.
    QHash<QString, int> linking;
    // Counts over the whole vault and not over the filtered notes, so that a card's link count
    // does not change while the user searches.
    for (const MemoryNote &n : s.notes) {
        QSet<QString> seen;
        for (const QString &link : n.links) {
            // Links are matched by normalised title. A note that links to the same title twice
            // adds one, because seen admits each key once per note.
            const QString key = memoryKey(link);
            if (!seen.contains(key)) {
                seen.insert(key);
                linking[key] += 1;
            }
        }
    }
    QList<memory_screen::NoteRow> rows;
    rows.reserve(filtered.size());
    for (const MemoryNote &n : filtered) {
        memory_screen::NoteRow row;
        row.note = n;
        // A folder id of 0 means the whole company, and such a note shows no folder on its card.
        if (vault_ == MemoryVault::company && n.folderId != 0) row.folder = s.folder(n.folderId);
        const QString key = memoryKey(n.title);
        // A note linking to itself does not count as its own backlink.
        const bool self = std::any_of(n.links.cbegin(), n.links.cend(), [&](const QString &l) { return memoryKey(l) == key; });
        row.backlinks = linking.value(key) - (self ? 1 : 0);
        row.excerpt = memory_screen::noteExcerpt(n);
        row.activeTag = tag_;
        rows << row;
    }
    model_->setItems(rows);
    contentState_ = QStringLiteral("notes");
    body_->setCurrentWidget(list_);
    placeNewButton();
}

// Starts from nothing at every refresh, so chips hold no state of their own. From top to bottom:
// folders, tags, the offline line, the card of a locked folder; each appears only when its
// condition holds.
void MemoryScreen::rebuildRows() {
    while (QLayoutItem *item = rowsBox_->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
    tagRowTexts_.clear();
    const MemoryVaultState &s = state();
    auto &store = MemoryStore::I();

    if (vault_ == MemoryVault::company && !s.folders.isEmpty()) {
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // Makes the click handler for a chip. The comparison happens at the click: with folder 5
        // chosen, chip 5 clears the filter and chip 8 selects 8.
        const auto choose = [this](std::optional<qint64> value) {
            return [this, value] { setFolder(folder_ == value ? std::nullopt : value); };
        };
        auto *all = folderChip(QStringLiteral("memory-folder-all"), zelto::tr("Todas as pastas", "すべてのフォルダー", "All folders"),
                               kScreenFolderGlyph, !folder_, false, {}, strip);
        connect(all, &QPushButton::clicked, this, [this] { setFolder(std::nullopt); });
        row->addWidget(all);
        // An optional without a value does not equal 0, so this chip and the one for all folders
        // are never marked together.
        auto *whole = folderChip(QStringLiteral("memory-folder-0"), zelto::tr("Toda a empresa", "全社", "Whole company"),
                                 kScreenCompanyGlyph, folder_ == 0, false, {}, strip);
        connect(whole, &QPushButton::clicked, this, choose(qint64{0}));
        row->addWidget(whole);
        for (const MemoryFolder &f : s.folders) {
            const QString tip = f.locked && !f.canRead ? zelto::tr("Só o departamento lê", "担当部署のみ閲覧できます", "Only the department can read")
                                                       : QString();
            auto *chip = folderChip(QStringLiteral("memory-folder-") + QString::number(f.id), f.name,
                                    f.locked ? kScreenLockGlyph : kScreenFolderGlyph, folder_ == f.id, !f.canRead, tip, strip);
            connect(chip, &QPushButton::clicked, this, choose(f.id));
            row->addWidget(chip);
        }
        row->addStretch(1);
        rowsBox_->addWidget(chipStrip(strip, nullptr));
    }

    // The tags of the whole vault, not those of the notes left by the filters, so one can go
    // straight from one tag to another.
    const QStringList tags = s.allTags();
    if (!tags.isEmpty()) {
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        if (!tag_.isEmpty()) {
            auto *clear = folderChip(QStringLiteral("memory-tag-clear"), zelto::tr("Todas", "すべて", "All"), kScreenClearGlyph,
                                     false, false, {}, strip);
            connect(clear, &QPushButton::clicked, this, [this] { setTag({}); });
            row->addWidget(clear);
            tagRowTexts_ << clear->text();
            // The active filter need not be among the vault's tags, as it can come from the
            // constructor or from a hub of the graph. It then gets a chip of its own, so that the
            // user sees what narrows the list and can remove it.
            const bool known = std::any_of(tags.cbegin(), tags.cend(), [this](const QString &t) { return equalsIgnoringCase(t, tag_); });
            if (!known) {
                auto *active = new MemoryTagChip(tag_, [this] { setTag({}); }, {}, true, false, strip);
                active->setObjectName(QStringLiteral("memory-topic-active"));
                row->addWidget(active);
                tagRowTexts_ << u'#' + tag_;
            }
        }
        QStringList ordered;
        // Two passes bring the active tag to the front and leave the others in their order: a, b,
        // c with b active becomes b, a, c. In a long strip it could otherwise lie outside the
        // visible part.
        for (const QString &t : tags)
            if (!tag_.isEmpty() && equalsIgnoringCase(t, tag_)) ordered << t;
        for (const QString &t : tags)
            if (tag_.isEmpty() || !equalsIgnoringCase(t, tag_)) ordered << t;
        for (const QString &t : ordered) {
            // Captured by the handler, so that tapping the active tag removes the filter instead
            // of setting it again.
            const bool on = !tag_.isEmpty() && equalsIgnoringCase(t, tag_);
            row->addWidget(new MemoryTagChip(t, [this, t, on] { setTag(on ? QString() : t); }, {}, on, false, strip));
            tagRowTexts_ << u'#' + t;
        }
        row->addStretch(1);
        rowsBox_->addWidget(chipStrip(strip, nullptr));
    }

    // Reached only when the vault is loaded, so a network error here means that there are notes to
    // show in spite of it. Without a loaded vault refresh() shows the error page instead.
    if (store.error.value() && store.error.value()->code == QLatin1String("network")) {
        auto *line = new QLabel(zelto::tr("Sem conexão: mostrando a última cópia deste aparelho.",
                                          "オフライン：この端末に保存された内容を表示しています。",
                                          "Offline: showing the last copy on this device."));
        line->setObjectName(QStringLiteral("memory-offline"));
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: #B45309; background: #FFFBEB; border-radius: 8px; padding: 6px 10px; font-size: 12px;"));
        rowsBox_->addWidget(line);
    }

    if (vault_ == MemoryVault::company && folder_) {
        if (const auto f = s.folder(*folder_); f && !f->canRead) {
            auto *inner = new QWidget;
            auto *r = new QHBoxLayout(inner);
            r->setContentsMargins(0, 0, 0, 0);
            auto *icon = new QLabel(lucideGlyph(kScreenLockGlyph));
            icon->setFont(lucideFont(18));
            icon->setStyleSheet(QStringLiteral("color: #64748B;"));
            r->addWidget(icon);
            auto *texts = new QVBoxLayout;
            auto *name = new QLabel(detail::folderLabel(*f));
            name->setStyleSheet(QStringLiteral("font-weight: 600; color: #334155;"));
            auto *why = new QLabel(zelto::tr("Só o departamento desta pasta pode ler.", "このフォルダーは担当部署のみ閲覧できます。",
                                             "Only this folder's department can read it."));
            why->setWordWrap(true);
            why->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
            texts->addWidget(name);
            texts->addWidget(why);
            r->addLayout(texts, 1);
            auto *card = new QCard(inner, QMargins(12, 12, 12, 12), QMargins(), {}, QColor(0xF1, 0xF5, 0xF9));
            card->setObjectName(QStringLiteral("memory-locked-folder"));
            rowsBox_->addWidget(card);
        }
    }
    // Hides the container when it has no rows, because its bottom margin would still take up
    // space.
    rowsBox_->parentWidget()->setVisible(rowsBox_->count() > 0);
}

// Keeps the cards when the list has not changed. Refreshes are frequent, and a card carries the
// busy state of a save or dismissal under way, which a new card would lose.
void MemoryScreen::rebuildSuggestions() {
    QList<MemorySuggestion> mine;
    for (const MemorySuggestion &s : MemoryStore::I().suggestions.value())
        if (s.vault == vault_) mine << s;
    // The count matters after a change of language: shownSuggestions_ has been cleared, and if the
    // new list is empty as well the two are equal although old cards are still in the layout.
    if (mine != shownSuggestions_ || suggestions_->count() != mine.size()) {
        while (QLayoutItem *item = suggestions_->takeAt(0)) {
            if (QWidget *w = item->widget()) retireWidget(w);
            delete item;
        }
        for (const MemorySuggestion &s : mine) suggestions_->addWidget(new detail::SuggestionCard(s));
        shownSuggestions_ = mine;
    }
    suggestionsBox_->setVisible(!mine.isEmpty());
}

// Builds the graph again only when its inputs changed, as refresh() comes here at every store
// signal in graph mode. The inputs are the key and the identity of the two note lists.
void MemoryScreen::updateGraph() {
    const QList<MemoryNote> &base = results_ ? *results_ : state().notes;
    // Company notes matter only to the personal graph, whose links may lead to them. In the
    // company vault an empty list takes their place, so it causes no rebuild.
    const QList<MemoryNote> company = vault_ == MemoryVault::personal ? MemoryStore::I().company.value().notes : QList<MemoryNote>();
    // Reads for example "company|work|5", or "personal||-" without tag and folder. The dash keeps
    // "no folder" apart from folder 0.
    const QString key = vaultWord(vault_) + u'|' + tag_ + u'|' + (folder_ ? QString::number(*folder_) : QStringLiteral("-"));
    // The lists are told apart by identity: the graph keeps those it was
    // built from, so that a new list never takes over the address of one.
    if (!graph_ || key != graphKey_ || !base.isSharedWith(graphBase_) || !company.isSharedWith(graphCompany_)) {
        // Stays empty in the company vault, so company notes are not linked to personal ones. In
        // the personal vault a title is looked up in the store at the time of the call.
        MemoryTitleResolver resolver;
        if (vault_ == MemoryVault::personal) {
            resolver = [](const QString &title) { return MemoryStore::I().company.value().byTitle(title); };
        }
        graph_ = MemoryGraph::build(graphNotes(), resolver, tag_);
        graphKey_ = key;
        graphBase_ = base;
        graphCompany_ = company;
        if (graphView_) {
            graphView_->setGraph(*graph_);
        }
    }
    const auto handler = [this](const MemoryGraphNode &node) { openGraphNode(node); };
    // The view is made when the graph is first shown and kept from then on; later graphs are
    // handed to it by setGraph() above.
    if (!graphView_) {
        graphView_ = new MemoryGraphView(*graph_, tag_, handler, graphFrame_);
        graphFrame_->layout()->addWidget(graphView_);
    }
    graphView_->setTopic(tag_);
    graphView_->setOnOpen(handler);
}

// A hub stands for a tag and sets the filter, and a node with a note opens it. What remains is a
// title that is linked to but has no note: it is offered as a new note with that title, or a toast
// says that it is missing. setTag() copies the title before it rebuilds the graph the node may
// belong to.
void MemoryScreen::openGraphNode(const MemoryGraphNode &node) {
    if (node.isHub) {
        setTag(node.title);
        return;
    }
    if (node.note) {
        framework::detach(open(*node.note), QStringLiteral("memory open note"));
        return;
    }
    if (canCreateHere()) {
        framework::detach(create(node.title), QStringLiteral("memory new note"));
        return;
    }
    toast(zelto::tr("Esta nota ainda não existe.", "このノートはまだありません。", "This note does not exist yet."));
}

// Repeats the layout with the width of the tapped row. Chips are tested first because they lie
// inside the card, where a tap would otherwise open the note. The margin around the card, 16 at
// the sides and 5 above and below, does nothing.
void MemoryScreen::tapCard(int row, QPointF pos, int width) {
    if (row < 0 || row >= model_->count()) return;
    const memory_screen::NoteRow &r = model_->at(row);
    const memory_screen::NoteCardLayout l = memory_screen::layoutNoteCard(r, width);
    for (qsizetype i = 0; i < l.chips.size(); ++i)
        if (l.chips[i].contains(pos)) {
            setTag(l.chipTags[i]);
            return;
        }
    if (!l.card.contains(pos)) return;
    // The note is passed by value, so it remains valid when the model gets new rows while the note
    // is open.
    framework::detach(open(r.note), QStringLiteral("memory open note"));
}

QCoro::Task<void> MemoryScreen::open(MemoryNote note) {
    QPointer<MemoryScreen> self(this);
    auto task = openMemoryNote(this, std::move(note));
    const std::optional<MemoryTagPick> pick = co_await task;
    // The screen may have been closed while the note was open, and then no member may be used.
    if (!self) co_return;
    self->afterNote(pick);
}

QCoro::Task<void> MemoryScreen::create(QString title) {
    qint64 folderId = 0;
    if (vault_ == MemoryVault::company) {
        const MemoryVaultState &s = state();
        // A chosen folder wins. Without one the note goes to the whole company, id 0, if the user
        // may create there, and otherwise to the first folder that can be both edited and read.
        // With folders 4 (read only) and 6 (editable and readable) that is 6.
        if (folder_) {
            folderId = *folder_;
        } else if (!s.canCreate) {
            for (const MemoryFolder &f : s.folders)
                if (f.canEdit && f.canRead) {
                    folderId = f.id;
                    break;
                }
        }
    }
    // The active filter goes along as a tag for the new note.
    const QStringList tags = tag_.isEmpty() ? QStringList() : QStringList{tag_};
    QPointer<MemoryScreen> self(this);
    auto task = openNewMemoryNote(this, vault_, folderId, std::move(title), tags);
    const std::optional<MemoryTagPick> pick = co_await task;
    if (!self) co_return;
    self->afterNote(pick);
}

// A note closed without a picked tag changes nothing here. A picked tag shows that tag's notes in
// the vault it was picked in, without the search that was active before.
void MemoryScreen::afterNote(const std::optional<MemoryTagPick> &pick) {
    if (!pick) return;
    const bool vaultChanged = pick->vault != vault_;
    vault_ = pick->vault;
    tag_ = pick->tag;
    // A search still under way answers for the cleared text: dropped.
    ++searchNumber_;
    results_.reset();
    resultsFrom_.clear();
    searchText_.clear();
    pendingQuery_.clear();
    debounce_.stop();
    {
        // Clearing the field would otherwise report a text change, and onQuery() would start the
        // timer that was just stopped.
        const QSignalBlocker block(search_->lineEdit());
        search_->lineEdit()->clear();
    }
    // Needs vault_ to be set already, since the tabs take their selection from it.
    if (vaultChanged) rebuildVaultSwitch();
    refresh();
}

// Hidden until the vault is loaded, because the rights in the company vault are not known before.
void MemoryScreen::placeNewButton() {
    const MemoryVaultState &s = state();
    const bool shown = s.loaded && canCreateHere();
    newButton_->setVisible(shown);
    if (!shown) return;
    newButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 22px;"
                                             " padding: 0 18px; font-size: 14px; font-weight: 600; }")
                                  .arg(vaultColor(vault_).name()));
    // The style comes before and the position after adjustSize(), as font and padding decide the
    // width. In a 400 by 700 screen a button 90 wide lands at (290, 636). The graph's bottom
    // margin of 76 counts on this height: 44 plus the distance of 20 leaves 12 free.
    newButton_->setFixedHeight(44);
    newButton_->adjustSize();
    newButton_->move(width() - newButton_->width() - 20, height() - newButton_->height() - 20);
    newButton_->raise();
}

// No layout moves the button, so it has to be placed again at every change of size.
void MemoryScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeNewButton();
}

} // namespace zelto
