/*
 * Draws the search page and turns taps and typing into calls on its controller. The constructor
 * only queues build, which makes the bar with the field and a stack of two pages: the panel of
 * chips, contacts and recent searches, and the results. Each changed signal from the controller
 * queues a render, which rebuilds the page that suggest() selects from the controller's current
 * state. Searches started from the field, a panel row, the sent chip or the error's retry pass
 * through _run, and a tapped result goes through _open to the reader.
 */
#include "ormail_kit/src/screens/search_screen.h"

#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/screens/thread_list.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/flow_layout.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace ormail_kit {

namespace {

// A row of the panel that runs `onTap` when clicked.
class SearchTapRow : public QWidget {
public:
    explicit SearchTapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // A QWidget subclass paints no style sheet background unless this attribute is set.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    // Acts on release, and only inside the row, so a press can be called off by dragging away
    // before letting go.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The panel's section captions, in capitals.
QLabel *searchSection(const QString &text, const QColor &colour) {
    auto *label = new QLabel(text.toUpper());
    label->setContentsMargins(16, 18, 16, 6);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600; letter-spacing: 0.4px;").arg(cssColor(colour)));
    return label;
}

QLabel *searchLine(const QString &text, const QString &style) {
    auto *label = new QLabel(text);
    // Names, addresses and past searches may contain markup characters; plain text shows them as
    // they are.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    // Ignoring the width hint lets a long text be cut at the row's edge. Otherwise it would widen
    // the panel, which has no horizontal scroll bar to reach the rest.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

SearchScreen::SearchScreen(QString folder, QWidget *parent) : QWidget(parent), c_(new SearchController(std::move(folder), this)) {
    setObjectName(QStringLiteral("ormail-search"));
    setAutoFillBackground(true);
    // Built on the turn after construction, once the page sits under the kit's view.
    QPointer<SearchScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->build();
        },
        Qt::QueuedConnection);
}

void SearchScreen::build() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget;
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 8, 0);
    row->setSpacing(4);
    QPointer<SearchScreen> self(this);
    auto *back = new QIconButton(
        QStringLiteral("back"),
        [self] {
            if (!self) return;
            if (auto *nav = framework::Navigator::of(self); nav && nav->canPop()) {
                // pop is meant for the page on top; if another page is current, this one is
                // removed by itself and the other stays.
                if (nav->currentPage() == self) nav->pop();
                else nav->remove(self);
            }
        },
        l.t("hdr_search_close"));
    back->setObjectName(QStringLiteral("ormail-search-back"));
    row->addWidget(back);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("ormail-search-field"));
    field_->setFrame(false);
    field_->setPlaceholderText(l.t("search_ph"));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; font-size: 16px; }").arg(cssColor(t.ink)));
    // QLineEdit has no signal for gaining focus, so eventFilter watches for it.
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    clear_ = new QIconButton(QStringLiteral("x"), [self] {
        if (self) self->_clear();
    }, l.t("search_clear"));
    clear_->setObjectName(QStringLiteral("ormail-search-clear"));
    clear_->hide();
    row->addWidget(clear_);
    // Stands in for the clear button as right-hand spacing: exactly one of the two is shown,
    // depending on whether the field is empty.
    clearGap_ = new QWidget;
    clearGap_->setFixedWidth(12);
    row->addWidget(clearGap_);
    outer->addWidget(bar);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(t.line)));
    outer->addWidget(line);

    body_ = new QStackedWidget;
    panel_ = new QScrollArea;
    panel_->setObjectName(QStringLiteral("ormail-search-panel"));
    panel_->setFrameShape(QFrame::NoFrame);
    panel_->setWidgetResizable(true);
    panel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tap in the panel leaves the focus where it is: moving it would bring the panel back over fresh results.
    panel_->setFocusPolicy(Qt::NoFocus);
    body_->addWidget(panel_);
    results_ = new QWidget;
    results_->setObjectName(QStringLiteral("ormail-search-results"));
    resultsColumn_ = new QVBoxLayout(results_);
    resultsColumn_->setContentsMargins(0, 0, 0, 0);
    resultsColumn_->setSpacing(0);
    list_ = new ThreadListView;
    list_->setObjectName(QStringLiteral("ormail-search-list"));
    ThreadListView::Handlers handlers;
    handlers.tap = [self](const MailThread &thread) {
        if (!self) return;
        // The filtered list is taken anew at the tap, so the index and the rows handed to _open
        // belong together. A mail that has dropped out since the list was drawn matches no uid,
        // and the tap does nothing.
        const std::vector<MailRow> shown = self->c_->visible();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].uid == thread.head().uid) return self->_open(shown, int(i));
    };
    list_->setHandlers(std::move(handlers));
    resultsColumn_->addWidget(list_, 1);
    body_->addWidget(results_);
    outer->addWidget(body_, 1);

    // textEdited fires for the user's edits but not for setText or clear. With textChanged,
    // filling the field in _run would count as typing, bring the panel back and start a contact
    // lookup.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) { c_->onChanged(text); });
    // Here changes made by code must count too, so the button also follows texts set by _run and
    // _clear.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        clear_->setVisible(!text.isEmpty());
        clearGap_->setVisible(text.isEmpty());
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { _run(); });
    // Rebuilt on the next turn: a tap may come from a view that the rebuild replaces.
    connect(c_, &SearchController::changed, this, [self] {
        // One action can emit several times, as run does for the recent list and again for the
        // loading state. Each emission queues its own render, but a render reads the state as it
        // is by then, so the last one always shows the latest.
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self) self->render();
            },
            Qt::QueuedConnection);
    });
    // Set once the widgets exist, and before render, which returns early without it. _run and
    // _clear check it too, because their widgets are missing until the queued build has run.
    built_ = true;
    c_->loadRecents();
    render();
    field_->setFocus();
}

