/*
 * Holds the draft of a new quote and runs its four server calls: form defaults, client search,
 * price preview and creation. Changes to the draft go through edit, which drops the preview and
 * old errors and then notifies. The server calls are coroutines that share a pattern: set a flag,
 * notify, await, check that the controller is still alive, store the answer or an error text,
 * clear the flag and notify again. An unauthorized failure leaves no error text here.
 */
#include "zelto/screens/modules/quote_create_controller.h"

#include "framework/task.h"

#include <QPointer>

namespace zelto {

QuoteCreateController::QuoteCreateController(QObject *parent) : SafeNotifier(parent) {
    // The text is read when the timer fires, so the search runs for the last one typed.
    searchTimer_.setCallback([this] { framework::detach(runSearch(pendingSearch_)); });
}

void QuoteCreateController::dispose() {
    // The timer goes first, so that no search can start on a disposed controller.
    searchTimer_.stop();
    SafeNotifier::dispose();
}

QList<QuoteDraftItem> QuoteCreateController::filledItems() const {
    QList<QuoteDraftItem> out;
    // A name of blanks counts as empty. Items that pass keep their order and their texts
    // untrimmed.
    for (const QuoteDraftItem &item : items_)
        if (!item.name.trimmed().isEmpty()) out << item;
    return out;
}

bool QuoteCreateController::dirty() const {
    if (created_) return false;
    return !title_.trimmed().isEmpty() || !notes_.trimmed().isEmpty() || !clientName_.trimmed().isEmpty() || client_ ||
           !filledItems().isEmpty();
}

bool QuoteCreateController::canSubmit() const {
    return !title_.trimmed().isEmpty() && !filledItems().isEmpty() && !submitting_;
}

bool QuoteCreateController::sameItems(const QList<QuoteDraftItem> &a, const QList<QuoteDraftItem> &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QuoteDraftItem &x = a[i];
        const QuoteDraftItem &y = b[i];
        // Texts are compared, not numbers: "1" and "1.0" count as different and make a preview
        // answer unfit.
        if (x.name != y.name || x.quantity != y.quantity || x.unit != y.unit || x.unitPrice != y.unitPrice ||
            x.minutes != y.minutes)
            return false;
    }
    return true;
}

void QuoteCreateController::edit(const std::function<void()> &change) {
    change();
    // The flag must be set before the reset below. A second edit finds no preview and leaves the
    // flag as it is, so it stays true until a fitting preview arrives.
    if (preview_) previewStale_ = true;
    preview_.reset();
    previewError_.reset();
    submitError_.reset();
    notify();
}

QCoro::Task<void> QuoteCreateController::open() {
    loading_ = true;
    loadError_.reset();
    notify();
    // The controller can be destroyed while the request runs. After the await, self must be tested
    // before any member is touched.
    QPointer<QuoteCreateController> self(this);
    std::optional<QuoteFormDefaults> reply;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::fetchQuoteForm();
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed()) co_return;
    if (reply) {
        defaults_ = std::move(*reply);
        // Blank fields alone are filled, so a margin typed while the form loaded, or before a
        // retry, is kept.
        if (marginPercent_.trimmed().isEmpty() && defaults_.marginPercent > 0)
            marginPercent_ = trimNumber(defaults_.marginPercent);
        if (hourRate_.trimmed().isEmpty() && defaults_.laborRate > 0) hourRate_ = trimNumber(defaults_.laborRate);
        forbidden_ = false;
        // A search the user typed while the form loaded is the newest: the
        // default list would take its place under the typed text.
        if (clientQuery_.isEmpty()) framework::detach(runSearch(QString()));
    } else if (!moduleIsUnauthorized(failure)) {
        forbidden_ = moduleIsForbidden(failure);
        loadError_ = moduleErrorText(failure);
    }
    loading_ = false;
    notify();
}

void QuoteCreateController::searchClients(const QString &text) {
    // Set at once, not when the timer fires: an answer still on its way for the previous text then
    // fails the comparison in runSearch. With keystrokes at 0, 100 and 200 ms, one search starts
    // at about 500 ms.
    clientQuery_ = text;
    searching_ = true;
    searchError_.reset();
    notify();
    pendingSearch_ = text;
    searchTimer_.start(kSearchDelay);
}

