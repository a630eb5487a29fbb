#include <QApplication>

#include "app/screens/shared/brand_icon.h"
#include "app/platform/language_model_server.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_appearance.h"
#include "app/shell/shell_bootstrap.h"
#include "app/state/app_info.h"
#include "app/state/drafting_card.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(zentra::AppInfo::displayName());
    QApplication::setOrganizationName(QStringLiteral("Zentra"));
    // First, once the settings have their names: the tip store and the start-up log lines.
    zentra::ShellBootstrap::configure();
    if (const auto icon = zentra::ZentraBrandIcon::image()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    zentra::ShellAppearance::applyStored();
    // The drafting cards and the packet's plain-language pass ask the server named in Settings.
    zentra::setDraftingBackendProvider(zentra::draftingBackendFromSettings);
    auto* window = new zentra::MainWindow(zentra::desktopPlatform());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return QApplication::exec();
}
