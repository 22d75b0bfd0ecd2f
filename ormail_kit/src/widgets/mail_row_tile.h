#pragma once
// One row of a mail list, painted (the lists hold no widget per row): whom
// it is about (the sender, or the recipients in Sent and Drafts, a relayed
// name split into person and relay), the unread dot, the avatar or the
// selection circle, the thread's count, the flag and attachment marks, the
// date, and the subject with the snippet. Stateless: the list owns the
// selection and the actions, and asks leadingBox() whether a press hit the
// avatar.

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/l10n/l.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

#include <optional>

class QPainter;

namespace ormail_kit {

struct QTokens;

struct MailRowTile {
    static constexpr int kPadX = 14;
    static constexpr int kPadY = 8;
    static constexpr int kUnreadSlot = 10;
    static constexpr int kLeading = 36;
    static constexpr int kGap = 11;
    static constexpr QRgb kFlagColor = 0xFFF9AB00;
    static constexpr QRgb kSentDisc = 0xFFC8E6C9;
    static constexpr QRgb kSentInk = 0xFF1B5E20;

    MailRow row;
    QString folder;
    int count = 1;
    bool selected = false;
    bool selecting = false;
    bool active = false;

    // What the row shows, before drawing.
    struct Parts {
        bool sentSide = false;
        QString person;
        std::optional<QString> relay;
        QString avatarName;
        QString avatarAddress;
        qint64 moreRecipients = 0;  // " +n" after the recipient
        QString subject;            // "—" when empty
        QString snippet;
        QColor background;
        bool leftEdge = false;      // the accent edge of the row open in the pane
    };
    Parts parts(const QTokens &t) const;

    // The row's height for `base` (the list's font).
    static int height(const QFont &base);
    // Where the avatar (or selection circle) sits in a row drawn in `rect`.
    static QRect leadingBox(const QRect &rect);
    // Draws the row into `rect`; `photo` is the avatar's picture when one is known.
    void paint(QPainter &p, const QRect &rect, const QTokens &t, const L &l, const QFont &base,
               const QImage &photo = {}, qreal dpr = 1.0) const;
};

} // namespace ormail_kit