bool SearchScreen::eventFilter(QObject *watched, QEvent *event) {
    // The focus is only observed: the event still goes on to the field. Leaving for another window
    // is a FocusOut as well, so with a query set it switches from the panel to the results.
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        c_->onFocus(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void SearchScreen::_run(std::optional<QString> text) {
    if (!built_) return;
    const QString q = (text ? *text : field_->text()).trimmed();
    if (q.isEmpty()) return;
    if (text) field_->setText(*text);
    // The focus has to leave the field so that a later click in it gives a FocusIn, which is what
    // brings the panel back over the results.
    field_->clearFocus();
    framework::detach(c_->run(q), QStringLiteral("mail search"));
}

void SearchScreen::_clear() {
    if (!built_) return;
    // Emptying the field does not reach onChanged, so the controller has to be reset by its own
    // call.
    field_->clear();
    c_->clear();
    field_->setFocus();
}

void SearchScreen::_open(std::vector<MailRow> rows, int index) {
    if (index < 0 || index >= int(rows.size())) return;
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    // Copied out first: rows is moved from in the call below, and the order in which arguments are
    // evaluated is not fixed.
    const MailRow row = rows[size_t(index)];
    framework::detach(nav->push(new ReaderScreen(row, c_->rowsFolder(), std::move(rows), index, false)),
                      QStringLiteral("mail search result"));
}

void SearchScreen::render() {
    if (!built_) return;
    // The indexes follow the order in which build added the pages: 0 is the panel, 1 the results.
    // The hidden page is not rebuilt and keeps its old content until it is shown again.
    body_->setCurrentIndex(c_->suggest() ? 0 : 1);
    if (c_->suggest()) renderPanel();
    else renderResults();
}

QWidget *SearchScreen::chipsRow() {
    const L l = L::of(this);
    auto *box = new QWidget;
    auto *wrap = new framework::FlowLayout(box, 8);
    wrap->setContentsMargins(16, 12, 16, 8);
    QPointer<SearchScreen> self(this);
    const auto chip = [&](const char *id, const char *text, const char *icon, bool selected, std::function<void()> tap) {
        auto *c = new QChip(l.t(text), QString::fromLatin1(icon), std::move(tap), selected);
        c->setObjectName(QStringLiteral("ormail-search-chip-") + QLatin1String(id));
        c->setProperty("selected", selected);
        wrap->addWidget(c);
    };
    chip("attach", "ss_attach", "paperclip", c_->chipAttach(), [self] {
        if (self) self->c_->toggleAttach();
    });
    chip("7d", "ss_7d", "calendar", c_->chip7d(), [self] {
        if (self) self->c_->toggle7d();
    });
    chip("sent", "ss_sent", "send", c_->chipSent(), [self] {
        // The attachment and 7-day chips only filter rows already held, while this one needs a new
        // request. _run also puts the query back in the field: with "invo" typed after a search
        // for "invoice", the field reads "invoice" again.
        if (self && self->c_->toggleSent()) self->_run(self->c_->query());
    });
    return box;
}

// Builds a whole new column from the typed text and the controller's lists. The row handlers
// capture copies of their texts, so a tap searches for what the row showed even if the lists have
// changed since.
void SearchScreen::renderPanel() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const QString typed = field_->text().trimmed();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(chipsRow());
    QPointer<SearchScreen> self(this);
    const QString ink = QStringLiteral("color: %1; font-size: 15px;").arg(cssColor(t.ink));
    const QString muted = QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted));
    const auto &contacts = c_->contacts();
    // Contacts answer typed text, so none are listed for an empty field.
    if (!typed.isEmpty() && !contacts.empty()) {
        layout->addWidget(searchSection(l.t("ss_contacts"), t.muted));
        for (size_t i = 0; i < contacts.size() && int(i) < SearchController::kShownContacts; ++i) {
            const Contact &c = contacts[i];
            const QString address = c.email;
            auto *item = new SearchTapRow([self, address] {
                if (self) self->_run(address);
            });
            item->setObjectName(QStringLiteral("ormail-search-contact-") + address);
            auto *row = new QHBoxLayout(item);
            row->setContentsMargins(16, 6, 16, 6);
            row->setSpacing(12);
            row->addWidget(new QAvatar(c.shown(), c.email, 36));
            auto *text = new QVBoxLayout;
            text->setSpacing(1);
            // A contact without a name shows its address as the main line, and the second line is
            // left out.
            text->addWidget(searchLine(c.name.isEmpty() ? c.email : c.name, ink + QStringLiteral(" font-weight: 600;")));
            if (!c.name.isEmpty()) text->addWidget(searchLine(c.email, muted));
            row->addLayout(text, 1);
            layout->addWidget(item);
        }
    }
    const QStringList recents = c_->matchingRecents(typed);
    if (!recents.isEmpty()) {
        layout->addWidget(searchSection(l.t(typed.isEmpty() ? "ss_recent" : "ss_suggested"), t.muted));
        for (int i = 0; i < recents.size(); ++i) {
            const QString text = recents[i];
            auto *item = new SearchTapRow([self, text] {
                if (self) self->_run(text);
            });
            item->setObjectName(QStringLiteral("ormail-search-recent-%1").arg(i));
            item->setProperty("text", text);
            auto *row = new QHBoxLayout(item);
            row->setContentsMargins(16, 0, 6, 0);
            row->setSpacing(12);
            row->addWidget(new QIcon(QStringLiteral("clock"), 18));
            row->addWidget(searchLine(text, ink), 1);
            // Passes the entry exactly as stored, since removal compares exactly, including case.
            auto *remove = new QIconButton(QStringLiteral("x"), [self, text] {
                if (self) self->c_->removeRecent(text);
            }, l.t("app_search_recent_remove"), 18, 40);
            remove->setObjectName(QStringLiteral("ormail-search-recent-remove-%1").arg(i));
            row->addWidget(remove);
            layout->addWidget(item);
        }
    }
    if (!typed.isEmpty()) {
        auto *rule = new QFrame;
        rule->setProperty("ormailRole", QStringLiteral("divider"));
        layout->addSpacing(6);
        layout->addWidget(rule);
        auto *go = new SearchTapRow([self, typed] {
            if (self) self->_run(typed);
        });
        go->setObjectName(QStringLiteral("ormail-search-go"));
        auto *row = new QHBoxLayout(go);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        row->addWidget(new QIcon(QStringLiteral("search"), 18, t.accent), 0, Qt::AlignTop);
        auto *label = new QLabel(l.t("ss_all_results_a") + typed + l.t("ss_all_results_b"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 6);  // at most two lines
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(cssColor(t.accent)));
        row->addWidget(label, 1);
        layout->addWidget(go);
    } else if (recents.isEmpty() && contacts.empty()) {
        auto *start = new QEmpty(QStringLiteral("search"), l.t("app_search_start"));
        start->setObjectName(QStringLiteral("ormail-search-start"));
        start->setMinimumHeight(260);
        layout->addWidget(start);
    }
    // The scroll area stretches the column to its own height; this takes up the spare room so that
    // the rows stay at the top.
    layout->addStretch(1);
    panel_->setWidget(column);  // the old panel goes (the rebuild runs on a turn of its own)
}

