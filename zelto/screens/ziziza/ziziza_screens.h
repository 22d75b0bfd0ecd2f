#pragma once
// Cases and quotes in their first form.

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/placeholder_screen.h"

#include <optional>

namespace zelto {

class ZizizaQuotesScreen : public PlaceholderScreen {
public:
    explicit ZizizaQuotesScreen(const QString &label, QWidget *parent = nullptr);
};

class ZizizaCasesScreen : public PlaceholderScreen {
public:
    explicit ZizizaCasesScreen(const QString &label, QWidget *parent = nullptr);
};

// One case, optionally with the case and its quote already loaded.
class ZizizaCaseScreen : public PlaceholderScreen {
public:
    ZizizaCaseScreen(qint64 caseId, std::optional<Json> preloadedCase, std::optional<Json> preloadedQuote, Json extra,
                     QWidget *parent = nullptr);
    qint64 caseId() const { return caseId_; }

private:
    qint64 caseId_;
    std::optional<Json> case_, quote_;
    Json extra_;
};

} // namespace zelto
