#pragma once
// The form of a new quote, priced by the server on request: basics, the
// client picker, the items (each editor keeps its identity when others go),
// the rules, the amounts and the create button; after the creation, the
// created view. The route closes with the created quote (a QuoteCreated in
// the QVariant) or with nothing; leaving a draft with something typed asks
// first.
//
// Children for widget tests: "app-bar", "quote-forbidden", "quote-load-error",
// "quote-retry", "quote-loading", "quote-title", "quote-delivery",
// "quote-delivery-pick", "quote-notes", "quote-client-search",
// "quote-client-spinner", "quote-client-error", "quote-client-row" (each),
// "quote-client-empty", "quote-client-free", "quote-client-picked",
// "quote-client-clear", "quote-item" (each ItemEditor: "quote-item-index",
// "quote-item-remove", "quote-item-name", "quote-item-qty", "quote-item-unit",
// "quote-item-unit-menu", "quote-item-price", "quote-item-minutes"),
// "quote-item-add", "quote-margin", "quote-rule-margin", "quote-hour-rate",
// "quote-rule-rates", "quote-rate-locked", "quote-rule-version",
// "quote-preview", "quote-preview-error", "quote-money", "quote-preview-stale",
// "quote-preview-hint", "quote-submit-error", "quote-requirement",
// "quote-save", "quote-cancel", "quote-created" ("quote-created-body",
// "quote-created-open", "quote-created-close").

#include "zelto/screens/modules/quote_create_controller.h"

#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAction;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

Q_DECLARE_METATYPE(zelto::QuoteCreated)

namespace zelto {

class QuoteCreateScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuoteCreateScreen(QWidget *parent = nullptr);
    ~QuoteCreateScreen() override;

    QuoteCreateController *controller() const { return controller_; }
    // The item keys, one per item in order: the editors' identities.
    const QList<int> &itemKeys() const { return itemKeys_; }
    // Closes with the created quote, asks before dropping a dirty draft, else closes.
    QCoro::Task<void> handlePop();

    // One unit field: free text with a drop-down of the offered units.
    class UnitField;
    // The editor of one draft item.
    class ItemEditor;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void syncFromDefaults();
    void syncItems();
    void rebuildClient();
    void rebuildRules();
    void rebuildAmounts();
    void showCreated();
    void addItem();
    void removeItem(int index);
    QCoro::Task<void> pickDeliveryDate();

    QuoteCreateController *controller_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QWidget *form_ = nullptr;
    QPointer<QWidget> forbiddenView_;
    QPointer<QWidget> createdView_;
    QLineEdit *title_ = nullptr;
    QLineEdit *delivery_ = nullptr;
    QPlainTextEdit *notes_ = nullptr;
    QLineEdit *margin_ = nullptr;
    QLineEdit *hourRate_ = nullptr;
    QLineEdit *clientSearch_ = nullptr;
    QLineEdit *clientFree_ = nullptr;
    QVBoxLayout *loadBox_ = nullptr;
    QWidget *clientSearchHost_ = nullptr;
    QVBoxLayout *clientResults_ = nullptr;
    QVBoxLayout *clientPicked_ = nullptr;
    QVBoxLayout *itemsBox_ = nullptr;
    QVBoxLayout *rulesBox_ = nullptr;
    QVBoxLayout *amountsBox_ = nullptr;
    QVBoxLayout *submitErrorBox_ = nullptr;
    QWidget *clientSpinner_ = nullptr;
    QPushButton *preview_ = nullptr;
    QLabel *requirement_ = nullptr;
    QPushButton *save_ = nullptr;
    QWidget *saveSpinner_ = nullptr;
    QList<int> itemKeys_{0};
    int nextKey_ = 1;
    QMap<int, ItemEditor *> editors_;
};

class QuoteCreateScreen::UnitField : public QWidget {
    Q_OBJECT
public:
    UnitField(const QString &text, const QStringList &units, std::function<void(const QString &)> onChange,
              QWidget *parent = nullptr);
    QLineEdit *edit() const { return edit_; }
    void setUnits(const QStringList &units);
    // Puts `unit` into the field and reports it, as choosing it from the list does.
    void choose(const QString &unit);

private:
    QLineEdit *edit_ = nullptr;
    QAction *menuAction_ = nullptr;
    QStringList units_;
    std::function<void(const QString &)> onChange_;
};

class QuoteCreateScreen::ItemEditor : public QWidget {
    Q_OBJECT
public:
    ItemEditor(int index, const QuoteDraftItem &item, const QStringList &units,
               std::function<void(int, const QuoteDraftItem &)> onChange, std::function<void(int)> onRemove,
               QWidget *parent = nullptr);
    // Takes another position or value: each field whose text differs takes the item's.
    void setItem(int index, const QuoteDraftItem &item, const QStringList &units);
    int index() const { return index_; }

private:
    void report(const QuoteDraftItem &item);

    int index_;
    QuoteDraftItem item_;
    QStringList units_;
    std::function<void(int, const QuoteDraftItem &)> onChange_;
    std::function<void(int)> onRemove_;
    QLabel *indexLabel_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *qty_ = nullptr;
    UnitField *unitField_ = nullptr;
    QLineEdit *price_ = nullptr;
    QLineEdit *minutes_ = nullptr;
};

} // namespace zelto
