/*
 * Shows the list page of one module kind: app bar, search field, scope chips, rows with a paging
 * footer, and a floating button for new quotes. The controller holds the data and the widgets hold
 * none of their own truth: user actions call the controller, its notifications run refresh(), and
 * refresh() redraws from its current state. refresh() shows either one status block or the rows,
 * updating tiles before the footer because the footer's position depends on the tile count.
 * Opening a record or creating a quote pushes another screen and awaits its result, which decides
 * whether the list reloads.
 */
#include "zelto/screens/modules/module_screens.h"

#include "zelto/core/nav.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/modules/module_detail_screen.h"
#include "zelto/screens/modules/module_widgets.h"
#include "zelto/screens/modules/quote_create_screen.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

using namespace module_ui;

constexpr char32_t kListSearchGlyph = 0xe151;     // search
constexpr char32_t kListRefreshGlyph = 0xe145;    // refresh-cw
constexpr char32_t kListClearGlyph = 0xe1b2;      // x
constexpr char32_t kListPlusGlyph = 0xe13d;       // plus
constexpr char32_t kListPaperclipGlyph = 0xe12d;  // paperclip
// Caps each tag chip so that two of them take at most 220 px and the meta text keeps the rest of
// the line.
constexpr int kTagMaxWidth = 110;
// Bottom margin of the rows, so that the footer can scroll clear of the floating button: its 48 px
// minimum height plus the 16 px gap below makes 64, leaving 24 px spare.
constexpr int kFloatingRoom = 88;
const QColor kBarFallback{0x0D, 0x6E, 0xFD};

// One row of the list: the status bar on the left, title and status, tags and meta.
class ModuleRowTile : public TapRow {
public:
    ModuleRowTile(const ModuleRow &row, std::function<void()> onTap) : TapRow(std::move(onTap)) {
        setObjectName(QStringLiteral("module-row"));
        setProperty("rowId", row.id);
        setCursor(Qt::PointingHandCursor);
        // A QWidget subclass may not paint its style sheet background and borders without this
        // attribute. The sheet selects by object name, so the borders don't spread to the labels
        // inside.
        setAttribute(Qt::WA_StyledBackground);
        const QColor bar = Q::tone(row.statusTone.fg, kBarFallback);
        setStyleSheet(QStringLiteral("#module-row{background:white;border-left:3px solid %1;border-bottom:1px solid #E2E8F0;}")
                          .arg(bar.name()));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(14, 10, 14, 10);
        col->setSpacing(4);
        auto *first = new QHBoxLayout;
        auto *title = new ElidedLabel(row.title);
        title->setObjectName(QStringLiteral("module-row-title"));
        title->setStyleSheet(QStringLiteral("color:#1E293B;font-size:14px;font-weight:600;background:transparent;"));
        first->addWidget(title, 1);
        if (!row.statusLabel.isEmpty()) first->addWidget(new StatusPill(row.statusLabel, row.statusTone));
        col->addLayout(first);
        // Blank parts are dropped before joining, so no separator is left dangling: highlight
        // "120", an empty subtitle and person "Anna" give "120 · Anna".
        QStringList parts;
        for (const QString &p : {row.highlight, row.subtitle, row.person, row.typeLabel, row.date})
            if (!p.trimmed().isEmpty()) parts << p.trimmed();
        const QString meta = parts.join(QStringLiteral(" · "));
        // The second line is left out when it would be blank. With tags or files but no meta text
        // the empty label is still added, since its stretch pushes the paperclip and count to the
        // right edge.
        if (!meta.isEmpty() || !row.tags.isEmpty() || row.fileCount > 0) {
            auto *second = new QHBoxLayout;
            second->setSpacing(6);
            // Shows the first two tags at most; a row with five gives no sign of the other three.
            for (qsizetype i = 0; i < row.tags.size() && i < 2; ++i) {
                auto *chip = new TagChip(row.tags[i]);
                chip->setMaximumWidth(kTagMaxWidth);
                second->addWidget(chip);
            }
            auto *metaLabel = new ElidedLabel(meta);
            metaLabel->setObjectName(QStringLiteral("module-row-meta"));
            metaLabel->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;background:transparent;"));
            second->addWidget(metaLabel, 1);
            if (row.fileCount > 0) {
                second->addWidget(module_ui::glyph(kListPaperclipGlyph, 13, palette::kSlateLight));
                auto *count = label(QString::number(row.fileCount), 12, palette::kSlateLight);
                count->setObjectName(QStringLiteral("module-row-files"));
                second->addWidget(count);
            }
            col->addLayout(second);
        }
    }
};

} // namespace