// The text is taken by value, because pendingSearch_ may change while the coroutine is suspended.
QCoro::Task<void> QuoteCreateController::runSearch(QString text) {
    clientQuery_ = text;
    searching_ = true;
    notify();
    QPointer<QuoteCreateController> self(this);
    std::optional<QList<QuoteClient>> reply;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::searchQuoteClients(text);
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer for an older text is dropped, and never clears a newer search's flag.
    if (!self || disposed() || clientQuery_ != text) co_return;
    if (reply) {
        clients_ = std::move(*reply);
        searchError_.reset();
    } else if (!moduleIsUnauthorized(failure)) {
        // The earlier clients_ stay in place after a failure.
        searchError_ = moduleErrorText(failure);
    }
    searching_ = false;
    notify();
}

void QuoteCreateController::pickClient(const std::optional<QuoteClient> &client) {
    edit([&] {
        client_ = client;
        clientName_ = client ? client->name : QString();
    });
}

void QuoteCreateController::setClientName(const QString &text) {
    edit([&] {
        clientName_ = text;
        // A typed name replaces a picked client, so submit sends the id 0 with this name.
        client_.reset();
    });
}

void QuoteCreateController::setTitle(const QString &text) {
    edit([&] { title_ = text; });
}
void QuoteCreateController::setNotes(const QString &text) {
    edit([&] { notes_ = text; });
}
void QuoteCreateController::setDeliveryDate(const QString &text) {
    edit([&] { deliveryDate_ = text; });
}
void QuoteCreateController::setMargin(const QString &text) {
    edit([&] { marginPercent_ = text; });
}
void QuoteCreateController::setHourRate(const QString &text) {
    edit([&] { hourRate_ = text; });
}

void QuoteCreateController::addItem() {
    edit([&] {
        QList<QuoteDraftItem> next = items_;
        next << QuoteDraftItem{};
        items_ = std::move(next);
    });
}

void QuoteCreateController::removeItem(int index) {
    if (index < 0 || index >= items_.size()) return;
    edit([&] {
        QList<QuoteDraftItem> next = items_;
        // The list never gets empty: removing the last item leaves a blank one in its place.
        if (next.size() > 1) next.removeAt(index);
        else next = {QuoteDraftItem{}};
        items_ = std::move(next);
    });
}

void QuoteCreateController::updateItem(int index, const QuoteDraftItem &item) {
    if (index < 0 || index >= items_.size()) return;
    edit([&] {
        QList<QuoteDraftItem> next = items_;
        next[index] = item;
        items_ = std::move(next);
    });
}

QCoro::Task<void> QuoteCreateController::requestPreview() {
    if (previewing_ || filledItems().isEmpty()) co_return;
    previewing_ = true;
    previewError_.reset();
    notify();
    // These copies are both what is sent and what the answer is checked against. If the margin
    // goes from "30" to "35" meanwhile, the answer is dropped; a new title does not matter, as it
    // is not part of the request.
    const QList<QuoteDraftItem> snapshot = filledItems();
    const QString margin = marginPercent_;
    const QString rate = hourRate_;
    QPointer<QuoteCreateController> self(this);
    std::optional<QuoteMoney> reply;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::previewQuote(rate, snapshot, margin);
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed()) co_return;
    if (reply) {
        // The draft changed while the server computed: the edit already threw the old money away.
        if (marginPercent_ == margin && hourRate_ == rate && sameItems(snapshot, filledItems())) {
            preview_ = *reply;
            previewStale_ = false;
        }
    } else if (!moduleIsUnauthorized(failure)) {
        previewError_ = moduleErrorText(failure);
    }
    previewing_ = false;
    notify();
}

QCoro::Task<void> QuoteCreateController::submit() {
    if (!canSubmit()) co_return;
    submitting_ = true;
    submitError_.reset();
    notify();
    QPointer<QuoteCreateController> self(this);
    std::optional<QuoteCreated> reply;
    std::exception_ptr failure;
    try {
        auto request = ModuleApi::createQuote(client_ ? client_->id : 0, clientName_, deliveryDate_, hourRate_, filledItems(),
                                              marginPercent_, notes_, title_);
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed()) co_return;
    // Once created_ is set, dirty turns false and the screen can close without asking.
    if (reply) created_ = std::move(*reply);
    else if (!moduleIsUnauthorized(failure)) submitError_ = moduleErrorText(failure);
    submitting_ = false;
    notify();
}

} // namespace zelto
