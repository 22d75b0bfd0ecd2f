/*
 * Builds and drives the sheet that turns a back-office demand into a conversation. The constructor
 * lays out the widgets once; afterwards each action changes a field and calls the show methods
 * that redraw from it, so the fields hold the truth and the rows and chips can be thrown away.
 * Text and sector changes go through one timer into search(), whose answer fills results_, and
 * choose() copies one entry into chosen_, which create() needs before it sends anything. Both
 * coroutines are static and hold a QPointer, because the sheet can be destroyed while they wait
 * for the server.
 */
#include "zelto/screens/home/context_creator.h"

#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/models/json_read.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

// Serves the header tile and also the result rows that are not chosen.
constexpr char32_t kCreatorHeaderGlyph = 0xE53D;
constexpr char32_t kCreatorChosenGlyph = 0xE06C;
constexpr char32_t kCreatorCloseGlyph = 0xE1B2;
constexpr char32_t kCreatorCreateGlyph = 0xE13D;

// Reads one field of a demand as text, turning the literal text "null" into an empty string so
// that it never reaches the screen. Callers can therefore use isEmpty() to choose a fallback.
QString demandText(const Json &demand, const char *key) {
    const QString v = asStr(json_fields::at(demand, key));
    return v == QLatin1String("null") ? QString() : v;
}

QLabel *creatorLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kitFont(12, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: #475569;"));
    return l;
}

// Shared by the sector chips and the people chips. The chosen look hangs on the :checked state
// alone, so a chip needs setChecked() and no restyling.
QString chipStyle() {
    return QStringLiteral(
        "QPushButton { border: 1px solid #E2E8F0; border-radius: 14px; padding: 4px 12px; background: white; color: #334155; }"
        "QPushButton:checked { background: #EFF6FF; border-color: #0A58CA; color: #0A58CA; }");
}

// The refusal's or failure's text for the form.
QString creatorFailure(const std::exception_ptr &error, bool creating) {
    // Rethrowing is what lets the catch clauses sort the stored exception by type.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A demand that already has a conversation gets its own wording, but only while creating;
        // in a search the same code falls through to the server's message.
        if (creating && e.code() == QLatin1String("context_already_exists")) return w(QStringLiteral("context_exists"));
        // The server's message wins when it has visible characters. One made of spaces only counts
        // as missing and gives the general text.
        if (!e.message.trimmed().isEmpty()) return e.message;
        return w(QStringLiteral("context_error"));
    } catch (...) {
        // While creating, anything other than an ApiException is passed on instead of being turned
        // into form text. A search reports every failure in the form.
        if (creating) throw;
        return w(QStringLiteral("context_error"));
    }
}

} // namespace

// Entries with an id of zero or below are dropped too. The sort is stable, so people with equal
// names keep the order they have in the contacts.
QList<ChatUser> contextCreatorPeople(const QList<ChatUser> &contacts) {
    QList<ChatUser> out;
    for (const ChatUser &u : contacts)
        if (!u.isBot && !u.isGuest && u.id > 0) out << u;
    std::stable_sort(out.begin(), out.end(), [](const ChatUser &a, const ChatUser &b) { return a.name < b.name; });
    return out;
}

// The separator is added whatever the two parts hold: code "A7" with title "Pump" reads "A7 ·
// Pump", and with no title it reads "A7 · ".
QString contextDemandLine(const Json &demand) {
    return demandText(demand, "code") + QStringLiteral(" · ") + demandText(demand, "title");
}