// The order matters: the constructor opens the first entry, and the chips follow the list. For
// reports "all" is appended last, so the first key is "mine" whether or not the user can manage
// all.
QList<ModuleListScreen::Scope> ModuleListScreen::scopesFor(ModuleKind kind, bool canManageAll) {
    switch (kind) {
    case ModuleKind::reports: {
        QList<Scope> out{{QStringLiteral("mine"), QStringLiteral("module_scope_mine")},
                         {QStringLiteral("awaiting"), QStringLiteral("module_scope_awaiting_me")}};
        if (canManageAll) out << Scope{QStringLiteral("all"), QStringLiteral("module_scope_all")};
        return out;
    }
    case ModuleKind::tickets:
        return {{QStringLiteral("open"), QStringLiteral("module_scope_open")},
                {QStringLiteral("mine"), QStringLiteral("module_scope_mine")},
                {QStringLiteral("all"), QStringLiteral("module_scope_all")}};
    case ModuleKind::quotes:
        return {{QStringLiteral("all"), QStringLiteral("module_scope_all")},
                {QStringLiteral("not_ordered"), QStringLiteral("module_scope_not_ordered")},
                {QStringLiteral("awaiting_reply"), QStringLiteral("module_scope_awaiting_reply")},
                {QStringLiteral("ordered"), QStringLiteral("module_scope_ordered")}};
    }
    // Reached only by a value without a case above. The constructor calls first() on the result,
    // which needs a non-empty list, so a new kind must get its own case.
    return {};
}

