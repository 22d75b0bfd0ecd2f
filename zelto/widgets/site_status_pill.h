#pragma once
// The state of a website-visitor conversation as a capitalised pill:
// "site · open" in green, "site · resolved" in slate, "site · archived" in
// amber (an empty status counts as open). Object name "site-status-pill".
// Also the kind pills of the conversation rows, which share the look.

#include "zelto/widgets/common.h"

#include <QColor>
#include <QString>

class QPainter;

namespace zelto {

struct PillLook {
    QString text;  // as shown (already capitalised where the pill is)
    QColor fg;
    QColor bg;
    bool caps = false;
    bool operator==(const PillLook &) const = default;
};

// "site · <state>" and its colours for a `site_status`.
PillLook siteStatusLook(const QString &status);
// The kind pill of a conversation row: self-notes, portal (by kind) or site.
PillLook selfNotesPillLook();
PillLook portalPillLook(const QString &externalKind);
PillLook sitePillLook();

// Draws a pill at `left` centred on `centreY`; answers its width.
int paintPill(QPainter &p, int left, int centreY, const PillLook &look);
QSize pillSize(const PillLook &look);

class SiteStatusPill : public Pill {
    Q_OBJECT
public:
    explicit SiteStatusPill(const QString &status, QWidget *parent = nullptr);
};

} // namespace zelto
