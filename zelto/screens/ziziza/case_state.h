#pragma once
// What the case screen shows, without the window: the case (or quote) and
// its ticket loaded together, each product's file list, the tab keys and
// their web addresses. Every load carries a generation: a reply of an older
// load, case, ticket or file list alike, changes nothing.

#include "zelto/api/module_api.h"
#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace zelto {

class ZizizaCaseState : public QObject {
    Q_OBJECT
public:
    ZizizaCaseState(qint64 caseId, std::optional<Json> listRow, std::optional<Json> quoteRow, Json labels,
                    QObject *parent = nullptr);

    qint64 caseId() const { return caseId_; }
    bool quoteMode() const { return quoteRow_.has_value(); }
    const std::optional<Json> &listRow() const { return listRow_; }
    const std::optional<Json> &quoteRow() const { return quoteRow_; }
    const Json &labels() const { return labels_; }

    // Loads the case and its ticket together, then starts the file list of
    // every product that has files. Also the refresh and retry action.
    QCoro::Task<void> load();

    const std::optional<Json> &caseData() const { return case_; }
    const Json &ticket() const { return ticket_; }
    bool loading() const { return loading_; }
    const std::exception_ptr &error() const { return error_; }
    // A product's files, or the failure of its last file list (never both).
    const QHash<qint64, QList<AttachmentEntry>> &productFiles() const { return files_; }
    const QHash<qint64, std::exception_ptr> &productFileErrors() const { return fileErrors_; }

    // The tabs in order: the case's own, else the defaults of the mode.
    QStringList tabKeys() const;
    bool isNative(const QString &key) const;
    // The first native tab, else the first tab.
    int firstTab() const;
    // The tab's own web address, else the case's.
    QString tabUrl(const QString &key) const;
    // The case number and the title joined by two spaces.
    QString title() const;

signals:
    // The case, the ticket, the error or the loading changed.
    void changed();
    // Only a product's file list (or its failure) changed.
    void filesChanged();

private:
    QCoro::Task<void> loadFiles(qint64 productId, quint64 generation);
    QString pick(const char *key) const;

    qint64 caseId_;
    std::optional<Json> listRow_, quoteRow_;
    Json labels_;
    std::optional<Json> case_;
    Json ticket_ = Json::object();
    bool loading_ = true;
    std::exception_ptr error_;
    QHash<qint64, QList<AttachmentEntry>> files_;
    QHash<qint64, std::exception_ptr> fileErrors_;
    quint64 generation_ = 0;
};

} // namespace zelto
