// The memory notes against the demo vaults: a note with links and
// backlinks, its editor, the link picker, the save-to-memory sheet of a chat
// message, a suggestion card and the auto-suggest sheet.

#include "tools/screenshots/shots.h"

#include "zelto/core/memory_store.h"
#include "zelto/screens/memory/memory_graph_view.h"
#include "zelto/screens/memory/memory_note_screen.h"
#include "zelto/screens/memory/memory_save_sheet.h"
#include "zelto/screens/memory/memory_screen.h"
#include "zelto/widgets/message_bubble.h"

#include <QPainter>
#include <QScrollArea>

namespace shots {

namespace {

// One received bubble of the room list, painted as the list paints it.
class BubbleRow : public QWidget {
public:
    explicit BubbleRow(zelto::Message m) : message_(std::move(m)) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0xF1, 0xF5, 0xF9));
        setPalette(pal);
    }

protected:
    // The layout is computed afresh on each paint, so it follows the current width. The 32 pixels
    // taken off are a margin of 16 on both sides, matched by the translate: a 400 pixel row gives
    // a 368 pixel bubble area.
    void paintEvent(QPaintEvent *) override {
        zelto::BubbleParams params;
        params.message = message_;
        params.showSender = true;
        const qreal w = width() - 32;
        const zelto::BubbleLayout l = zelto::MessageBubble::layout(params, w, width());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(16, 24);
        zelto::MessageBubble::paint(p, l, nullptr);
    }

private:
    zelto::Message message_;
};

} // namespace

