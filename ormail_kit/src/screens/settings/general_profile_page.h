#pragma once
// The "Account" page of the mail settings: the display details (name,
// phone, avatar initials, job title, company, time zone) saved as a patch
// of the changed ones, the profile photo changed or removed at once, and
// two back-office links for a Google sign-in.
//
// A time zone set elsewhere that is not one of the ten offered shows as an
// extra choice, and the zone is sent only when the user picked another, so
// saving a phone number never replaces it.
//
// Children for widget tests: "pf-name", "pf-phone", "pf-initials",
// "pf-jobtitle", "pf-company" (the fields), "pf-zone" (the PickerField),
// "pf-avatar", "pf-photo-busy", "pf-change-photo", "pf-remove-photo",
// "pf-google-link", "pf-google-manage".

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace ormail_kit {

class ProfilePage : public settings_rows::SubPage {
    Q_OBJECT
public:
    // What the page's fields hold.
    struct Form {
        QString displayName, phone, initials, jobTitle, company;
        QString zone;  // the picker's value
    };

    static const QStringList &zones();
    static inline const QString kDefaultZone = QStringLiteral("Asia/Tokyo");
    // The zone the picker starts on: the stored one, or the default when none is stored.
    static QString startZone(const QString &stored);
    // The choices: the ten zones, and a stored zone outside them first.
    static QStringList zoneChoices(const QString &stored);
    // The changed values of `form` against `stored`; the zone only when it
    // differs from the one the picker started on.
    static Json patchOf(const Settings &stored, const Form &form);
    // The picked image file as the JPEG the service takes (at most 512 px a
    // side, quality 85); none when it does not decode.
    static std::optional<QByteArray> avatarJpeg(const QString &path);
    static QUrl googleLinkUrl();
    static QUrl googleManageUrl();

    explicit ProfilePage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent = nullptr);

    Form form() const;
    bool saving() const { return saving_; }
    bool photoBusy() const { return photoBusy_; }

    QCoro::Task<void> save();
    QCoro::Task<void> pickAvatar();
    QCoro::Task<void> removeAvatar();

protected:
    void localise(const L &l) override;

private:
    void buildZone();
    void buildPhoto();
    QCoro::Task<void> photoChange(bool upload, QByteArray jpeg);

    QPointer<SettingsScreen::Ctl> ctl_;
    Settings start_;
    QLineEdit *name_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *initials_ = nullptr;
    QLineEdit *jobTitle_ = nullptr;
    QLineEdit *company_ = nullptr;
    QString zone_;
    QVBoxLayout *zoneBox_ = nullptr;
    QVBoxLayout *photoBox_ = nullptr;
    int photoChanges_ = 0;
    bool saving_ = false;
    bool photoBusy_ = false;
};

} // namespace ormail_kit