void SearchScreen::renderResults() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    // Deleting at once is possible because render runs from the event queue. Called straight from
    // a chip's tap, it would destroy that chip inside its own handler. The deletion also takes the
    // widget out of the layout, so the new one goes in at index 0, above the list.
    delete resultsTop_;
    resultsTop_ = new QWidget;
    auto *top = new QVBoxLayout(resultsTop_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    resultsColumn_->insertWidget(0, resultsTop_);
    QPointer<SearchScreen> self(this);
    const std::vector<MailRow> shown = c_->visible();
    const bool listed = !c_->loading() && !c_->error() && !shown.empty();
    // With rows to show, the top part keeps its natural height and the list takes the rest.
    // Otherwise the list is hidden and the top part fills the page, which centres the loading
    // ring.
    resultsColumn_->setStretch(0, listed ? 0 : 1);
    list_->setVisible(listed);
    if (c_->loading()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("ormail-search-loading"));
        auto *column = new QVBoxLayout(box);
        column->addStretch(1);
        column->addWidget(new QBusyRing(std::nullopt, 22), 0, Qt::AlignHCenter);
        auto *text = new QLabel(l.t("searching_server"));
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted)));
        column->addSpacing(10);
        column->addWidget(text);
        column->addStretch(1);
        top->addWidget(box, 1);
        list_->model().setItems({});
        return;
    }
    if (c_->error()) {
        // Retry repeats the stored query, not whatever the field holds, in the folder the sent
        // chip now selects.
        top->addWidget(new QError(c_->error(), [self] {
            if (self) self->_run(self->c_->query());
        }), 1);
        list_->model().setItems({});
        return;
    }
    // Added before the empty check so that a filter that hides everything can be switched off
    // here: three mails without attachments and the attachment chip on give the empty notice with
    // the chips above it.
    if (c_->anyChip()) top->addWidget(chipsRow());
    if (shown.empty()) {
        auto *empty = new QEmpty(QStringLiteral("search"), l.t("empty_notfound"));
        empty->setObjectName(QStringLiteral("ormail-search-empty"));
        top->addWidget(empty, 1);
        list_->model().setItems({});
        return;
    }
    QList<ThreadItem> items;
    for (const MailRow &r : shown) {
        ThreadItem item;
        // Each mail becomes a thread of one row, so results are not grouped into conversations and
        // keep the order of visible().
        item.thread.rows = {r};
        item.folder = c_->rowsFolder();
        items.append(std::move(item));
    }
    list_->model().setItems(std::move(items));
}

} // namespace ormail_kit
