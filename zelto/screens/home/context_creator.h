#pragma once
// The sheet that starts a conversation for an active back-office demand: pick
// a sector, search its demands (250 ms after the last keystroke; only the
// newest search is shown), choose one, add people from the company and
// create. The server adds the demand's owners by itself. The sheet closes
// with the new conversation's id (closeDialog).
//
// Children: "context-creator-close", "context-creator-sector-<value>"
// (QPushButton, checked when chosen), "context-creator-search" (QLineEdit),
// "context-creator-results" with "context-creator-result-<i>" per demand,
// "context-creator-searching" (spinner), "context-creator-person-<id>"
// (QPushButton, checked when added), "context-creator-error",
// "context-creator-cancel", "context-creator-create".

#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/record_fields.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelto {

// The company people offered: no bots, no guests, by name (code-unit order).
QList<ChatUser> contextCreatorPeople(const QList<ChatUser> &contacts);

// A demand's line: code, " · ", title ("null" and missing values read empty).
QString contextDemandLine(const Json &demand);

class ContextCreator : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kSearchDelay{250};
    // The results box grows with its entries up to this height, then scrolls.
    static constexpr int kResultsMaxHeight = 220;

    explicit ContextCreator(QString sector, QWidget *parent = nullptr);

    const QString &sector() const { return sector_; }
    const QList<Json> &results() const { return results_; }
    std::optional<int> chosen() const { return chosen_ ? std::optional<int>(chosenIndex()) : std::nullopt; }
    const std::optional<QString> &error() const { return error_; }
    bool searching() const { return searching_; }
    bool creating() const { return creating_; }

    void setSector(const QString &sector);
    void setSearchText(const QString &text);
    void choose(int resultIndex);
    void toggleMember(qint64 userId);
    // Creates the chosen demand's conversation (nothing while one is under way).
    static QCoro::Task<void> create(QPointer<ContextCreator> self);

private:
    void scheduleSearch();
    static QCoro::Task<void> search(QPointer<ContextCreator> self);
    void showResults();
    void fitResults();
    void showPeople();
    void showState();
    int chosenIndex() const;

    QString sector_;
    QString searchText_;
    QList<Json> results_;
    std::optional<Json> chosen_;
    QList<qint64> memberIds_;
    bool searching_ = false;
    bool creating_ = false;
    std::optional<QString> error_;
    framework::Timer searchTimer_;
    int searchSeq_ = 0;

    QList<QPushButton *> sectorChips_;
    QLineEdit *search_ = nullptr;
    QScrollArea *resultsScroll_ = nullptr;
    QWidget *results_box_ = nullptr;
    QVBoxLayout *resultsLayout_ = nullptr;
    QWidget *people_ = nullptr;
    QLabel *errorBox_ = nullptr;
    QPushButton *create_ = nullptr;
};

} // namespace zelto
