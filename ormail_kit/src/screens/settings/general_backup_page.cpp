#include "ormail_kit/src/screens/settings/general_backup_page.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/contacts_files.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/general_page_parts.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"

#include "platform/file_dialog.h"
#include "platform/share.h"

#include "framework/clock.h"
#include "framework/flow_layout.h"
#include "framework/task.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace ormail_kit {

namespace rows = settings_rows;
using general_parts::gap;
using general_parts::muted;

namespace {

// Removes the file when it goes out of scope, whatever happened.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

// Copies `from` to `to` through a temporary file beside it.
void copyWhole(const QString &from, const QString &to) {
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part)) throw std::runtime_error("cannot write " + to.toStdString());
    QFile::remove(to);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        throw std::runtime_error("cannot write " + to.toStdString());
    }
}

} // namespace

QString BackupPage::safeName(const QString &address) {
    QString out = address;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    return out;
}

QString BackupPage::fileName(const std::optional<QString> &address, const QDateTime &localNow) {
    const QString day = localNow.toString(Qt::ISODate).left(10);
    return QStringLiteral("ormail-backup-") + safeName(address.value_or(QStringLiteral("ormail"))) + QLatin1Char('-') + day +
           QStringLiteral(".zip");
}

QString BackupPage::dir() { return ContactsFiles::privateDir(QStringLiteral("ormail_backup")); }

BackupPage::BackupPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent)
    : KitPage(QStringLiteral("settings-backup"), QString(), parent), ctl_(std::move(ctl)), api_(AppState::I()) {
    framework::detach(loadPreview(), QStringLiteral("mail backup preview"));
}

BackupPage::~BackupPage() {
    // Nobody can take the archive any more: the download stops.
    if (cancel_) cancel_->cancel();
}

QCoro::Task<void> BackupPage::loadPreview() {
    QPointer<BackupPage> self(this);
    MailApi api = api_;
    try {
        auto reading = api.backupPreview();
        Json reply = co_await std::move(reading);
        if (!self) co_return;
        preview_ = std::move(reply);
    } catch (...) {
        if (!self) co_return;
        previewError_ = std::current_exception();
    }
    build();
}

void BackupPage::localise(const L &l) {
    setTitle(l.t("set_tab_backup"));
    QVBoxLayout *col = general_parts::scrollingColumn(this);
    col->addWidget(rows::plainLabel(l.t("app_backup_title"), QStringLiteral("bk-title"),
                                    QStringLiteral("font-size: 16px; font-weight: 700; padding-top: 12px;")));
    col->addWidget(rows::hint(l.t("set_backup_hint"), 6));
    auto *frame = new general_parts::Framed;
    box_ = new QVBoxLayout(frame);
    box_->setContentsMargins(14, 12, 14, 12);
    box_->setSpacing(10);
    col->addWidget(gap(frame, 14));
    auto *progress = new QWidget;
    progress_ = new QVBoxLayout(progress);
    progress_->setContentsMargins(0, 14, 0, 0);
    progress_->setSpacing(6);
    col->addWidget(progress);
    auto *buttonBox = new QWidget;
    auto *bb = new QVBoxLayout(buttonBox);
    bb->setContentsMargins(0, 14, 0, 0);
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("bk-download"));
    button->setProperty("ormailRole", QStringLiteral("elevated"));
    button->setStyleSheet(QStringLiteral("QPushButton[ormailRole=\"elevated\"] { min-height: 48px; max-height: 48px; padding: 0 10px; font-size: 12px; }"));  // its own height
    button->setFixedHeight(48);
    // The long waiting text must not widen the page.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("download"), 18, Qt::white, 2.0))));
    connect(button, &QPushButton::clicked, this, [this] { framework::detach(download(), QStringLiteral("mail backup")); });
    bb->addWidget(button);
    button_ = button;
    col->addWidget(buttonBox);
    col->addStretch(1);
    build();
}

