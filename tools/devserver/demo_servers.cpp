/*
 * Runs the demo's servers on the local machine and hands each request down a chain of answerers,
 * the first that has an answer winning. start() loads the workspace, takes up or makes the
 * session, gives one token to the parts that check it, then opens a server per table row and the
 * update server last. The ports in use, the session and the sign-up accounts live in state_, which
 * saveState() writes out. Messages shown to the client are remembered on their way out, so that a
 * later quote can be looked up by conversation and id.
 */
#include "tools/devserver/demo_servers.h"
#include "tools/devserver/demo_account.h"  // account deletion
#include "tools/devserver/demo_map_tiles.h"  // the maps' tiles
#include "tools/devserver/demo_social.h"

#include "tools/devserver/demo_whats_new.h"
#include "tools/devserver/demo_wiki.h"
#include "tools/devserver/demo_work.h"
#include "tools/devserver/demo_documents.h"  // --slow-files
#include "tools/devserver/demo_announcements.h"
#include "tools/devserver/demo_purchases.h"
#include "tools/devserver/demo_tasks.h"
#include "tools/devserver/demo_albums.h"  // albums
#include "tools/devserver/demo_rich.h"    // rich messages
#include "tools/devserver/demo_contacts.h"
#include "tools/devserver/demo_voice.h"
#include "tools/devserver/demo_notify.h"

#include "testing/fake_chat_sends.h"

#include <QRandomGenerator>

#include <cstdio>
#include <cstring>
#include <functional>

