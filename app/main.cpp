/*
 * Starts the desktop application, or passes a requested action to an instance that is already
 * running and exits. The action name is checked first, then offered over the intent socket, and
 * only when no server is there does start-up go on to settings, appearance and the window. From
 * then on, this process listens on the same socket, and its own start-up action and those received
 * later go through one delivery object.
 */
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "app/screens/shared/brand_icon.h"
#include "app/platform/intent_channel.h"
#include "app/platform/language_model_server.h"
#include "app/shell/intent_delivery.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_appearance.h"
#include "app/shell/shell_bootstrap.h"
#include "app/state/app_info.h"
#include "app/state/desktop_intents.h"
#include "app/state/drafting_card.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QSettings finds its store by the application and organization names, so both are set before
    // anything reads a setting.
    QApplication::setApplicationName(zentra::AppInfo::displayName());
    QApplication::setOrganizationName(QStringLiteral("Zentra"));
    // "zentra --intent <name>" (the launcher's desktop actions): a running instance carries the
    // request out and this process ends; with none running, this one starts and does it.
    const std::optional<QString> intent = zentra::intentArgument(QApplication::arguments());
    std::optional<zentra::BusRequest> intentRequest;
    if (intent) {
        intentRequest = zentra::intentRequest(*intent);
        // Checked before the hand-off, so an unknown name never reaches the running instance; it
        // exits with 2, while a request that was not taken exits with 1.
        if (!intentRequest) {
            QStringList names;
            for (const auto& known : zentra::desktopIntents()) names << known.name;
            std::fprintf(stderr, "zentra: unknown intent \"%s\" (known: %s)\n", intent->toUtf8().constData(),
                         names.join(QStringLiteral(", ")).toUtf8().constData());
            return 2;
        }
        switch (zentra::IntentChannel::handOff(zentra::IntentChannel::socketPath(), *intent)) {
        case zentra::IntentChannel::HandOff::delivered: return 0;
        case zentra::IntentChannel::HandOff::refused:
        case zentra::IntentChannel::HandOff::noAnswer:
            std::fprintf(stderr, "zentra: the running instance did not take the request\n");
            return 1;
        case zentra::IntentChannel::HandOff::noServer: break;
        }
    }
    // First, once the settings have their names: the tip store and the start-up log lines.
    zentra::ShellBootstrap::configure();
    if (const auto icon = zentra::ZentraBrandIcon::image()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    zentra::ShellAppearance::applyStored();
    // The drafting cards and the packet's plain-language pass ask the server named in Settings.
    zentra::setDraftingBackendProvider(zentra::draftingBackendFromSettings);
    auto* window = new zentra::MainWindow(zentra::desktopPlatform());
    // No one else deletes the window: it is made on the heap and frees itself when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Declared before the server that signals it, so it is destroyed after it on the way out of
    // main.
    zentra::IntentDelivery delivery;
    zentra::IntentServer intents(zentra::IntentChannel::socketPath());
    QObject::connect(&intents, &zentra::IntentServer::intentReceived, &delivery,
                     [&delivery](const zentra::BusRequest& request) { delivery.deliver(request); });
    // The signal is connected before listening starts, so no request can arrive without a
    // receiver. A failure here is only reported, and the window works on without the socket.
    if (!intents.listen()) {
        std::fprintf(stderr, "%s", intents.path().isEmpty()
                                       ? "zentra: no private runtime folder for the intent socket; desktop actions will "
                                         "start a new instance\n"
                                       : "zentra: desktop actions will start a new instance (no intent socket)\n");
    }
    // Still set only if no running instance was found. The zero timer holds the action back until
    // the event loop runs, after the window has been shown.
    if (intentRequest)
        QTimer::singleShot(0, &delivery, [&delivery, request = *intentRequest] { delivery.deliver(request); });
    return QApplication::exec();
}
