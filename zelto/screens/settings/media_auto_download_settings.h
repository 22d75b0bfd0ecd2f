#pragma once
// The views of the media auto-download rules: the storage tab's content
// (one row per network with its kinds, the "now" pill on the network the
// machine is on, the reset row and a note), the dialog that edits one
// network's kinds, and the conversation row that overrides the rules for one
// conversation. They show and change MediaAutoDownload only; its saves show
// the change at once and take it back when the server refuses, so these
// views show a failure's text as a toast and follow the service.
//
// Object names: "autodl-<network>" (rows), "autodl-<network>-summary",
// "autodl-<network>-now" (the pill), "autodl-reset"; in the dialog
// "autodl-kind-<kind>" (check boxes), "autodl-ok", "autodl-cancel";
// "conv-autodl", "conv-autodl-value" and, in its dialog, "conv-autodl-<mode>".

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace zelto {

class SettingsNavRow;

// "Yes (always download)" for "on", "No (never download)" for "off",
// "Default (general settings)" for any other mode.
QString conversationAutoDownloadLabel(const QString &mode);

class MediaAutoDownloadSettings : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList kNetworks{QStringLiteral("mobile"), QStringLiteral("wifi"), QStringLiteral("roaming")};

    explicit MediaAutoDownloadSettings(QWidget *parent = nullptr);

    // Runs the reset row: resetDefaults, then its error or "Back to defaults." as a toast.
    QCoro::Task<void> resetToDefaults();

private:
    void refresh();

    QMap<QString, QPointer<SettingsNavRow>> rows_;
    QMap<QString, QPointer<QWidget>> nowPills_;
};

// Edits the kinds of `network` in a dialog; OK saves the ticked kinds (even
// unchanged), anything else saves nothing. Finishes when the dialog is closed
// and any save has finished.
QCoro::Task<void> showMediaKindsDialog(QWidget *context, QString network);

class ConversationAutoDownloadTile : public QWidget {
    Q_OBJECT
public:
    explicit ConversationAutoDownloadTile(qint64 conversationId, QWidget *parent = nullptr);
    qint64 conversationId() const { return conversationId_; }
    // Asks for a mode, starting from `shown`; saves a different one.
    QCoro::Task<void> _pick(QString shown);

private:
    void refresh();

    qint64 conversationId_;
    QLabel *value_ = nullptr;
    QString shown_;
};

} // namespace zelto
