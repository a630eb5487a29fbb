#include <QApplication>
#include <QSettings>

#include "app/screens/shared/brand_icon.h"
#include "app/kit/palette.h"
#include "app/platform/language_model_server.h"
#include "app/shell/main_window.h"
#include "app/state/app_info.h"
#include "app/state/drafting_card.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(zentra::AppInfo::displayName());
    QApplication::setOrganizationName(QStringLiteral("Zentra"));
    if (const auto icon = zentra::ZentraBrandIcon::image()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    zentra::applyAppearance(app, zentra::appearanceSettingFromRaw(
                                     QSettings().value(QStringLiteral("zentra.spike.appearance"), QStringLiteral("system")).toString()));
    // The drafting cards and the packet's plain-language pass ask the server named in Settings.
    zentra::setDraftingBackendProvider(zentra::draftingBackendFromSettings);
    auto* window = new zentra::MainWindow(zentra::desktopPlatform());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return QApplication::exec();
}
