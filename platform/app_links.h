#pragma once
// Links of the program's own "zelto" scheme: the one the program was started
// with (a "zelto:" argument on its command line), and every later one,
// including links that a later start of the program hands over to this
// instance before it ends (through the runner's single-instance channel).
// Links that arrive while nobody listens wait for the first listener.

#include "framework/broadcast.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// What delivers the links; tests install a fake one.
class AppLinkSource {
public:
    virtual ~AppLinkSource() = default;
    // The link the program was started with, or none.
    virtual QCoro::Task<std::optional<QUrl>> initialLink() = 0;
    // Every later link, in the order they came, each on a later turn of the
    // event loop, until the subscription ends.
    [[nodiscard]] virtual framework::Subscription listen(std::function<void(const QUrl &)> fn) = 0;
};

class AppLinks final : public AppLinkSource {
public:
    // The program's own source.
    static AppLinks &I();
    // The source in force: the one a test installed, else I().
    static AppLinkSource &source();
    // Installs `source` process-wide (the caller keeps it); nullptr restores I().
    static void install(AppLinkSource *source);

    // The command line of this start (without the program path). From this
    // call on, the command lines that later starts hand over are read for
    // links too; links still waiting from before are dropped.
    void setStartArguments(const QStringList &args);

    QCoro::Task<std::optional<QUrl>> initialLink() override;
    [[nodiscard]] framework::Subscription listen(std::function<void(const QUrl &)> fn) override;

    // The arguments that are links of the "zelto" scheme, in order.
    static QList<QUrl> linksIn(const QStringList &args);

private:
    AppLinks() = default;
    void arrived(const QUrl &link);

    std::optional<QUrl> initial_;
    std::vector<QUrl> waiting_;
    framework::Broadcast<QUrl> later_;
    framework::Subscription handedOver_;
};

} // namespace platform
