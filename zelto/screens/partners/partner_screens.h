#pragma once
// Business cards and partners in their first form. The partners screen
// lists the partner records it is given (or the first page of the card book
// it loads) as compact rows: the wide table layout from 900 pixels wide,
// with the category column when any partner has a category.
//
// Children for widget tests: "partners-list" holding the "partner-slim-row"s.

#include "zelto/screens/partners/partner_row.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

class MyCardScreen : public PlaceholderScreen {
public:
    explicit MyCardScreen(QWidget *parent = nullptr);
};

class PartnersScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    // From this width on the rows take the wide table layout.
    static constexpr int kWideFrom = 900;

    // An empty company (after trimming) opens the directory's first page.
    explicit PartnersScreen(const QString &company, QWidget *parent = nullptr);
    const QString &company() const { return company_; }

    // Shows `rows`, replacing the rows shown before.
    void setRows(QList<PartnerRow> rows);
    const QList<PartnerRow> &rows() const { return rows_; }
    // Loads the first page of the card book from the business-card service
    // and shows it; a failure keeps what is shown.
    QCoro::Task<void> loadFirstPage();
    // Called with the partner whose row was tapped; may be empty.
    std::function<void(const PartnerRow &)> onOpen;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildRows();
    bool wideNow() const { return width() >= kWideFrom; }

    QString company_;
    QList<PartnerRow> rows_;
    QScrollArea *scroll_ = nullptr;
    QWidget *list_ = nullptr;
    bool builtWide_ = false;
    quint64 loadGeneration_ = 0;
};

} // namespace zelto
