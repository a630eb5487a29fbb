#pragma once

// The per-window command bus: menus, toolbar buttons and views post a navigation request (a
// screen's raw value) or an action word; the window that owns the bus carries it out on its own
// state. What a request does is decided by one pure table, `dispatch`.

#include "app/state/studio_screen.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zentra {

enum class BusRequestKind { navigate, action };

struct BusRequest {
    BusRequestKind kind = BusRequestKind::action;
    QString value;
};

enum class ShellEffect {
    ignore,
    selectScreen,      // `screen` names it
    openProject,
    saveProject,
    openReport,
    saveReport,
    exportToTablet,
    presentOnTablet,
    openImporter,
    createDataset,
    showInspector,
    toggleInspector,
};

struct ShellCommand {
    ShellEffect effect = ShellEffect::ignore;
    std::optional<StudioScreen> screen;

    friend bool operator==(const ShellCommand&, const ShellCommand&) = default;
};

// Navigation: a screen's exact raw value selects it, anything else is ignored. Actions: "new"
// selects the overview; "open", "save", "openReport", "saveReport", "exportToIPad" and
// "shareForReview", "presentOnIPad", "import", "createDataset", "showInspector",
// "toggleInspector"; any other word is ignored.
ShellCommand dispatch(const BusRequest& request);

class CommandBus final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void navigate(const QString& screen) { post({BusRequestKind::navigate, screen}); }
    void action(const QString& word) { post({BusRequestKind::action, word}); }
    // Synchronous: the window has carried the request out when this returns.
    void post(const BusRequest& request) { emit command(dispatch(request)); }

signals:
    void command(const zentra::ShellCommand& command);
};

}  // namespace zentra
