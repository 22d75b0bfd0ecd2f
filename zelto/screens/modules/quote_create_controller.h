#pragma once
// The draft of one new quote and everything its form shows: the defaults and
// rules, the debounced client search, the items, the money the server
// previewed, the progress flags and error texts. The money is never computed
// here: the user asks for a preview and any edit throws it away. Answers that
// no longer fit the draft (an older search, a preview of an edited draft) are
// dropped; after dispose nothing changes and nobody is told.

#include "zelto/screens/modules/module_controllers.h"

#include "framework/clock.h"

namespace zelto {

class QuoteCreateController : public SafeNotifier {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{300};

    explicit QuoteCreateController(QObject *parent = nullptr);

    // Loads the defaults, fills the margin and hour rate the user has not
    // typed, and runs the first client search.
    QCoro::Task<void> open();
    // A client search for `text` kSearchDelay after the last call.
    void searchClients(const QString &text);
    void pickClient(const std::optional<QuoteClient> &client);
    void setClientName(const QString &text);
    void setTitle(const QString &text);
    void setNotes(const QString &text);
    void setDeliveryDate(const QString &text);
    void setMargin(const QString &text);
    void setHourRate(const QString &text);
    void addItem();
    // The only item becomes a blank one.
    void removeItem(int index);
    void updateItem(int index, const QuoteDraftItem &item);
    // Asks the server for the money of the named items; one at a time.
    QCoro::Task<void> requestPreview();
    // Stores the quote when canSubmit.
    QCoro::Task<void> submit();
    // Cancels a pending client search, then stops everything.
    void dispose() override;

    const QuoteFormDefaults &defaults() const { return defaults_; }
    bool loading() const { return loading_; }
    const std::optional<QString> &loadError() const { return loadError_; }
    bool forbidden() const { return forbidden_; }
    const QString &title() const { return title_; }
    const std::optional<QuoteClient> &client() const { return client_; }
    const QString &clientName() const { return clientName_; }
    const QString &deliveryDate() const { return deliveryDate_; }
    const QString &notes() const { return notes_; }
    const QString &marginPercent() const { return marginPercent_; }
    const QString &hourRate() const { return hourRate_; }
    const QList<QuoteDraftItem> &items() const { return items_; }
    const QString &clientQuery() const { return clientQuery_; }
    const QList<QuoteClient> &clients() const { return clients_; }
    bool searching() const { return searching_; }
    const std::optional<QString> &searchError() const { return searchError_; }
    const std::optional<QuoteMoney> &preview() const { return preview_; }
    bool previewing() const { return previewing_; }
    const std::optional<QString> &previewError() const { return previewError_; }
    bool previewStale() const { return previewStale_; }
    bool submitting() const { return submitting_; }
    const std::optional<QString> &submitError() const { return submitError_; }
    const std::optional<QuoteCreated> &created() const { return created_; }

    // The items with a name: the only ones previewed, counted and sent.
    QList<QuoteDraftItem> filledItems() const;
    // Something typed that leaving would lose (a date, margin or rate alone is not).
    bool dirty() const;
    bool canSubmit() const;
    // Same length and, position by position, the same texts.
    static bool sameItems(const QList<QuoteDraftItem> &a, const QList<QuoteDraftItem> &b);

private:
    // Applies a change of the draft: the preview no longer fits it.
    void edit(const std::function<void()> &change);
    QCoro::Task<void> runSearch(QString text);

    QuoteFormDefaults defaults_;
    bool loading_ = false;
    std::optional<QString> loadError_;
    bool forbidden_ = false;
    QString title_;
    std::optional<QuoteClient> client_;
    QString clientName_;
    QString deliveryDate_;
    QString notes_;
    QString marginPercent_;
    QString hourRate_;
    QList<QuoteDraftItem> items_{QuoteDraftItem{}};
    QString clientQuery_;
    QList<QuoteClient> clients_;
    bool searching_ = false;
    std::optional<QString> searchError_;
    std::optional<QuoteMoney> preview_;
    bool previewing_ = false;
    std::optional<QString> previewError_;
    bool previewStale_ = false;
    bool submitting_ = false;
    std::optional<QString> submitError_;
    std::optional<QuoteCreated> created_;
    framework::Timer searchTimer_;
    QString pendingSearch_;
};

} // namespace zelto
