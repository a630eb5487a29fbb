/*
 * Turns one bus request into the command a window carries out, reading only the request and
 * changing no state. A navigation value is looked up as a screen, while an action word is
 * compared, case included, with a fixed list.
 */
#include "app/state/command_bus.h"

namespace zentra {

ShellCommand dispatch(const BusRequest& request) {
    // Both paths end in a default command, effect ignore with no screen, when nothing matches.
    // Navigation returns before the action words, so a navigate request holding "save" never
    // saves.
    if (request.kind == BusRequestKind::navigate) {
        if (auto screen = fromRawValue<StudioScreen>(request.value)) return {ShellEffect::selectScreen, screen};
        return {};
    }
    const QString& w = request.value;
    // The one action word that also fills in a screen.
    if (w == QLatin1String("new")) return {ShellEffect::selectScreen, StudioScreen::overview};
    if (w == QLatin1String("open")) return {ShellEffect::openProject, std::nullopt};
    if (w == QLatin1String("save")) return {ShellEffect::saveProject, std::nullopt};
    if (w == QLatin1String("openReport")) return {ShellEffect::openReport, std::nullopt};
    if (w == QLatin1String("saveReport")) return {ShellEffect::saveReport, std::nullopt};
    if (w == QLatin1String("exportToIPad") || w == QLatin1String("shareForReview"))
        return {ShellEffect::exportToTablet, std::nullopt};
    if (w == QLatin1String("presentOnIPad")) return {ShellEffect::presentOnTablet, std::nullopt};
    if (w == QLatin1String("import")) return {ShellEffect::openImporter, std::nullopt};
    if (w == QLatin1String("createDataset")) return {ShellEffect::createDataset, std::nullopt};
    if (w == QLatin1String("showInspector")) return {ShellEffect::showInspector, std::nullopt};
    if (w == QLatin1String("toggleInspector")) return {ShellEffect::toggleInspector, std::nullopt};
    return {};
}

}  // namespace zentra
