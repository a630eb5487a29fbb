/*
 * Holds the fixed table of outside requests and leads from a command line to a posting:
 * intentArgument picks out the name, intentRequest looks it up. An option without a value yields
 * an empty name, which matches no entry.
 */
#include "app/state/desktop_intents.h"

namespace zentra {

const std::vector<DesktopIntent>& desktopIntents() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<DesktopIntent> intents{
        {QStringLiteral("userGuide"), QStringLiteral("Open Zentra Guide"), {BusRequestKind::navigate, QStringLiteral("userGuide")}},
        {QStringLiteral("descriptives"), QStringLiteral("Open Descriptives"),
         {BusRequestKind::navigate, QStringLiteral("descriptives")}},
        {QStringLiteral("import"), QStringLiteral("Import Data in Zentra"), {BusRequestKind::action, QStringLiteral("import")}},
    };
    return intents;
}

std::optional<BusRequest> intentRequest(const QString& name) {
    for (const DesktopIntent& intent : desktopIntents())
        if (intent.name == name) return intent.request;
    return std::nullopt;
}

std::optional<QString> intentArgument(const QStringList& arguments) {
    const QString option = QStringLiteral("--intent");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The first occurrence decides, and the next argument is taken as the name whatever it
        // looks like.
        if (a == option) return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (a.startsWith(option + u'=')) return a.mid(option.size() + 1);
    }
    return std::nullopt;
}

}  // namespace zentra
