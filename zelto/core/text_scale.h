#pragma once
// The user's text size: one of four factors, kept per signed-in user with an
// installation-wide fallback, and AppTextScale, the frame that applies it to
// the screen inside it.

#include "framework/observable.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

namespace zelto {

class TextScale {
public:
    TextScale() = delete;

    // The allowed factors by index; index 1 (1.0) is the default.
    static constexpr std::array<double, 4> kFactors{0.9, 1.0, 1.15, 1.3};
    static constexpr int kDefaultIndex = 1;
    static inline const QString kGlobalKey = QStringLiteral("text_scale");
    static inline const QString kUserKeyPrefix = QStringLiteral("text_scale_u");

    // The factor in force; always one of kFactors.
    static framework::Observable<double> &value();

    // Index of the allowed factor nearest to `x` (ties keep the lower index; not a number: 1).
    static int indexOf(double x);
    // The label of the index of `x` ("Pequeno", "Padrão", "Grande", "Muito grande").
    static QString label(double x);
    // The per-user key of `userId` ("text_scale_u42").
    static QString userKey(qint64 userId);

    // Reads the factor of the signed-in user, else the installation's, else 1.0.
    static QCoro::Task<void> load();
    // Shows the allowed factor nearest to `x` at once, then stores it.
    static QCoro::Task<void> set(double x);
    // One step up or down, stopping at the ends.
    static QCoro::Task<void> bigger();
    static QCoro::Task<void> smaller();
    static QCoro::Task<void> reset();
};

// Frames one child with the user's text size. At 1.0 the child is left as it
// is; otherwise the body size and the theme's text styles of the whole subtree
// are scaled (through a style sheet on the frame, the one way Qt passes a
// size down under the application's style sheet).
class AppTextScale : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinFactor = 0.8;
    static constexpr double kMaxFactor = 2.2;

    explicit AppTextScale(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    // The factor applied now (1.0 while nothing is scaled).
    double appliedFactor() const { return applied_; }

    // The factor the child sees: the inherited text scaling (none: 1.0)
    // times `factor`, within 0.8 .. 2.2.
    static double effectiveFactor(std::optional<double> inherited, double factor);

private:
    void apply();

    QPointer<QWidget> child_;
    framework::Subscription subscription_;
    double applied_ = 1.0;
};

} // namespace zelto