// The order matters at the end: the show methods use the result, people, error and button widgets
// without null checks, so they may run only after all of these exist.
ContextCreator::ContextCreator(QString sector, QWidget *parent) : QWidget(parent), sector_(std::move(sector)) {
    setObjectName(QStringLiteral("context-creator"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 8, 10);
    header->setSpacing(12);
    auto *tile = new QLabel(lucideGlyph(kCreatorHeaderGlyph), this);
    tile->setFont(lucideFont(18));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(36, 36);
    tile->setStyleSheet(QStringLiteral("QLabel { color: #0A58CA; background: #EFF6FF; border-radius: 12px; }"));
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(w(QStringLiteral("context_create_title")), this);
    title->setFont(kitFont(14, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #1E293B;"));
    titles->addWidget(title);
    auto *hint = new QLabel(w(QStringLiteral("context_create_hint")), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
    titles->addWidget(hint);
    header->addLayout(titles, 1);
    // The callbacks hold a QPointer and test it, so one that runs after the sheet is gone does
    // nothing.
    QPointer<ContextCreator> self(this);
    auto *close = new IconBtn(kCreatorCloseGlyph, [self] {
        if (self) closeDialog(self);
    }, QString(), 36, 18);
    close->setObjectName(QStringLiteral("context-creator-close"));
    header->addWidget(close);
    outer->addLayout(header);
    auto *topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    outer->addWidget(topLine);

    // The form.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    auto *box = new QVBoxLayout(form);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(0);
    box->addWidget(creatorLabel(w(QStringLiteral("context_sector")), form));
    box->addSpacing(6);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    const std::pair<const char *, const char *> sectors[] = {{"all", "context_sector_all"},
                                                             {"dx", "context_sector_dx"},
                                                             {"quotes", "context_sector_quotes"},
                                                             {"production", "context_sector_production"}};
    // The value goes to the server, the object name and the "sector" property that setSector()
    // compares; the key only picks the label. A starting sector outside these four leaves every
    // chip unchecked, yet it is still sent with the search.
    for (const auto &[value, key] : sectors) {
        auto *chip = new QPushButton(w(QString::fromLatin1(key)), form);
        chip->setObjectName(QStringLiteral("context-creator-sector-") + QLatin1String(value));
        chip->setCheckable(true);
        chip->setChecked(sector_ == QLatin1String(value));
        chip->setStyleSheet(chipStyle());
        chip->setProperty("sector", QString::fromLatin1(value));
        // A checkable button flips itself on a click, so clicking the chosen chip would switch it
        // off. setSector() then sets the state of every chip again, which keeps the chosen one on.
        connect(chip, &QPushButton::clicked, this, [this, v = QString::fromLatin1(value)] { setSector(v); });
        sectorChips_ << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    box->addLayout(chips);
    box->addSpacing(14);
    box->addWidget(creatorLabel(w(QStringLiteral("context_demand")), form));
    box->addSpacing(6);
    auto *field = new SearchField(w(QStringLiteral("context_ticket_search")), [this](const QString &t) { setSearchText(t); }, form);
    search_ = field->lineEdit();
    search_->setObjectName(QStringLiteral("context-creator-search"));
    box->addWidget(field);
    box->addSpacing(8);
    auto *resultsScroll = resultsScroll_ = new QScrollArea(form);
    resultsScroll->setWidgetResizable(true);
    resultsScroll->setMaximumHeight(kResultsMaxHeight);
    resultsScroll->setFrameShape(QFrame::NoFrame);
    resultsScroll->setObjectName(QStringLiteral("context-creator-results-box"));
    resultsScroll->setStyleSheet(QStringLiteral("#context-creator-results-box { border: 1px solid #F1F5F9; border-radius: 12px; }"));
    results_box_ = new QWidget(resultsScroll);
    results_box_->setObjectName(QStringLiteral("context-creator-results"));
    resultsLayout_ = new QVBoxLayout(results_box_);
    resultsLayout_->setContentsMargins(4, 4, 4, 4);
    resultsLayout_->setSpacing(4);
    resultsScroll->setWidget(results_box_);
    box->addWidget(resultsScroll);
    box->addSpacing(14);
    box->addWidget(creatorLabel(w(QStringLiteral("context_participants")), form));
    auto *peopleHint = new QLabel(w(QStringLiteral("context_participants_hint")), form);
    peopleHint->setWordWrap(true);
    peopleHint->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 11px;"));
    box->addWidget(peopleHint);
    box->addSpacing(6);
    people_ = new QWidget(form);
    // showPeople() casts this layout to QGridLayout without a check, so the type must change in
    // both places together.
    new QGridLayout(people_);
    people_->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout *>(people_->layout())->setSpacing(6);
    box->addWidget(people_);
    box->addSpacing(12);
    errorBox_ = new QLabel(form);
    errorBox_->setObjectName(QStringLiteral("context-creator-error"));
    errorBox_->setWordWrap(true);
    errorBox_->setStyleSheet(QStringLiteral("QLabel { color: #DC2626; background: #FEF2F2; border-radius: 8px; padding: 10px; font-size: 12px; }"));
    errorBox_->hide();
    box->addWidget(errorBox_);
    box->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    auto *bottomLine = new QFrame(this);
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    outer->addWidget(bottomLine);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 10, 16, 10);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(w(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("context-creator-cancel"));
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: #475569; background: transparent; border: none; padding: 6px 10px; }"));
    connect(cancel, &QPushButton::clicked, this, [self] {
        if (self) closeDialog(self);
    });
    buttons->addWidget(cancel);
    // Made without text or icon; showState() supplies both, along with the enabled state.
    create_ = new QPushButton(this);
    create_->setObjectName(QStringLiteral("context-creator-create"));
    create_->setStyleSheet(QStringLiteral("QPushButton { background: #0A58CA; color: white; border-radius: 8px; padding: 6px 14px; }"
                                          "QPushButton:disabled { background: #94A3B8; }"));
    connect(create_, &QPushButton::clicked, this, [self] {
        if (self) framework::detach(create(self), QStringLiteral("context create"));
    });
    buttons->addWidget(create_);
    outer->addLayout(buttons);

    searchTimer_.setCallback([self] {
        if (self) framework::detach(search(self), QStringLiteral("context search"));
    });
    // The first draw shows an empty result list and a disabled create button. The search scheduled
    // last then loads the demands for the starting sector and an empty query, without the user
    // typing.
    resize(520, 640);
    showPeople();
    showResults();
    showState();
    scheduleSearch();
}

// Finds the choice by comparing whole JSON values, since positions change with every search. It
// gives -1 when nothing is chosen and also when the chosen demand is absent from the current
// results; chosen() then holds -1 rather than being empty. Of equal entries the first one counts.
int ContextCreator::chosenIndex() const {
    if (!chosen_) return -1;
    for (int i = 0; i < results_.size(); ++i)
        if (results_[i] == *chosen_) return i;
    return -1;
}

// Drops the choice, because it was made among another sector's demands, and so disables the create
// button until a new one is made. The people already added stay.
void ContextCreator::setSector(const QString &sector) {
    sector_ = sector;
    chosen_.reset();
    for (QPushButton *chip : sectorChips_) chip->setChecked(chip->property("sector").toString() == sector_);
    showResults();
    showState();
    scheduleSearch();
}

void ContextCreator::setSearchText(const QString &text) {
    searchText_ = text;
    // The field calls this method with its own text while the user types. Writing only a different
    // text leaves the cursor alone, which setText() would move to the end.
    if (search_ && search_->text() != text) search_->setText(text);
    scheduleSearch();
}

// Stores a copy of the demand, not its index, so the choice outlives a later search that replaces
// results_. An index out of range is ignored, and choosing the same row again keeps it chosen.
void ContextCreator::choose(int resultIndex) {
    if (resultIndex < 0 || resultIndex >= results_.size()) return;
    chosen_ = results_[resultIndex];
    showResults();
    showState();
}

// An id is appended only when absent, so the list has no duplicates and keeps the order in which
// people were added.
void ContextCreator::toggleMember(qint64 userId) {
    if (memberIds_.contains(userId)) memberIds_.removeAll(userId);
    else memberIds_ << userId;
    showPeople();
}

// Typing and sector changes share this one timer, so several changes in quick succession end in a
// single search that reads the latest text and sector.
void ContextCreator::scheduleSearch() { searchTimer_.start(kSearchDelay); }

// Bumps the number, shows the spinner, then waits. On failure results_ is left as it was, so the
// previous rows come back together with the error text.
QCoro::Task<void> ContextCreator::search(QPointer<ContextCreator> self) {
    if (!self) co_return;
    // Only the newest search may show its answer.
    const int seq = ++self->searchSeq_;
    self->searching_ = true;
    self->showResults();
    const QString q = self->searchText_;
    const QString sector = self->sector_;
    try {
        auto call = ChatController::I().contextSearch(q, sector);
        QList<Json> found = co_await std::move(call);
        // The pointer is tested before the number, as the sheet may have gone during the wait.
        // With search 1 still waiting when search 2 starts, searchSeq_ is 2, so the answer to 1 is
        // dropped.
        if (self && seq == self->searchSeq_) self->results_ = std::move(found);
    } catch (...) {
        const QString text = creatorFailure(std::current_exception(), false);
        if (self && seq == self->searchSeq_) self->error_ = text;
    }
    // An overtaken search must leave before the next lines: clearing searching_ here would remove
    // the spinner of the newer search that is still running.
    if (!self || seq != self->searchSeq_) co_return;
    self->searching_ = false;
    self->showResults();
    self->showState();
}

QCoro::Task<void> ContextCreator::create(QPointer<ContextCreator> self) {
    // The button is disabled in these cases as well, but create() is public and can be called
    // without it. Setting creating_ before the first wait is what stops a second call.
    if (!self || !self->chosen_ || self->creating_) co_return;
    self->creating_ = true;
    self->error_.reset();
    self->showState();
    // These copies live in the coroutine's frame, so a new choice, another toggled person or the
    // end of the sheet cannot change them while the request runs.
    const Json demand = *self->chosen_;
    const QList<qint64> members = self->memberIds_;
    std::exception_ptr unexpected;
    try {
        auto call = ChatController::I().contextCreate(asStr(json_fields::at(demand, "type")),
                                                      asInt(json_fields::at(demand, "id")), members);
        const std::optional<qint64> id = co_await std::move(call);
        // Only an id closes the sheet. Without one, control falls through to the reset below and
        // the sheet stays open with its choices.
        if (id && self) {
            self->creating_ = false;
            closeDialog(self, *id);
            co_return;
        }
    } catch (const ApiException &) {
        const QString text = creatorFailure(std::current_exception(), true);
        if (self) self->error_ = text;
    } catch (...) {
        // Kept for later, so that the button leaves its "creating" state before the exception
        // travels on to the caller.
        unexpected = std::current_exception();
    }
    if (self) {
        self->creating_ = false;
        self->showState();
    }
    if (unexpected) std::rethrow_exception(unexpected);
}

// Rebuilds the whole list from searching_, results_ and chosen_. Whoever changes one of these has
// to call it.
void ContextCreator::showResults() {
    while (QLayoutItem *it = resultsLayout_->takeAt(0)) {
        if (QWidget *w = it->widget()) {
            // A click on a row leads here through choose(), so the clicked button is still running
            // its signal and must not be deleted at once. Hiding it keeps the old row from showing
            // until deleteLater() takes effect.
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    if (searching_) {
        auto *spin = new Spinner(17, palette::kPrimaryBright, results_box_);
        spin->setObjectName(QStringLiteral("context-creator-searching"));
        resultsLayout_->addSpacing(24);
        resultsLayout_->addWidget(spin, 0, Qt::AlignHCenter);
        resultsLayout_->addSpacing(24);
        fitResults();
        return;
    }
    const int chosen = chosenIndex();
    for (int i = 0; i < results_.size(); ++i) {
        const Json &demand = results_[i];
        auto *entry = new QPushButton(results_box_);
        entry->setObjectName(QStringLiteral("context-creator-result-%1").arg(i));
        entry->setCheckable(true);
        entry->setChecked(i == chosen);
        entry->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 8px; padding: 8px 10px;"
                                            " background: transparent; }"
                                            "QPushButton:checked { background: #EFF6FF; }"));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto *icon = new QLabel(lucideGlyph(i == chosen ? kCreatorChosenGlyph : kCreatorHeaderGlyph), entry);
        icon->setFont(lucideFont(15));
        icon->setStyleSheet(QStringLiteral("color: #0A58CA; background: transparent;"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *line = new ElidedLabel(contextDemandLine(demand), entry);
        line->setFont(kitFont(14, QFont::DemiBold));
        line->setStyleSheet(QStringLiteral("color: #334155; background: transparent;"));
        texts->addWidget(line);
        const QString client = demandText(demand, "client_name");
        // The second line is the client's name, or the demand's status when there is no name.
        auto *sub = new QLabel(client.isEmpty() ? demandText(demand, "status") : client, entry);
        sub->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px; background: transparent;"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // A push button takes its size from its own text and icon, not from a layout placed inside
        // it, so without a minimum the two lines would be squeezed.
        entry->setMinimumHeight(52);
        // The index stays right because search() redraws the rows in the same step in which it
        // replaces results_.
        connect(entry, &QPushButton::clicked, this, [this, i] { choose(i); });
        resultsLayout_->addWidget(entry);
    }
    fitResults();
}

// With a frame width of 0, contents 100 high give 102, while contents 300 high give 302 and are
// held at 220. Each path through showResults() must end here, or the box keeps the height of its
// former contents.
void ContextCreator::fitResults() {
    // As tall as what it holds, up to its limit; beyond that it scrolls.
    const int content = resultsLayout_->sizeHint().height() + 2 * resultsScroll_->frameWidth() + 2;
    resultsScroll_->setFixedHeight(std::min(kResultsMaxHeight, content));
}

void ContextCreator::showPeople() {
    auto *grid = static_cast<QGridLayout *>(people_->layout());
    while (QLayoutItem *it = grid->takeAt(0)) {
        // Deletion is deferred because toggleMember() arrives here from the click of one of these
        // chips.
        if (QWidget *w = it->widget()) w->deleteLater();
        delete it;
    }
    const QList<ChatUser> people = contextCreatorPeople(ChatController::I().contacts.value());
    for (int i = 0; i < people.size(); ++i) {
        const ChatUser &u = people[i];
        auto *chip = new QPushButton(u.name, people_);
        chip->setObjectName(QStringLiteral("context-creator-person-%1").arg(u.id));
        chip->setCheckable(true);
        chip->setChecked(memberIds_.contains(u.id));
        chip->setStyleSheet(chipStyle());
        const qint64 id = u.id;
        connect(chip, &QPushButton::clicked, this, [this, id] { toggleMember(id); });
        // Three chips to a row: the fifth person, i = 4, lands in row 1, column 1, counted from
        // zero.
        grid->addWidget(chip, i / 3, i % 3);
    }
}

// Draws the error box and the create button from error_, chosen_ and creating_. It must follow
// every change to these; the button is enabled only with a choice and no request under way.
void ContextCreator::showState() {
    errorBox_->setVisible(error_.has_value());
    if (error_) errorBox_->setText(*error_);
    create_->setEnabled(chosen_.has_value() && !creating_);
    create_->setIcon(creating_ ? QIcon() : lucideIcon(kCreatorCreateGlyph, Qt::white, 15));
    create_->setText(w(creating_ ? QStringLiteral("context_creating") : QStringLiteral("context_create")));
}

} // namespace zelto