ModuleListScreen::ModuleListScreen(QString moduleKey, const QString &label, QWidget *parent)
    : QWidget(parent), moduleKey_(std::move(moduleKey)), label_(label) {
    setObjectName(QStringLiteral("module-list"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#module-list{background:#F8FAFC;}"));
    const std::optional<ModuleKind> kind = ModuleKinds::fromKey(moduleKey_);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // An unknown key ends construction here, with no controller, search field, rows or floating
    // button. That is why refresh(), the coroutines and the destructor test controller_, and
    // placeNewQuote() tests newQuote_, before using them.
    if (!kind) {
        appBar_ = new QAppBar(label.isEmpty() ? s(QStringLiteral("module_detail_title")) : label);
        appBar_->setObjectName(QStringLiteral("app-bar"));
        col->addWidget(appBar_);
        auto *block = new StatusBlock(StatusBlock::kNotFoundIcon, s(QStringLiteral("module_not_found")));
        block->setObjectName(QStringLiteral("module-not-found"));
        col->addWidget(block, 1);
        return;
    }

    controller_ = new ModuleListController(*kind, this);
    searchButton_ = new IconBtn(kListSearchGlyph, [this] { toggleSearch(); }, s(QStringLiteral("module_search")));
    searchButton_->setObjectName(QStringLiteral("module-search-btn"));
    auto *reload = new IconBtn(kListRefreshGlyph, [this] { framework::detach(controller_->retry()); }, s(QStringLiteral("common_refresh")));
    reload->setObjectName(QStringLiteral("module-refresh"));
    appBar_ = new QAppBar(label.trimmed().isEmpty() ? ModuleKinds::defaultTitle(*kind) : label, {searchButton_, reload});
    appBar_->setObjectName(QStringLiteral("app-bar"));
    col->addWidget(appBar_);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("module-header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#module-header{background:white;}"));
    auto *headCol = new QVBoxLayout(header);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(0);
    searchRow_ = new QWidget;
    auto *searchLine = new QHBoxLayout(searchRow_);
    searchLine->setContentsMargins(12, 8, 12, 4);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("module-search"));
    search_->setPlaceholderText(s(QStringLiteral("module_search")));
    search_->addAction(lucideIcon(kListSearchGlyph, palette::kSlateLight, 16), QLineEdit::LeadingPosition);
    search_->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #CBD5E1;border-radius:8px;padding:6px;background:white;}"));
    searchLine->addWidget(search_, 1);
    // QLineEdit::clear() does not emit textEdited, so the handler below won't run: the pending
    // search is stopped, the empty search issued and the screen refreshed by hand.
    auto *clear = new IconBtn(kListClearGlyph, [this] {
        debounce_.stop();
        search_->clear();
        controller_->search(QString());
        refresh();
    }, QString(), 28, 14);
    clear->setObjectName(QStringLiteral("module-search-clear"));
    clear_ = clear;
    searchLine->addWidget(clear_);
    searchRow_->hide();
    headCol->addWidget(searchRow_);
    // textEdited fires for user edits alone, not for text set by code. The refresh shows or hides
    // the clear button at once, while the search itself waits for the debounce.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &text) {
        onQueryChanged(text);
        refresh();
    });
    // Enter searches without waiting; the pending debounce is stopped because this search replaces
    // it.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        debounce_.stop();
        controller_->search(search_->text());
    });
    auto *scopeHost = new QWidget;
    scopesBox_ = new QVBoxLayout(scopeHost);
    scopesBox_->setContentsMargins(8, 6, 8, 6);
    headCol->addWidget(scopeHost);
    headCol->addWidget(divider());
    col->addWidget(header);

    // Holds the rows area for the screen's whole life and, at times, a status block beside it;
    // refresh() keeps just one of the two visible.
    bodyBox_ = new QVBoxLayout;
    bodyBox_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(bodyBox_, 1);
    rowsArea_ = new QScrollArea;
    rowsArea_->setObjectName(QStringLiteral("module-rows"));
    rowsArea_->setFrameShape(QFrame::NoFrame);
    rowsArea_->setWidgetResizable(true);
    rowsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsHost = new QWidget;
    rowsHost->setObjectName(QStringLiteral("module-rows-host"));
    rowsHost->setStyleSheet(QStringLiteral("#module-rows-host{background:#F8FAFC;}"));
    rowsBox_ = new QVBoxLayout(rowsHost);
    rowsBox_->setContentsMargins(0, 0, 0, kFloatingRoom);
    rowsBox_->setSpacing(0);
    // The trailing stretch keeps a short list at the top. Tiles and footer are inserted by index
    // ahead of it, so it must remain the last item.
    rowsBox_->addStretch(1);
    rowsArea_->setWidget(rowsHost);
    bodyBox_->addWidget(rowsArea_, 1);

    newQuote_ = button(s(QStringLiteral("quote_new")), ButtonStyle::filled, [this] { framework::detach(newQuote()); }, kListPlusGlyph);
    newQuote_->setObjectName(QStringLiteral("quote-new"));
    // Parented to the screen but put in no layout, so it floats over the rows; placeNewQuote() has
    // to position it.
    newQuote_->setParent(this);
    newQuote_->setStyleSheet(QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:24px;"
                                            "padding:0 20px;font-weight:600;min-height:48px;}"));
    newQuote_->hide();

    // Skips the search when the trimmed text already matches the query in force. With query "abc",
    // typing "d" and deleting it before the delay ends, or adding a space, triggers nothing.
    debounce_.setCallback([this] {
        if (controller_ && search_->text().trimmed() != controller_->query()) controller_->search(search_->text());
    });
    // Listening starts before open() so that changes made while opening reach refresh(). The
    // direct refresh() afterwards draws the first state even if no notification has come. Passing
    // false is enough here, as the first scope doesn't depend on the right to manage all.
    controller_->listen(this, [this] { refresh(); });
    controller_->open(scopesFor(*kind, false).first().key);
    refresh();
}

// The debounce callback uses the controller and the search field, so it is stopped first. Child
// widgets are destroyed after this body, so both still exist here.
ModuleListScreen::~ModuleListScreen() {
    debounce_.stop();
    if (controller_) controller_->dispose();
}

// Opening and closing an untouched field with no query in force issues no search. Clearing the
// field here emits no textEdited, so the stopped debounce isn't started again. Focus is set last,
// once refresh() has made the row visible.
void ModuleListScreen::toggleSearch() {
    searchOpen_ = !searchOpen_;
    if (!searchOpen_) {
        // A search still pending would bring the old text back. The list goes
        // back to no search when the field held text or an earlier search is
        // still in force (its text deleted before the pending one ran).
        debounce_.stop();
        const bool typed = !search_->text().isEmpty();
        if (typed) search_->clear();
        if (typed || !controller_->query().isEmpty()) controller_->search(QString());
    }
    refresh();
    if (searchOpen_) search_->setFocus();
}

// The text argument is ignored because the callback reads the field when it fires, and so picks up
// the latest text.
void ModuleListScreen::onQueryChanged(const QString &) { debounce_.start(kSearchDelay); }

