/*
 * Shows the quotes as a screen with an app bar, search field, status chips, list and floating
 * button. ZizizaQuotesState holds the data: search, chips and reload call into it, and its changed
 * signal runs refresh, which redraws the screen from that state. The body is a stack of spinner,
 * list and a temporary error or empty block. The width of the screen picks the table or the
 * compact rows.
 */
#include "zelto/screens/ziziza/quotes_screen.h"

#include "zelto/api/ziziza_api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/screens/ziziza/cases_state.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/ziziza/case_screen.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/screens/ziziza/gy_search.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kQuotesRefreshGlyph = 0xe145;
constexpr char32_t kQuotesLayersGlyph = 0xe529;
constexpr char32_t kQuotesPlusGlyph = 0xe13d;

// Returns a reference to avoid copying, to a shared null when the map is no object or lacks the
// key. Otherwise it points into `map`, so it must not outlive it.
const Json &quotesField(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

} // namespace

ZizizaQuotesScreen::ZizizaQuotesScreen(const QString &label, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ziziza-quotes"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ziziza-quotes{background:#F8FAFC;}"));
    state_ = new ZizizaQuotesState(this);
    search_ = new GySearch(QStringLiteral("quotes"), [this](const QString &text, bool now) { state_->setSearch(text, now); }, this);
    auto *reload = new IconBtn(kQuotesRefreshGlyph, [this] { framework::detach(state_->load()); }, zelto::tr("Atualizar", "更新", "Refresh"));
    reload->setObjectName(QStringLiteral("quotes-refresh"));
    // A blank label, even one of spaces only, falls back to the translated title.
    appBar_ = new QAppBar(label.trimmed().isEmpty() ? s(QStringLiteral("nav_ziziza_quotes")) : label, {search_->button(), reload});

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("quotes-header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#quotes-header{background:white;}"));
    auto *headCol = new QVBoxLayout(header);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(0);
    headCol->addWidget(search_->box());
    auto *chipBox = new QWidget;
    chips_ = new QVBoxLayout(chipBox);
    chips_->setContentsMargins(0, 0, 0, 0);
    headCol->addWidget(chipBox);

    body_ = new QStackedWidget;
    auto *spinBox = new QWidget;
    auto *spinLine = new QVBoxLayout(spinBox);
    auto *spinner = new Spinner(28);
    spinner->setObjectName(QStringLiteral("quotes-spinner"));
    spinLine->addWidget(spinner, 0, Qt::AlignCenter);
    // Must be the first page added, as refresh selects the spinner by index 0.
    body_->addWidget(spinBox);
    model_ = new ZizizaQuotesModel(this);
    delegate_ = new ZizizaQuoteRowDelegate(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("quotes-rows"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setStyleSheet(QStringLiteral("QListView{background:#F8FAFC;}"));
    body_->addWidget(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
        // In the wide form model row 0 is the head, which has no quote behind it, so clicks there
        // are ignored.
        if (!index.data(ZizizaQuotesModel::HeadRole).toBool()) open(model_->row(index.row()));
    });

    // A child of the screen but in no layout, so it floats over the list and has to be placed by
    // hand in resizeEvent and refresh. Its 48 px height and 16 px margin fit in the 88 px the
    // delegate leaves under the last row.
    newQuote_ = new QPushButton(lucideIcon(kQuotesPlusGlyph, Qt::white, 18), QString(), this);
    newQuote_->setObjectName(QStringLiteral("quotes-new"));
    newQuote_->setCursor(Qt::PointingHandCursor);
    newQuote_->setStyleSheet(QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:24px;"
                                            "padding:0 20px;font-weight:600;min-height:48px;}"));
    connect(newQuote_, &QPushButton::clicked, this, [this] {
        // The address is read at the click, so a reload since the button was shown is taken into
        // account.
        if (state_->data()) framework::detach(Nav::openExternal(asStr(quotesField(*state_->data(), "new_url"))));
    });
    newQuote_->hide();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar_);
    col->addWidget(header);
    col->addWidget(body_, 1);
    connect(state_, &ZizizaQuotesState::changed, this, &ZizizaQuotesScreen::refresh);
    // Needs the widgets, model and delegate made above, so it comes after them. The signal is
    // connected before the load starts, so changes the load reports reach refresh.
    refresh();
    framework::detach(state_->load());
}

void ZizizaQuotesScreen::open(const Json &row) {
    const qint64 id = asInt(quotesField(row, "id"));
    // Without loaded data the case screen gets an empty object as its labels.
    Json labels = state_->data() ? asMap(quotesField(*state_->data(), "labels")) : Json::object();
    framework::detach(Nav::push(this, new ZizizaCaseScreen(id, std::nullopt, row, std::move(labels)),
                                QStringLiteral("ziziza_quote/%1").arg(id)));
}

void ZizizaQuotesScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kTableFrom;
    // Only crossing the threshold rebuilds the rows; other resizes just move the button. Setting
    // the delegate alone is not enough: the head row and the new heights arrive with the model
    // reset in refresh.
    if (wide != delegate_->wide()) {
        delegate_->setWide(wide);
        refresh();
    }
    // The button hangs on the bottom right corner, so it is moved at each resize, and raised to
    // stay above the list.
    newQuote_->adjustSize();
    newQuote_->move(width() - newQuote_->width() - 16, height() - newQuote_->height() - 16);
    newQuote_->raise();
}

