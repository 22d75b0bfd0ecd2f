#pragma once
// The display blocks of the module, quote, case and report screens: the
// centred status message (empty, error, no permission), the inline error
// box, a section's header row and white card, the amounts of a quote, and
// the tag chip and status pill. All are stateless and load nothing.
//
// Children for widget tests: StatusBlock "status-block-title",
// "status-block-message" (only when not blank), "status-block-action" (only
// with both a label and an action); InlineError "inline-error-message";
// BlockHeader "block-header-title"; MoneyCard "money-row-<name>" (MoneyRow:
// material, margin, labor, additional, subtotal, tax, total),
// "money-divider", "money-tax-note".

#include "zelto/api/module_api.h"
#include "zelto/widgets/common.h"

#include <QMargins>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zelto {

// A centred, scrollable message: icon tile, title, message and, with both a
// label and an action, a retry-style button.
class StatusBlock : public QScrollArea {
    Q_OBJECT
public:
    StatusBlock(char32_t icon, const QString &title, const QString &message = {},
                std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {},
                QWidget *parent = nullptr);

    // The glyphs the screens give it.
    static constexpr char32_t kForbiddenIcon = 0xe10b;  // lock
    static constexpr char32_t kErrorIcon = 0xe077;      // circle alert
    static constexpr char32_t kEmptyIcon = 0xe0f7;      // inbox
    static constexpr char32_t kNotFoundIcon = 0xe4ad;   // search x
};

// A light red box with the failure's text, next to what failed.
class InlineError : public QWidget {
    Q_OBJECT
public:
    explicit InlineError(const QString &message, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A section's header row: icon, title and an optional trailing view (a small
// progress indicator).
class BlockHeader : public QWidget {
    Q_OBJECT
public:
    BlockHeader(const QString &title, char32_t icon, QWidget *trailing = nullptr, QWidget *parent = nullptr);
};

// The white card of a section.
class ModuleBlock : public QCard {
    Q_OBJECT
public:
    explicit ModuleBlock(QWidget *child, QMargins padding = QMargins(14, 14, 14, 14), QWidget *parent = nullptr);
};

// One amount line of a quote: the label left, the yen amount right.
class MoneyRow : public QWidget {
    Q_OBJECT
public:
    MoneyRow(const QString &label, double amount, bool strong, QWidget *parent = nullptr);
    QString label() const;
    QString amountText() const;
    bool strong() const { return strong_; }

private:
    QLabel *label_ = nullptr;
    QLabel *amount_ = nullptr;
    bool strong_;
};

// The amounts of a quote: the parts above 0, a divider, subtotal, tax and total, the tax note.
class MoneyCard : public QWidget {
    Q_OBJECT
public:
    explicit MoneyCard(const QuoteMoney &money, QWidget *parent = nullptr);
};

// A record's tag: its colours, else slate on light grey.
class TagChip : public Pill {
    Q_OBJECT
public:
    explicit TagChip(const ModuleTag &tag, QWidget *parent = nullptr);
};

// A record's status: its colours, else blue on light blue.
class StatusPill : public Pill {
    Q_OBJECT
public:
    StatusPill(const QString &label, const Tone &tone, QWidget *parent = nullptr);
};

// The no-permission text: the server's message when not blank, else the built-in one.
QString forbiddenBody(const std::optional<QString> &message = std::nullopt);

} // namespace zelto