// Signs in, loads the memory store once and then walks through the memory screens for each window
// size. Within a size the shots share one navigator, whose bottom page stays in place while other
// pages and sheets are opened over it and dropped by closeAll. A step that fails is reported by
// name, and the run goes on where later shots do not depend on it. The demo session lasts from
// signedInApp to signOut.
void shootMemoryNotes(Shooter &shots, const QString &email, const QString &password) {
    using zelto::Json;
    zelto::loadIconFonts();
    // Signed in through the app, so that the demo server answers the vault actions.
    auto app = signedInApp(shots, 1280, 800, email, password, "for the memory notes");
    if (!app) return;
    auto &store = zelto::MemoryStore::I();
    // Awaited to the end, because the note is picked from the store on the next lines and the
    // suggestions are read from it later.
    testing_support::await(store.load(true));
    // The personal note with the most links, so that both sections show.
    std::optional<zelto::MemoryNote> note;
    // The comparison is strict, so the first of several equals wins: with 2, 5 and 5 links the
    // second note is taken. The note is copied, so it does not depend on the store's list
    // afterwards.
    for (const zelto::MemoryNote &n : store.personal.value().notes)
        if (!note || n.links.size() > note->links.size()) note = n;
    // The logout is awaited while the app still exists; only then is the app destroyed and the
    // event queue run. Both ways out after a successful sign-in go through here.
    const auto signOut = [&app] {
        testing_support::await(zelto::Session::I().logout());
        app.reset();
        pumpEvents();
    };
    if (!note) {
        shots.fail(QStringLiteral("memory notes: the demo vault is empty"));
        signOut();
        return;
    }
    const zelto::Message message = zelto::Message::fromJson(
        Json{{"id", 9601}, {"conversation_id", 9401}, {"sender_name", "Rui Costa"},
             {"body", "Decision: the bracket drawings freeze on Friday.\nTolerances stay at ±0.1 mm."},
             {"created_at", "2026-03-04 09:12:00"}},
        9401);
    // Pops back to the first page and not further, because that page is the context for the next
    // sheets. Pointers to pages pushed above it must not be used after this call.
    const auto closeAll = [] {
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        pumpEvents();
    };
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        framework::detach(nav->push(page, QStringLiteral("home")));
        window.show();

        // The call is detached, yet the viewer is read from the navigator right after it, so the
        // page has to be pushed before the coroutine first suspends.
        framework::detach(zelto::openMemoryNote(page, *note));
        auto *screen = qobject_cast<zelto::MemoryNoteScreen *>(nav->currentPage());
        // The viewer counts as ready only when its note is the full one, not merely present. A
        // null cast takes the same failure path, and the rest of this size is skipped, since the
        // editor and the link picker both need this screen.
        if (!screen || !pumpUntil([screen] { return screen->note() && screen->note()->full; }, 10s)) {
            shots.fail(QStringLiteral("memory note viewer"));
            closeAll();
            continue;
        }
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("memory-note-viewer"));

        // The editor is opened on the viewer already shown, and the picker after it on the same
        // screen, so closeAll must wait until all three shots are taken.
        framework::detach(screen->startEdit());
        if (!pumpUntil([screen] { return screen->editing(); }, 10s)) shots.fail(QStringLiteral("memory note editor"));
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("memory-note-editor"));

        framework::detach(screen->pickLink());
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("memory-link-picker"));
        closeAll();

        framework::detach(zelto::saveMessageToMemory(page, message, QStringLiteral("Design review")));
        pumpUntil([] { return false; }, 400ms);
        shots.shoot(&window, size, QStringLiteral("memory-save-sheet"));
        closeAll();

        // The suggestions of the demo vault as the memory screen lists them.
        auto *cards = new QWidget;
        auto *col = new QVBoxLayout(cards);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(12);
        // The cards are built straight from the store's list, without the memory screen. An empty
        // list is reported as a failure, though the page is still shot.
        for (const zelto::MemorySuggestion &s : store.suggestions.value()) col->addWidget(new zelto::detail::SuggestionCard(s));
        if (store.suggestions.value().isEmpty()) shots.fail(QStringLiteral("memory suggestions: none in the demo vault"));
        // The stretch takes up the spare height, so the cards keep their own size at the top.
        col->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(cards);
        framework::detach(nav->push(scroll, QStringLiteral("memory-suggestions")));
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("memory-suggestions"));

        // The sheet takes the suggestions page as its context, so that page stays pushed until
        // this shot is done.
        framework::detach(zelto::showMemoryAutoSuggest(scroll));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("memory-auto-suggest"));
        closeAll();

        // The vault screen: the list, the graph with a selected note (its
        // links lit, its card and the pulses), the company vault.
        auto *vaults = new zelto::MemoryScreen(zelto::MemoryVault::personal, {});
        framework::detach(nav->push(vaults, QStringLiteral("screen:memory")));
        // Waits for the state named "notes", so that a list still loading is not what gets shot.
        if (!pumpUntil([vaults] { return vaults->contentState() == QLatin1String("notes"); }, 10s))
            shots.fail(QStringLiteral("memory screen: no notes listed"));
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("memory-screen-list"));
        vaults->setGraphMode(true);
        // Fetched after graph mode is switched on and checked for null before use. Node positions
        // come later than the view itself, hence the separate wait of up to 20 seconds.
        auto *graph = vaults->graphView();
        if (!graph || !pumpUntil([graph] { return graph->hasPositions(); }, 20s)) {
            shots.fail(QStringLiteral("memory graph: no layout"));
        } else {
            // Looks for the best connected node that stands for a note; other nodes are passed
            // over whatever their degree. With degrees 6 (no note), 2 and 4 the third node is
            // chosen, and a tie keeps the earlier one.
            int best = -1;
            for (int i = 0; i < graph->g().nodes.size(); ++i)
                if (graph->g().nodes[i].note && (best < 0 || graph->g().nodes[i].degree > graph->g().nodes[best].degree)) best = i;
            graph->tapNode(best);
            pumpUntil([] { return false; }, 700ms);
            shots.shoot(&window, size, QStringLiteral("memory-screen-graph"));
        }
        // Graph mode is left before the vault changes, so the company vault is shot as a list.
        vaults->setGraphMode(false);
        vaults->setVault(zelto::MemoryVault::company);
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("memory-screen-company"));
        closeAll();

        // An assistant reply with the notes it consulted.
        const zelto::Message reply = zelto::Message::fromJson(
            Json{{"id", 9602}, {"conversation_id", 9401}, {"sender_name", "ZELTO AI"}, {"sender_is_agent", true},
                 {"body", "The Osaka fair budget was approved; the discount policy applies to fair orders."},
                 {"created_at", "2026-03-04 09:14:00"},
                 {"ai_runtime", {{"memory_refs", Json::array({Json{{"id", 100}, {"title", "Projeto Aurora"}},
                                                             Json{{"id", 106}, {"title", "Feira de Osaka"}},
                                                             Json{{"id", 5004}, {"title", "Missão da empresa"}, {"vault", "company"}}})}}}},
            9401);
        // Two of the reply's references carry no vault and the third names the company vault, so
        // the row shows both kinds.
        framework::detach(nav->push(new BubbleRow(reply), QStringLiteral("memory-refs")));
        pumpUntil([] { return false; }, 100ms);
        shots.shoot(&window, size, QStringLiteral("memory-refs-row"));
        closeAll();
    }
    // Signed out again, so the next screens start from the login screen.
    signOut();
}

} // namespace shots
