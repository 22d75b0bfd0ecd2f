#pragma once
// Between the location features and the device's position: LocationAccess
// explains once per purpose why the app wants location, asks the system and
// guides the user to the settings when location is off or refused;
// PreciseLocation finds the best single fix within a short time.
//
// The dialogs are the screen's: the app installs the one that asks
// (setAsker; zelto/widgets/location_dialogs.h). Without one, every question
// counts as answered "Not now".

#include "zelto/core/location.h"

#include "platform/position_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

class LocationAccess {
public:
    // One choice dialog: "Not now" answers false, the confirm button true.
    struct Question {
        QString title;
        QString message;
        QString confirm;
        QString icon = QStringLiteral("location_off");  // a Material icon name
        bool operator==(const Question &) const = default;
    };
    using Asker = std::function<QCoro::Task<bool>(QPointer<QWidget> context, Question question)>;
    static void setAsker(Asker asker);

    // True when the position may be read now; may show dialogs over `context`.
    // Never fails: a failure on the way gives a toast and false.
    static QCoro::Task<bool> ensure(QPointer<QWidget> context, LocationPurpose purpose);
    // True when the permission is granted (while in use or always); false
    // otherwise and on any failure. Never asks, never shows anything.
    static QCoro::Task<bool> granted();
    // The best fix (PreciseLocation::best), after asking for full accuracy.
    static QCoro::Task<std::optional<platform::PositionFix>> current();

    // The explanation of a purpose; the key of its "explained" flag.
    static QString why(LocationPurpose purpose);
    // The three questions: location is off, why location (for a purpose), location refused.
    static Question offQuestion();
    static Question whyQuestion(LocationPurpose purpose);
    static Question refusedQuestion();
    static QString explainedKey(LocationPurpose purpose);

private:
    static QCoro::Task<bool> ask(QPointer<QWidget> context, Question question);
    static QCoro::Task<bool> ensureSteps(QPointer<QWidget> context, LocationPurpose purpose);
};

class PreciseLocation {
public:
    static constexpr framework::Duration kWait{12000};
    static constexpr framework::Duration kSingleLimit{10000};
    static constexpr double kGoodEnoughM = 15;
    static constexpr qint64 kMaxSkewS = 30;        // a fix further from now than this is stale
    static constexpr qint64 kMaxLastKnownMin = 5;

    // The best fix within 12 s, else one single request, else a recent last
    // known fix, else none. Never fails.
    static QCoro::Task<std::optional<platform::PositionFix>> best();
    // The stream settings of best: best accuracy, no distance filter.
    static platform::PositionStreamSettings settings();
    // False when the system allows only approximate positions; true otherwise and on failure.
    static QCoro::Task<bool> ensureFull();
};

} // namespace zelto
