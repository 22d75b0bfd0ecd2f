#pragma once
// The report centre and one report in their first form.

#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class ReportCenterScreen : public PlaceholderScreen {
public:
    explicit ReportCenterScreen(const QString &label, QWidget *parent = nullptr);
};

class ReportViewScreen : public PlaceholderScreen {
public:
    explicit ReportViewScreen(qint64 reportId, QWidget *parent = nullptr);
    qint64 reportId() const { return reportId_; }

private:
    qint64 reportId_;
};

} // namespace zelto
