/*
 * These constructors build three pages on one placeholder base, handing it an identifier, a title
 * and a short translated text. The two list pages take their title from the caller, while the case
 * page makes its own.
 */
#include "zelto/screens/ziziza/ziziza_screens.h"

#include "zelto/l10n/tr.h"

namespace zelto {

ZizizaQuotesScreen::ZizizaQuotesScreen(const QString &label, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("ziziza-quotes"), label,
                        zelto::tr("Os orçamentos.", "見積もり。", "The quotes."), true, parent) {}

ZizizaCasesScreen::ZizizaCasesScreen(const QString &label, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("ziziza-cases"), label, zelto::tr("Os casos.", "案件。", "The cases."), true,
                        parent) {}

// The text depends on the id alone: 12 gives "Case 12" in English, with or without preloaded data,
// which is moved into the members.
ZizizaCaseScreen::ZizizaCaseScreen(qint64 caseId, std::optional<Json> preloadedCase, std::optional<Json> preloadedQuote,
                                   Json extra, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("ziziza-case"), zelto::tr("Caso", "案件", "Case"),
                        zelto::tr("Caso %1", "案件 %1", "Case %1").arg(caseId), true, parent),
      caseId_(caseId), case_(std::move(preloadedCase)), quote_(std::move(preloadedQuote)), extra_(std::move(extra)) {}

} // namespace zelto