void BackupPage::build() {
    if (!box_) return;
    general_parts::clear(box_);
    const L l = L::of(this);
    const std::optional<Settings> &s = ctl_ ? ctl_->settings() : std::nullopt;
    box_->addWidget(rows::plainLabel(l.t("set_backup_acct") + (s ? s->email : QString()), QStringLiteral("bk-account"),
                                     QStringLiteral("font-size: 14px; font-weight: 600;")));
    if (!preview_ && !previewError_) {
        auto *row = new QHBoxLayout;
        auto *ring = new QBusyRing({}, 16);
        ring->setObjectName(QStringLiteral("bk-loading"));
        row->addWidget(ring);
        row->addWidget(muted(l.t("loading"), QStringLiteral("bk-loading-text")), 1);
        box_->addLayout(row);
    } else if (previewError_) {
        box_->addWidget(muted(l.t("set_backup_noest"), QStringLiteral("bk-noest")));
    } else {
        const Json &p = *preview_;
        const qint64 bytes = _i(member(p, "bytes"));
        const QString figures[][2] = {{QString::number(_i(member(p, "messages"))), l.t("bk_messages")},
                                      {bytes > 0 ? humanBytes(bytes) : QStringLiteral("—"), l.t("app_backup_size")},
                                      {QString::number(_i(member(p, "contacts"))), l.t("app_backup_contacts")},
                                      {QString::number(_i(member(p, "events"))), l.t("app_backup_events")}};
        auto *rowBox = new QWidget;
        auto *row = new framework::FlowLayout(rowBox, 18);
        int i = 0;
        for (const auto &f : figures) {
            auto *fig = new QWidget;
            fig->setObjectName(QStringLiteral("bk-figure-%1").arg(i++));
            auto *c = new QVBoxLayout(fig);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(0);
            c->addWidget(rows::plainLabel(f[0], QStringLiteral("bk-value"), QStringLiteral("font-size: 20px; font-weight: 700;")));
            c->addWidget(muted(f[1], QStringLiteral("bk-label"), 11.5));
            row->addWidget(fig);
        }
        box_->addWidget(rowBox);
    }
    showProgress();
}

void BackupPage::showProgress() {
    if (!progress_) return;
    const L l = L::of(this);
    if (auto *b = qobject_cast<QPushButton *>(button_)) {
        b->setEnabled(!downloading_);
        b->setText(downloading_ ? l.t("set_backup_prep") : l.t("set_backup_btn"));
    }
    auto *bar = progress_->parentWidget()->findChild<QProgressBar *>(QStringLiteral("bk-progress"));
    auto *text = progress_->parentWidget()->findChild<QLabel *>(QStringLiteral("bk-progress-text"));
    if (!downloading_) {
        general_parts::clear(progress_);
        return;
    }
    if (!bar) {
        bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("bk-progress"));
        bar->setTextVisible(false);
        bar->setFixedHeight(5);
        progress_->addWidget(bar);
        text = muted(QString(), QStringLiteral("bk-progress-text"));
        progress_->addWidget(text);
    }
    if (total_ >= 1) {
        bar->setRange(0, 1000);
        bar->setValue(int(std::clamp(double(received_) / double(total_), 0.0, 1.0) * 1000));
    } else {
        bar->setRange(0, 0);
    }
    QString line = l.t("app_backup_downloading") + QLatin1Char(' ') + humanBytes(received_);
    if (total_ >= 1) line += QStringLiteral(" / ") + humanBytes(total_);
    text->setText(line);
}

QCoro::Task<void> BackupPage::download() {
    if (downloading_) co_return;
    QPointer<BackupPage> self(this);
    const L l = L::of(this);
    downloading_ = true;
    received_ = 0;
    total_ = 0;
    showProgress();
    const std::optional<Settings> settings = ctl_ ? ctl_->settings() : std::nullopt;
    const std::optional<QString> address = settings ? std::optional<QString>(settings->email) : std::nullopt;
    const QString name = fileName(address, framework::Clock::I().wallNow().toLocalTime());
    const QString subject = QStringLiteral("OrMail backup · ") + (address ? *address : QString());
    cancel_ = std::make_shared<platform::CancelToken>();
    platform::CancelHandle cancel = cancel_;
    try {
        const QString folder = dir();
        const QString part = folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
        const QString target = folder + QLatin1Char('/') + name;
        RemoveOnExit partGone{part};
        auto progress = [self](qint64 received, qint64 total) {
            if (!self) return;
            self->received_ = received;
            self->total_ = total;
            self->showProgress();
        };
        auto loading = AppState::I().api().download(QStringLiteral("backup"), part, Json::object(), progress, cancel);
        co_await std::move(loading);
        if (!self) co_return;
        if (!QFile::exists(part)) throw std::runtime_error("the backup came back empty");
        QFile::remove(target);
        if (!QFile::rename(part, target)) throw std::runtime_error("cannot write " + target.toStdString());
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        RemoveOnExit targetGone{target};
        platform::Share &sheet = platform::Share::I();
        if (!sheet.available() || !sheet.shareFile(target, QStringLiteral("application/zip"), name, subject, QRect())) {
            // No share sheet that opens with a file: the save dialog takes the archive.
            const QString chosen = platform::FileDialog::I().saveFileName(self, l.t("q5_att_save_title"), name);
            if (!chosen.isEmpty()) copyWhole(target, chosen);
        }
        if (self) toast(self, l.t("app_backup_ready"));
    } catch (...) {
        if (self) toast(self, errText(l, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    cancel_.reset();
    downloading_ = false;
    showProgress();
}

} // namespace ormail_kit
