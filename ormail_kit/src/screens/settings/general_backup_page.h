#pragma once
// The full backup page: the service's estimate of what the archive holds,
// then the archive (mail, contacts, calendar as one zip) streamed to a file
// in the kit's private temporary folder (0700), under a temporary name
// until it is complete and then under its own, and handed to the share
// sheet or, where the system has none, the save dialog. The file goes once
// it was handed on and after any failure; a download whose page closed is
// stopped and leaves nothing behind.
//
// Children for widget tests: "bk-loading", "bk-noest", "bk-figure-<n>"
// (value "bk-value"), "bk-progress", "bk-progress-text", "bk-download".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include "platform/api_transport.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class QVBoxLayout;

namespace ormail_kit {

class BackupPage : public KitPage {
    Q_OBJECT
public:
    // Every character but A-Z, a-z, 0-9, ".", "_" and "-" as "_".
    static QString safeName(const QString &address);
    // "ormail-backup-" + the safe address ("ormail" without settings) + "-" + YYYY-MM-DD + ".zip".
    static QString fileName(const std::optional<QString> &address, const QDateTime &localNow);
    // The kit's private folder of backups (created, 0700).
    static QString dir();

    explicit BackupPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent = nullptr);
    ~BackupPage() override;

    const std::optional<Json> &preview() const { return preview_; }
    bool previewFailed() const { return bool(previewError_); }
    bool downloading() const { return downloading_; }
    qint64 received() const { return received_; }
    qint64 total() const { return total_; }

    QCoro::Task<void> download();

protected:
    void localise(const L &l) override;

private:
    QCoro::Task<void> loadPreview();
    void build();
    void showProgress();

    QPointer<SettingsScreen::Ctl> ctl_;
    MailApi api_;
    std::optional<Json> preview_;
    std::exception_ptr previewError_;
    bool downloading_ = false;
    qint64 received_ = 0;
    qint64 total_ = 0;
    platform::CancelHandle cancel_;
    QVBoxLayout *box_ = nullptr;
    QVBoxLayout *progress_ = nullptr;
    QWidget *button_ = nullptr;
};

} // namespace ormail_kit