namespace devserver {

namespace {

using Answer = std::function<FakeResponse(const RecordedRequest &)>;

// Wraps a service's answers so that each request is logged.
testing_support::FakeServer::Handler logged(const char *name, Answer answer) {
    // The closure owns the answer, as the server calls it long after start() has returned. It
    // keeps only the pointer to the name, so that text must live as long as the server; the table
    // passes literals.
    return [name, answer = std::move(answer)](const RecordedRequest &request) {
        FakeResponse response = answer(request);
        const QString action = request.queryValue(QStringLiteral("action"));
        // Printed after the answer is made, since the line ends with its status: "[chat] POST
        // /modules/chat/api action=bootstrap -> 200". Of the query only the action is shown.
        std::fprintf(stderr, "[%s] %s %s%s -> %d\n", name, qPrintable(request.method), qPrintable(request.path),
                     action.isEmpty() ? "" : qPrintable(QStringLiteral(" action=") + action), response.status);
        std::fflush(stderr);
        return response;
    };
}

} // namespace

QString DemoServers::randomText(int length) {
    // Left out are l, o, I, O, 0 and 1, which are easily misread. That leaves 24 + 24 + 8 = 56
    // characters.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // sizeof counts the closing zero too, so 57 - 1 = 56 is the bound and the index runs from 0 to
    // 55. A length of 0 gives an empty text.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return out;
}

// The hook captures this object, so a call after its end would use a dangling pointer. The
// accounts are read and put back as they are, because accounts and hook can only be set together
// here.
DemoServers::~DemoServers() {
    // The sign-up accounts outlive these servers in the process; their hook must not.
    setDemoSignedUpAccounts(demoSignedUpAccounts(), nullptr);
}

// Leaves state_ complete whatever the file held: token and cookie are made only where they are
// empty, so a kept session goes on and a client signed in before the restart stays signed in.
void DemoServers::loadState() {
    state_ = DemoState();
    if (!statePath_.isEmpty() && !freshState_) {
        QString problem;
        if (!state_.load(statePath_, problem)) {
            std::fprintf(stderr, "zelto_devserver: %s; starting clean\n", qPrintable(problem));
            // Drops whatever a failed load() had already filled in, so no half-read session is
            // mixed with new values.
            state_ = DemoState();
        }
    }
    if (state_.token.isEmpty()) state_.token = QStringLiteral("demo-") + randomText(24);
    if (state_.cookie.isEmpty()) state_.cookie = randomText(32);
    // From here on the sign-up code holds the current accounts; the copy in state_ is refreshed by
    // saveState() just before it writes.
    setDemoSignedUpAccounts(state_.accounts, [this] { saveState(); });
}

// Does nothing without a state path. A failed write is only reported, and the servers run on with
// the state in memory.
void DemoServers::saveState() {
    if (statePath_.isEmpty()) return;
    state_.accounts = demoSignedUpAccounts();
    QString error;
    if (!state_.save(statePath_, error)) std::fprintf(stderr, "zelto_devserver: %s\n", qPrintable(error));
}

// Looks only at successful answers that carry a conversation's messages. A message shown again
// replaces its earlier entry, so a quote follows the latest form the client saw.
void DemoServers::noteShown(const RecordedRequest &request, const FakeResponse &response) {
    if (response.status != 200 || request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api")) return;
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action != u"open_conversation" && action != u"load_older_messages") return;
    // Parsing without exceptions turns a broken body into a discarded value, which the is_object()
    // test then rejects.
    const auto body = nlohmann::ordered_json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
    if (!body.is_object()) return;
    // A client with the message cache gets its bodies under "messages_delta", others under
    // "messages"; an answer may lack either.
    for (const char *key : {"messages", "messages_delta"}) {
        const auto list = body.find(key);
        if (list == body.end() || !list->is_array()) continue;
        for (const auto &m : *list) {
            if (!m.is_object() || !m.value("id", Json()).is_number_integer()) continue;
            // The message's own conversation id counts first; the one the client asked for is used
            // when the message has none.
            const qint64 conversation = m.value("conversation_id", Json()).is_number_integer() ? m["conversation_id"].get<qint64>()
                                                                                              : request.formValue(QStringLiteral("conversation_id")).toLongLong();
            shown_[conversation][m["id"].get<qint64>()] = testing_support::FakeChatSends::replyToOf(m);
        }
    }
}

// The message finder that start() gives to services_ and ops_. Empty means that this run has not
// shown that message in that conversation; the caller gets a copy.
std::optional<nlohmann::ordered_json> DemoServers::shownMessage(qint64 conversationId, qint64 messageId) const {
    const auto c = shown_.find(conversationId);
    if (c == shown_.end()) return std::nullopt;
    const auto m = c->second.find(messageId);
    if (m == c->second.end()) return std::nullopt;
    return m->second;
}

// Two cases lead to the header: a sign-in that succeeded, whatever cookie came along, and a
// request with the right token but without the current cookie. Other answers leave unchanged.
void DemoServers::giveCookie(const RecordedRequest &request, FakeResponse &response) const {
    const QByteArray mine = QByteArray(kCookieName) + '=' + state_.cookie.toUtf8();
    bool signIn = false;
    if (response.status == 200 && request.method == QLatin1String("POST") &&
        (request.path.endsWith(QLatin1String("/api/mobile/login.php")) || request.path.endsWith(QLatin1String("/api/mobile/social_exchange.php")))) {
        const auto body = nlohmann::ordered_json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
        // The status alone does not make a sign-in: the body must also say ok and hold a token as
        // text.
        signIn = body.is_object() && body.value("ok", false) == true && body.value("token", Json()).is_string();
    }
    if (!signIn) {
        // A signed-in request without the cookie gets it, so a client that
        // only holds a token learns it too.
        if (request.header("Authorization") != "Bearer " + state_.token.toUtf8()) return;
        // A header "a=1; RIVUDAVAZARE=x" splits into "a=1" and " RIVUDAVAZARE=x", hence the trim.
        // Name and value are compared together, so a cookie left from another session does not
        // match and is replaced.
        for (const QByteArray &part : request.header("Cookie").split(';'))
            if (part.trimmed() == mine) return;
    }
    response.withHeader("Set-Cookie", mine + "; Path=/; HttpOnly; SameSite=Lax");
}

// Call it once, and after keepStateIn(), whose path loadState() reads. Servers and environment are
// appended to, and on failure those already listening stay in servers_ until this object goes.
bool DemoServers::start(const QString &workspacePath, const QString &password, bool log, QString &error,
                        std::chrono::milliseconds colleagueEvery) {
    if (!services_.load(workspacePath, error)) return false;
    // A login form without a password field reads as an empty text, which would match an empty
    // password.
    if (password.isEmpty()) {
        error = QStringLiteral("the password must not be empty");
        return false;
    }
    loadState();
    // Read only after loadState(), which restores or makes it. All parts must get this same token,
    // or a signed-in client would be refused by some of them.
    const QString token = state_.token;
    services_.setCredentials(password, token);
    services_.setMessageFinder([this](qint64 c, qint64 m) { return shownMessage(c, m); });
    ops_.setMessageFinder([this](qint64 c, qint64 m) { return shownMessage(c, m); });
    if (!ops_.load(workspacePath, error)) return false;
    ops_.setToken(token);
    shell_.setToken(token);
    home_.setToken(token);
    calls_.setToken(token);
    office_.setToken(token);
    work_.setToken(token);
    reports_.setToken(token);
    partners_.setToken(token);
    // The innermost link of the chat chain, reached when calls_, shell_ and ops_ have passed the
    // request on.
    const Answer chatServices = [this](const RecordedRequest &r) {
        if (auto voice = DemoVoice::answer(r)) return *voice;
        if (auto credits = demoCreditsPage(r)) return *credits;
        return services_.chat(r);
    };
    // The same for the back office. The order decides where two parts know the same path;
    // services_ comes last because it answers the rest with a 404.
    const Answer revaveServices = [this](const RecordedRequest &r) {
        if (auto card = partners_.revave(r)) return *card;  // the own business card's template
        if (auto office = office_.answer(r)) return *office;
        if (auto reports = reports_.answer(r)) return *reports;
        if (auto work = work_.answer(r)) return DemoDocuments::slowed(r, *std::move(work));  // --slow-files
        if (auto wiki = DemoWiki::answer(r)) return *wiki;
        if (auto tasks = DemoTasks::answer(r)) return *tasks;  // the task board
        if (auto purchases = DemoPurchases::answer(r)) return *purchases;
        if (auto announcements = DemoAnnouncements::answer(r)) return *announcements;
        if (auto notes = demoWhatsNew(r)) return *notes;
        if (auto tile = DemoMapTiles::answer(r)) return *tile;  // the back-office map layers
        if (auto pages = DemoSocial::serveRevave(r)) return *pages;  // back-office pages from messages
        if (auto account = demoAccountDeletion(r)) return *account;
        if (auto notify = demoNotifyPrefs(r)) return *notify;
        if (auto mailNotify = DemoMail::saasAnswer(r)) return *mailNotify;
        return services_.revave(r);
    };

    // The name is more than a label for the log: it is the key of the kept port in state_.ports
    // and is compared below to wire up the server. A new name loses the saved port.
    struct Service {
        const char *variable;
        const char *name;
        Answer answer;
    };
    const Service table[] = {
        {"ZELTO_CHAT_BASE", "chat", [this, chatServices](const auto &r) {
             // Comes before calls_ answers, so that shell_ also sees the requests that never reach
             // its chat().
             shell_.noteCallRequest(r);
             if (auto call = calls_.answer(r)) return *call;
             // Each layer gets the next one as a function and decides whether to call it. The
             // messages are noted from the outermost answer, which is what the client really
             // receives.
             FakeResponse answer = shell_.chat(r, [this, chatServices](const auto &n) { return ops_.chat(n, chatServices); });
             noteShown(r, answer);
             return answer;
         }},
        {"ZELTO_REVAVE_BASE", "revave", [this, revaveServices](const auto &r) {
             // From the outside in: home_, shell_, ops_, then the services above. The cookie is
             // added last, to the finished answer.
             FakeResponse answer = home_.revave(r, [this, revaveServices](const auto &m) {
                 return shell_.revave(m, [this, revaveServices](const auto &n) { return ops_.revave(n, revaveServices); });
             });
             giveCookie(r, answer);
             return answer;
         }},
        {"ZELTO_QUENDA_BASE", "quenda", [this](const auto &r) {
             if (auto partners = partners_.answer(r)) return *partners;
             return services_.routes("quenda", r);
         }},
        {"ZELTO_MAIL_BASE", "mail", [this](const auto &r) {
             if (auto mail = mail_.answer(r)) return *mail;
             return services_.routes("mail", r);
         }},
        // the base maps' tiles (both hosts on one server; see the environment below)
        {"ZELTO_OSM_TILE_BASE", "tiles", [](const auto &r) {
             if (auto tile = DemoMapTiles::answer(r)) return *tile;
             if (auto photo = DemoPurchases::photoAnswer(r)) return *photo;  // a purchase photo on another port
             return FakeResponse::text("no tile", 404);
         }},
    };
    for (const Service &s : table) {
        auto server = std::make_unique<testing_support::FakeServer>();
        server->setFallback(log ? logged(s.name, s.answer) : testing_support::FakeServer::Handler(s.answer));
        // Nobody reads what a long-running server recorded.
        QObject::connect(server.get(), &testing_support::FakeServer::requestReceived, server.get(),
                         [raw = server.get()] { raw->clearRequests(); });
        // The port of the last run, so the client's addresses stay right; another when it is taken.
        const auto kept = state_.ports.find(s.name);
        const quint16 wanted = kept == state_.ports.end() ? 0 : kept->second;
        // Without a kept port (0) the first start is skipped; with a kept port that is taken, the
        // second one tries again without a wish. Only when that fails too does start() give up.
        if (!(wanted && server->start(wanted)) && !server->start()) {
            error = QStringLiteral("cannot listen on 127.0.0.1 for %1").arg(QLatin1String(s.name));
            return false;
        }
        if (wanted && server->port() != wanted)
            std::fprintf(stderr, "zelto_devserver: port %u of %s is taken, %s now listens on %u\n", unsigned(wanted), s.name, s.name,
                         unsigned(server->port()));
        // The port really in use is kept: if 5000 was wanted and 5001 given, the next run asks for
        // 5001.
        state_.ports[s.name] = server->port();
        environment_ << qMakePair(QByteArray(s.variable), server->baseUrl().toString());
        // The address is known only once the server listens, so these parts can build their links
        // from here on and not earlier.
        if (std::strcmp(s.name, "revave") == 0) {
            DemoAlbums::setRevaveBase(server->baseUrl().toString());  // albums
            DemoWiki::setBase(server->baseUrl().toString());          // the wiki's pictures
            DemoSocial::setRevaveBase(server->baseUrl().toString());  // back-office pages from messages
            DemoAnnouncements::setRevaveBase(server->baseUrl().toString());  // pictures in announcements
        }
        if (std::strcmp(s.name, "tiles") == 0) {
            environment_ << qMakePair(QByteArray("ZELTO_GSI_TILE_BASE"), server->baseUrl().toString());
            DemoPurchases::setOtherPhotoBase(server->baseUrl().toString());
        }
        if (std::strcmp(s.name, "chat") == 0) {
            services_.attachRealtime(server.get(), colleagueEvery);
            DemoRich::setChatBase(server->baseUrl().toString());  // rich messages
            ops_.attach(server.get());
        }
        // Moving the pointer leaves the server where it is, so the raw pointers handed out above
        // stay valid. servers_ is declared after the parts its handlers use and is therefore
        // destroyed before them.
        servers_.push_back(std::move(server));
    }
    // the program's own updates
    const auto kept = state_.ports.find("updates");
    // Shares the port map with the table above, so no row there may be named "updates".
    if (!updates_.start(error, kept == state_.ports.end() ? 0 : kept->second)) return false;
    state_.ports["updates"] = updates_.port();
    environment_ << updates_.environment();
    // Saved once all ports are known; a start that failed on the way does not get here.
    saveState();
    return true;
}

} // namespace devserver
