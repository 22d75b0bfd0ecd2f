#pragma once
// The contacts sync page: the server's Google Contacts connection (shown,
// and connected in the webmail in the browser), import and export of
// contact files through the kit's shared contacts file code, and the
// CardDAV connection (address, user, a write-only password; saved, synced
// now, the last sync time).
//
// Children for widget tests: "sync-google-pill", "sync-google-connect",
// "sync-import", "sync-export-vcf", "sync-export-csv", "sync-file-busy",
// "sync-cd-loading", "sync-cd-url", "sync-cd-user", "sync-cd-password",
// "sync-cd-save", "sync-cd-sync", "sync-cd-last", "sync-cd-web".

#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace ormail_kit {

class SyncPage : public KitPage {
    Q_OBJECT
public:
    // The file name of an export in `format` ("vcf" or "csv").
    static QString exportFileName(const QString &format) { return QStringLiteral("ormail-contatos.") + format; }

    explicit SyncPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent = nullptr);

    const std::optional<bool> &cardDav() const { return cardDav_; }
    bool configured() const { return configured_; }
    qint64 lastSync() const { return lastSync_; }
    bool cdBusy() const { return cdBusy_; }
    bool fileBusy() const { return fileBusy_; }

    QCoro::Task<void> loadCardDav();
    QCoro::Task<void> cdSave();
    QCoro::Task<void> cdSync();
    QCoro::Task<void> exportAs(QString format);
    QCoro::Task<void> importFile();

protected:
    void localise(const L &l) override;

private:
    void buildFiles();
    void buildCardDav();

    QPointer<SettingsScreen::Ctl> ctl_;
    QLineEdit *url_ = nullptr;
    QLineEdit *user_ = nullptr;
    QLineEdit *password_ = nullptr;
    QVBoxLayout *files_ = nullptr;
    QVBoxLayout *cardDavBox_ = nullptr;
    std::optional<bool> cardDav_;
    bool configured_ = false;
    qint64 lastSync_ = 0;
    bool cdBusy_ = false;
    bool fileBusy_ = false;
};

} // namespace ormail_kit