// Can be called at any time and repeatedly: it derives what is shown from the controller, the
// search field and searchOpen_, and does nothing on the screen for an unknown key.
void ModuleListScreen::refresh() {
    if (!controller_) return;
    const ModuleListController &c = *controller_;
    appBar_->setSubtitle(c.loaded() && c.total() > 0 ? s(QStringLiteral("module_total_count"), {qint64(c.items().size()), c.total()})
                                                     : QString());
    searchButton_->setActive(searchOpen_ || !c.query().isEmpty());
    searchRow_->setVisible(searchOpen_);
    clear_->setVisible(!search_->text().isEmpty());
    rebuildScopes();

    // The status block is built anew on each refresh. The pointer is reset because the rows may
    // come next, and a later refresh must not retire the same widget twice.
    if (status_) {
        bodyBox_->removeWidget(status_);
        retireWidget(status_);
        status_ = nullptr;
    }
    QWidget *block = statusBody();
    // The rows area is hidden, not emptied: tiles_ and tiledRows_ keep the last list drawn, and
    // syncRows() compares against it when rows return.
    rowsArea_->setVisible(!block);
    if (block) {
        status_ = block;
        bodyBox_->addWidget(block, 1);
    } else {
        syncRows();
        rebuildFooter();
    }
    newQuote_->setVisible(c.kind() == ModuleKind::quotes && c.canCreate());
    placeNewQuote();
}

// Rebuilds the chips only when the scope list differs from the one shown, for example when a
// reports user turns out to manage all and two chips become three. Otherwise just the selection
// moves, which keeps the existing widget.
void ModuleListScreen::rebuildScopes() {
    const QList<Scope> scopes = scopesFor(controller_->kind(), controller_->canManageAll());
    if (scopes_ && scopes == shownScopes_) {
        scopes_->setSelected(controller_->scope());
        return;
    }
    if (scopes_) {
        scopesBox_->removeWidget(scopes_);
        retireWidget(scopes_);
    }
    shownScopes_ = scopes;
    QList<FilterChips::Option> options;
    for (const Scope &scope : scopes) options << FilterChips::Option{scope.key, s(scope.labelKey)};
    scopes_ = new FilterChips(options, controller_->scope(), [this](const QString &key) { controller_->changeScope(key); });
    scopes_->setObjectName(QStringLiteral("module-scopes"));
    scopesBox_->addWidget(scopes_);
}

// Returns the block to show in place of the rows, or null to show the rows; the caller adds it to
// the layout, which gives it a parent. The order of checks is the priority. Being forbidden wins
// even over loaded rows, while an error or loading takes the page only when there are no items: if
// a next page fails after 20 rows, they stay and the footer carries the error.
QWidget *ModuleListScreen::statusBody() {
    const ModuleListController &c = *controller_;
    const auto retry = [this] { framework::detach(controller_->retry()); };
    if (c.forbidden()) {
        auto *block = new StatusBlock(StatusBlock::kForbiddenIcon, s(QStringLiteral("module_forbidden_title")), forbiddenBody(c.error()));
        block->setObjectName(QStringLiteral("module-forbidden"));
        return block;
    }
    if (c.error() && c.items().isEmpty()) {
        auto *block = new StatusBlock(StatusBlock::kErrorIcon, s(QStringLiteral("module_error_title")), *c.error(),
                                      s(QStringLiteral("common_retry")), retry);
        block->setObjectName(QStringLiteral("module-error"));
        return block;
    }
    if (c.loading() && c.items().isEmpty()) {
        auto *box = new QWidget;
        auto *line = new QVBoxLayout(box);
        auto *spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("module-spinner"));
        line->addWidget(spinner, 0, Qt::AlignCenter);
        return box;
    }
    if (c.items().isEmpty()) {
        auto *box = new QWidget;
        auto *line = new QVBoxLayout(box);
        line->setContentsMargins(0, 60, 0, 0);
        // The icon tells an empty list from a search without matches; the text is the same for
        // both.
        auto *block = new StatusBlock(c.query().isEmpty() ? StatusBlock::kEmptyIcon : StatusBlock::kNotFoundIcon,
                                      s(QStringLiteral("module_empty")), QString(), s(QStringLiteral("common_refresh")), retry);
        block->setObjectName(QStringLiteral("module-empty"));
        line->addWidget(block, 1);
        return box;
    }
    return nullptr;
}

