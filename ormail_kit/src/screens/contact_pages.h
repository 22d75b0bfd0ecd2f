#pragma once
// One mail contact: ContactDetailPage resolves it from the service by its
// address and shows where it comes from, its addresses, phone, company and
// job title, with Send email, Call, Edit and Delete; ContactEditPage makes
// a new contact or edits one (name, primary and additional addresses,
// phone, company, a photo kept as a PNG data URL) and saves it.
//
// The detail page closes with true when the contact changed or went; the
// edit page closes with the saved primary address (none when left).
//
// Children for widget tests, detail: "ormail-contact-spinner", "ormail-retry",
// "ormail-contact-title", "ormail-contact-badge", "ormail-contact-readonly",
// rows "ormail-contact-row" (property "value"), "ormail-contact-send",
// "ormail-contact-call", "ormail-contact-edit", "ormail-contact-delete".
// Edit: "ormail-contact-photo", "ormail-contact-pick", "ormail-contact-unphoto",
// "ormail-contact-name", "ormail-contact-email", "ormail-contact-extra-<i>"
// (its remove button "ormail-contact-extra-x-<i>"), "ormail-contact-add-email",
// "ormail-contact-phone", "ormail-contact-company", "ormail-contact-save" (bar)
// and "ormail-contact-save-bottom".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ormail_kit {

// Opens the composer for a new mail to the contact (the one place the
// contacts start a mail).
void composeToContact(QWidget *from, const QString &email, const QString &name);

// The first of "jobTitle", "job_title" and "title" that is not blank, trimmed.
QString contactJobTitle(const Json &record);

class ContactDetailPage : public KitPage {
    Q_OBJECT
public:
    explicit ContactDetailPage(QString email, QWidget *parent = nullptr);
    const QString &email() const { return email_; }
    bool changed() const { return changed_; }
    const std::optional<Json> &record() const { return record_; }
    std::exception_ptr error() const { return error_; }

    void _call(const QString &phone);
    void _edit();
    void _delete(const QString &title);

protected:
    void localise(const L &l) override;
    void goBack() override { closeWith(changed_); }

private:
    static QCoro::Task<void> runLoad(QPointer<ContactDetailPage> self);
    static QCoro::Task<void> runCall(QPointer<ContactDetailPage> self, QString phone);
    static QCoro::Task<void> runEdit(QPointer<ContactDetailPage> self, Json record);
    static QCoro::Task<void> runDelete(QPointer<ContactDetailPage> self, QString title);
    void load();
    void render();
    QWidget *content(const Json &record);

    QString email_;
    std::optional<Json> record_;
    std::exception_ptr error_;
    bool changed_ = false;
    quint64 loadGen_ = 0;
    QScrollArea *scroll_ = nullptr;
};

class ContactEditPage : public KitPage {
    Q_OBJECT
public:
    // The most characters a photo's data URL may have.
    static constexpr qsizetype kMaxPhotoChars = 260000;
    static constexpr int kPhotoSide = 512;

    // `record`: the resolved contact to edit; none for a new contact.
    explicit ContactEditPage(std::optional<Json> record = {}, QWidget *parent = nullptr);
    bool busy() const { return busy_; }
    // None: unchanged; empty: removed; else the new data URL.
    const std::optional<QString> &editedPhoto() const { return photo_; }
    QString _currentPhoto() const;

    // "data:image/png;base64," and the PNG of the image's first frame; throws when it cannot be read.
    static QString _toDataUrl(const QByteArray &bytes);
    // The image file at `path` scaled to fit 512 by 512 and made a data URL; throws when it cannot be read.
    static QString photoUrlOf(const QString &path);
    // The body of "contacts/save" from what the fields hold.
    Json saveBody() const;
    void _pickPhoto();
    void _save();

protected:
    void localise(const L &l) override;
    void goBack() override { closeWith(QVariant()); }

private:
    static QCoro::Task<void> runSave(QPointer<ContactEditPage> self);
    void renderPhoto();
    void addExtra(const QString &text);
    void setBusy(bool busy);

    Json c_;
    QString oldEmail_;
    std::optional<QString> photo_;
    bool busy_ = false;
    QLineEdit *name_ = nullptr;
    QLineEdit *email_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *company_ = nullptr;
    std::vector<QLineEdit *> extra_;
    QVBoxLayout *extraBox_ = nullptr;
    QWidget *photoRow_ = nullptr;
    QPushButton *saveBar_ = nullptr;
    QPushButton *saveBottom_ = nullptr;
    QString placeholderText_;
};

} // namespace ormail_kit
