#include "zelto/screens/announcements/announcements_screen.h"

#include "zelto/l10n/tr.h"

namespace zelto {

AnnouncementsScreen::AnnouncementsScreen(const QString &label, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("announcements"), label,
                        zelto::tr("Os comunicados da empresa.", "会社のお知らせ。", "The company's announcements."), true,
                        parent) {}

} // namespace zelto