// Keeps tiles_[i] showing tiledRows_[i]. With A, B drawn, a list of A, B, C builds one tile; a
// list of A, C, or a changed B, rebuilds them all. The size test must come first, because
// std::equal reads as many entries from the new list as were drawn before.
void ModuleListScreen::syncRows() {
    const QList<ModuleRow> &rows = controller_->items();
    // A next page only adds tiles; any other change builds them again.
    const bool extends = rows.size() >= tiledRows_.size() &&
                         std::equal(tiledRows_.begin(), tiledRows_.end(), rows.begin());
    if (!extends) {
        for (QWidget *tile : tiles_) {
            rowsBox_->removeWidget(tile);
            retireWidget(tile);
        }
        tiles_.clear();
        tiledRows_.clear();
    }
    for (qsizetype i = tiledRows_.size(); i < rows.size(); ++i) {
        // The id is copied for the tap handler, since the list this row is read from can change
        // before the tap.
        const qint64 id = rows[i].id;
        auto *tile = new ModuleRowTile(rows[i], [this, id] { framework::detach(openDetail(id)); });
        // Tiles fill the layout from index 0, so their count is the index just after the last one
        // and ahead of the old footer and the stretch.
        rowsBox_->insertWidget(int(tiles_.size()), tile);
        tiles_ << tile;
    }
    tiledRows_ = rows;
}

// Must run after syncRows(), because the footer goes in at index tiles_.size(): with 20 tiles,
// index 20, between the last tile and the stretch.
void ModuleListScreen::rebuildFooter() {
    const ModuleListController &c = *controller_;
    if (footer_) {
        rowsBox_->removeWidget(footer_);
        retireWidget(footer_);
    }
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("module-footer"));
    auto *col = new QVBoxLayout(footer);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    if (c.error()) {
        auto *error = new InlineError(*c.error());
        error->setObjectName(QStringLiteral("module-footer-error"));
        col->addWidget(error);
    }
    auto *count = label(s(QStringLiteral("module_total_count"), {qint64(c.items().size()), c.total()}), 12, palette::kSlateLight);
    count->setObjectName(QStringLiteral("module-count"));
    count->setAlignment(Qt::AlignCenter);
    col->addWidget(count);
    if (c.hasMore()) {
        // The spinner takes the button's place while a page loads, so the footer offers no second
        // request meanwhile.
        if (c.loadingMore()) {
            auto *spin = new Spinner(20);
            spin->setObjectName(QStringLiteral("module-more-spinner"));
            col->addWidget(spin, 0, Qt::AlignCenter);
        } else {
            auto *more = button(s(QStringLiteral("module_load_more")), ButtonStyle::outlined, [this] { controller_->loadMore(); });
            more->setObjectName(QStringLiteral("module-load-more"));
            col->addWidget(more, 0, Qt::AlignCenter);
        }
    }
    footer_ = footer;
    rowsBox_->insertWidget(int(tiles_.size()), footer);
}

// The detail screen pops with true when something was written. False, or no value at all, converts
// to false and leaves the list as it is.
QCoro::Task<void> ModuleListScreen::openDetail(qint64 id) {
    if (!controller_) co_return;
    QPointer<ModuleListScreen> self(this);
    auto push = Nav::push(this, new ModuleDetailScreen(ModuleKinds::key(controller_->kind()), id),
                          QStringLiteral("module_detail/%1").arg(id));
    const QVariant result = co_await std::move(push);
    // The screen may be destroyed while the other one is open, so self is tested before any member
    // is read.
    if (!self || !controller_ || !result.toBool()) co_return;
    auto reload = controller_->retry();
    co_await std::move(reload);
}

// Unlike openDetail(), any valid, non-null result triggers the reload, whatever its value.
QCoro::Task<void> ModuleListScreen::newQuote() {
    if (!controller_) co_return;
    QPointer<ModuleListScreen> self(this);
    auto push = Nav::push(this, new QuoteCreateScreen, QStringLiteral("quote_create"));
    const QVariant result = co_await std::move(push);
    if (!self || !controller_ || !result.isValid() || result.isNull()) co_return;
    auto reload = controller_->retry();
    co_await std::move(reload);
}

void ModuleListScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeNewQuote();
}

// Pins the button 16 px from the right and bottom edges. adjustSize() comes first because the
// position uses the button's size: on a 400 by 700 screen a 140 by 48 button lands at 244, 636.
// Raising it keeps it above widgets added since.
void ModuleListScreen::placeNewQuote() {
    if (!newQuote_) return;
    newQuote_->adjustSize();
    newQuote_->move(width() - newQuote_->width() - 16, height() - newQuote_->height() - 16);
    newQuote_->raise();
}

} // namespace zelto
