/*
 * Gives two placeholder screens their key, title and translated line of text; the report view also
 * keeps its id and puts it in the text, as in "Report 42".
 */
#include "zelto/screens/reports/report_screens.h"

#include "zelto/l10n/tr.h"

namespace zelto {

ReportCenterScreen::ReportCenterScreen(const QString &label, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("report-center"), label,
                        zelto::tr("A central de relatórios.", "レポートセンター。", "The report centre."), true, parent) {}

ReportViewScreen::ReportViewScreen(qint64 reportId, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("report-view"), zelto::tr("Relatório", "レポート", "Report"),
                        zelto::tr("Relatório %1", "レポート %1", "Report %1").arg(reportId), true, parent),
      reportId_(reportId) {}

} // namespace zelto