// Rebuilds chips, button and body from the current state, so it can run at any time and in any
// number. It returns early while loading and when there is no list to show, leaving the model's
// old rows in place behind the other page.
void ZizizaQuotesScreen::refresh() {
    const auto &data = state_->data();
    const QList<Json> all = state_->allRows();
    const QList<Json> shown = state_->shownRows();
    appBar_->setSubtitle(data ? gyCountText(shown.size(), all.size()) : QString());
    search_->field()->setPlaceholderText(state_->label("search", zelto::tr("Buscar", "検索", "Search")));
    delegate_->setDraftLabel(state_->label("draft", QStringLiteral("下書き")));

    // takeAt hands the layout item to the caller, so it is deleted here; the item does not own its
    // widget, which goes through retireWidget.
    while (QLayoutItem *item = chips_->takeAt(0)) {
        if (item->widget()) retireWidget(item->widget());
        delete item;
    }
    if (data) {
        QList<QWidget *> chips;
        // This chip counts the loaded rows and is active while no status is chosen. The status
        // chips below take their counts from the data instead.
        chips << new GyChip({state_->label("all", zelto::tr("Todos", "すべて", "All")), qint64(all.size()), std::nullopt, kQuotesLayersGlyph,
                             state_->statusKey().isEmpty(), [this] { state_->clearStatus(); }});
        for (const Json &st : gyList(quotesField(*data, "statuses"))) {
            const QString key = asStr(quotesField(st, "key"));
            // The key is captured by value, as the loop's variables are gone by the time the chip
            // is clicked.
            chips << new GyChip({asStr(quotesField(st, "label")), asInt(quotesField(st, "count")),
                                 gyColor(quotesField(st, "color"), QColor(0x64, 0x74, 0x8B)), gyFaIcon(asStr(quotesField(st, "icon"))),
                                 key == state_->statusKey(), [this, key] { state_->toggleStatus(key); }});
        }
        auto *row = new GyChipRow(chips);
        row->setObjectName(QStringLiteral("quotes-chips"));
        chips_->addWidget(row);
    }
    const bool canCreate = data && asBool(quotesField(*data, "can_edit")) && !asStr(quotesField(*data, "new_url")).isEmpty();
    // The text comes before adjustSize because it sets the button's width, and the move needs that
    // width to keep 16 px to the edge.
    newQuote_->setText(state_->label("new", zelto::tr("Novo orçamento", "新規見積", "New quote")));
    newQuote_->setVisible(canCreate);
    newQuote_->adjustSize();
    newQuote_->move(width() - newQuote_->width() - 16, height() - newQuote_->height() - 16);
    newQuote_->raise();

    // Drops the block of the previous run, so at most one is in the stack. removeWidget only takes
    // it out of the stack, hence the separate retireWidget. Blocks are added last, which keeps the
    // spinner at index 0.
    if (status_) {
        body_->removeWidget(status_);
        retireWidget(status_);
        status_ = nullptr;
    }
    if (state_->loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    // An error is shown even when rows are at hand. The empty block covers both no quotes at all
    // and a search or status that matches none.
    if (state_->error() || shown.isEmpty()) {
        QWidget *block = nullptr;
        if (state_->error()) {
            block = new StatusBlock(StatusBlock::kErrorIcon, s(QStringLiteral("module_error_title")), apiErrorText(state_->error()),
                                    s(QStringLiteral("common_retry")), [this] { framework::detach(state_->load()); });
            block->setObjectName(QStringLiteral("quotes-error"));
        } else {
            block = new QWidget;
            auto *wrapCol = new QVBoxLayout(block);
            wrapCol->setContentsMargins(0, 60, 0, 0);
            auto *empty = new StatusBlock(StatusBlock::kEmptyIcon, state_->label("empty", s(QStringLiteral("module_empty"))));
            empty->setObjectName(QStringLiteral("quotes-empty"));
            wrapCol->addWidget(empty, 1);
        }
        status_ = block;
        body_->addWidget(block);
        body_->setCurrentWidget(block);
        return;
    }
    // Ten texts in the column order of ZizizaQuoteColumns::at. Labels not supplied by the state
    // stay empty and leave that head blank.
    const QStringList heads{zelto::tr("Status", "ステータス", "Status"), zelto::tr("Nº do caso", "案件番号", "Case no."),
                            zelto::tr("Nome do caso", "案件名", "Case name"), state_->label("client", QString()),
                            state_->label("end_user", QString()), state_->label("due", QString()), state_->label("amount", QString()),
                            state_->label("margin", QString()), state_->label("subtotal", QString()), state_->label("created", QString())};
    // The head row is added only in the wide form, matching the delegate's layout; compact rows
    // ignore `heads`.
    model_->setRows(shown, delegate_->wide(), heads);
    body_->setCurrentWidget(list_);
}

} // namespace zelto
