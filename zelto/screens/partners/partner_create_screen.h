#pragma once
// The form that adds a card to the card book: fifteen fields, the choice
// between publishing and saving a draft, and the save, which needs a contact
// or a company. A new card starts visible to its creator only. On success
// the form gives its place in the stack to the new card's detail.
//
// Children for widget tests: "partner-create-bar" with "partner-create-save"
// (or "partner-create-saving"); "partners-error-banner"; "partner-create-hint";
// "partner-create-status" (FilterChips: "chip-published", "chip-draft");
// "partner-new-<form key>" per field; "partner-create-button".

#include "zelto/api/partners_api.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace zelto {

class IconBtn;
class QAppBar;

// One field of the create form.
struct PartnerNewField {
    const char *labelKey;
    const char *formKey;
    char32_t icon;
    const char *keyboard;  // "text", "phone", "email", "url", "multiline"
    bool multiline;
};
const QList<PartnerNewField> &partnerNewFields();

// What the create form holds, without a window.
struct PartnerCreateForm {
    QMap<QString, QString> values;  // only texts not blank after trimming, as typed
    bool draft = false;
    bool saving = false;
    std::optional<QString> error;

    // Records a field's text: a blank one removes the key.
    void setText(const QString &formKey, const QString &text);
    // A contact or a company not blank after trimming.
    bool hasIdentity() const;
    // The values trimmed, in the form's order, blanks dropped.
    PartnersApi::Fields fieldsToSend() const;
    QString status() const { return draft ? QStringLiteral("draft") : QStringLiteral("published"); }
};

class PartnerCreateScreen : public QWidget {
    Q_OBJECT
public:
    explicit PartnerCreateScreen(QWidget *parent = nullptr);
    const PartnerCreateForm &form() const { return form_; }
    QCoro::Task<void> save();

private:
    void refresh();
    void openSaved(qint64 id);

    PartnerCreateForm form_;
    QAppBar *bar_ = nullptr;
    QWidget *barAction_ = nullptr;
    QVBoxLayout *barActionRow_ = nullptr;
    QVBoxLayout *bannerSlot_ = nullptr;
    QWidget *banner_ = nullptr;
    QPushButton *button_ = nullptr;
};

} // namespace zelto
