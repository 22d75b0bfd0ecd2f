#pragma once
// The mail home's navigation: the mailbox accounts (when there are several)
// with switching, the five system folders with their unread counts, the
// scheduled mail, the user's own folders ("tags") with the button that
// manages them, contacts, calendar and, when the user has it, the
// assistant; the mailbox storage box below. It loads the folders and the
// storage figures itself and reports choices through two callbacks. As the
// home's slide-in drawer it has the brand row and closes on a choice; as
// the wide layout's permanent column it has neither.
//
// Children for widget tests: "ormail-drawer-folder-<path>",
// "ormail-drawer-tag-<path>", "ormail-drawer-account-<address>",
// "ormail-drawer-nav-<icon>", "ormail-drawer-tags-add", "ormail-drawer-no-tags",
// "ormail-drawer-quota", "ormail-drawer-quota-caption", "ormail-drawer-brand".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/theme.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace ormail_kit {

class FolderDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 296;
    static constexpr int kEntryHeight = 48;
    static constexpr QRgb kQuotaRed = 0xFFD93025;
    static constexpr QRgb kQuotaAmber = 0xFFF9AB00;

    using FolderFn = std::function<void(const QString &path, const QString &label)>;

    FolderDrawer(bool permanent, QString folder, std::map<QString, FolderCount> counts, FolderFn onFolder,
                 std::function<void()> onChanged, QWidget *parent = nullptr);

    // The home's current folder and counts (the entries repaint).
    void setFolder(const QString &folder);
    void setCounts(std::map<QString, FolderCount> counts);
    // Closes the slide-in drawer (the home animates it out).
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    bool permanent() const { return permanent_; }
    bool switching() const { return switching_; }
    const std::vector<MailFolder> &tags() const { return tags_; }
    const std::optional<Json> &quota() const { return quota_; }

    // The storage box's figures for a `quota` object.
    struct QuotaLook {
        double fill = 0;  // 0..1; 0 without a limit
        QColor colour;
        QString caption;
    };
    static QuotaLook quotaLook(const Json &quota, const QTokens &t);

    // Reloads the folders, then the storage figures.
    QCoro::Task<void> _load();
    QCoro::Task<void> _switchTo(QString address);

private:
    void rebuild();
    void close();
    void choose(const QString &path, const QString &label);
    void push(std::function<QWidget *()> make, bool reloadAfter = false);
    QWidget *folderTile(const QString &path, const QString &icon, const QString &label);
    QWidget *tagTile(const MailFolder &tag);
    QWidget *navTile(const QString &icon, const QString &label, std::function<QWidget *()> make);
    QWidget *accountTile(const QString &address);
    QWidget *divider();
    QWidget *quotaBox();

    bool permanent_;
    QString folder_;
    std::map<QString, FolderCount> counts_;
    FolderFn onFolder_;
    std::function<void()> onChanged_;
    std::function<void()> onClose_;
    std::vector<MailFolder> tags_;
    std::optional<Json> quota_;
    bool switching_ = false;
    QVBoxLayout *list_ = nullptr;
    QVBoxLayout *bottom_ = nullptr;
};

} // namespace ormail_kit
