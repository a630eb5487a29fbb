/*
 * Supplies the rows of the menu bar as plain data, with no widgets or handlers. A row's kind says
 * how to read its value: a screen's raw value for navigate, an action word for action, and nothing
 * for the other kinds, which say enough by themselves. The list is built on the first call and
 * shared by reference afterwards. Row order is menu order, so moving a row moves its item.
 */
#include "app/shell/menu_table.h"

namespace zentra {

// A title alone does not identify a row: "Create New Dataset…" and "Import Data…" stand in both
// File and Data, with the same action word in each.
const std::vector<MenuItemSpec>& menuTable() {
    using K = MenuItemKind;
    // A function-local static is initialised once, even if threads race for the first call, so
    // later calls only hand out the reference.
    static const std::vector<MenuItemSpec> table = [] {
        // Titles hold characters such as "…", which is three bytes in UTF-8; a Latin-1 conversion
        // would show it as three wrong characters.
        auto S = [](const char* s) { return QString::fromUtf8(s); };
        // The "&" marks the Alt letter, so "&File" opens with Alt+F. The letters F, V, D, A, R, W
        // and H all differ, and a new menu needs one that is still free.
        const QString file = S("&File"), view = S("&View"), data = S("&Data"), analyze = S("&Analyze"),
                      report = S("&Report"), window = S("&Window"), help = S("&Help");
        // Where an item appears in two menus, only the File row carries the shortcut: Qt treats
        // one key sequence on two enabled actions of a window as ambiguous and triggers neither.
        // The lab row is listed in every mode, so leaving it out is up to the code that reads the
        // table.
        std::vector<MenuItemSpec> t{
            {file, S("New Project"), QKeySequence(QStringLiteral("Ctrl+N")), K::action, S("new")},
            {file, S("Open Project…"), QKeySequence(QStringLiteral("Ctrl+O")), K::action, S("open")},
            {file, {}, {}, K::separator, {}},
            {file, S("Import Data…"), QKeySequence(QStringLiteral("Ctrl+I")), K::action, S("import")},
            {file, S("Create New Dataset…"), QKeySequence(QStringLiteral("Ctrl+Shift+N")), K::action, S("createDataset")},
            {file, {}, {}, K::separator, {}},
            {file, S("Save Project…"), QKeySequence(QStringLiteral("Ctrl+S")), K::action, S("save")},
            {file, {}, {}, K::separator, {}},
            {file, S("Settings…"), QKeySequence(QStringLiteral("Ctrl+,")), K::settings, {}},
            {file, S("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), K::quit, {}},
            {view, S("Toggle Setup Inspector"), QKeySequence(QStringLiteral("Ctrl+Alt+I")), K::action, S("toggleInspector")},
            {data, S("Create New Dataset…"), {}, K::action, S("createDataset")},
            {data, S("Import Data…"), {}, K::action, S("import")},
            {data, S("Data Preview"), {}, K::navigate, S("dataPreview")},
            {data, S("Prepare Data"), {}, K::navigate, S("dataPrep")},
            {data, {}, {}, K::separator, {}},
            {data, S("Variable Roles (Instrument Map)"), {}, K::navigate, S("instrumentMap")},
            {data, S("Variable Types"), {}, K::navigate, S("variableTypes")},
            {data, S("Data Quality"), {}, K::navigate, S("dataQuality")},
            {analyze, S("Descriptives & Explore"), {}, K::navigate, S("descriptives")},
            {analyze, S("Compare Means"), {}, K::navigate, S("inferential")},
            {analyze, S("Correlation"), {}, K::navigate, S("correlation")},
            {analyze, S("Regression"), {}, K::navigate, S("regression")},
            {analyze, S("Nonparametric & Categorical"), {}, K::navigate, S("nonparametric")},
            {analyze, S("Scale & Reliability"), {}, K::navigate, S("scalesReliability")},
            {analyze, S("Data Reduction"), {}, K::navigate, S("dataReduction")},
            {analyze, S("Multivariate"), {}, K::navigate, S("multivariate")},
            {analyze, S("SEM & CFA"), {}, K::navigate, S("sem")},
            {analyze, S("Survey Design"), {}, K::navigate, S("survey")},
            {analyze, {}, {}, K::separator, {}},
            {analyze, S("Multilevel"), {}, K::navigate, S("multilevel")},
            {analyze, S("Latent Class"), {}, K::navigate, S("latentClass")},
            {analyze, S("Survival"), {}, K::navigate, S("survival")},
            {report, S("Findings (Report Builder)"), {}, K::navigate, S("findings")},
            {report, S("Technical Appendix"), {}, K::navigate, S("technicalAppendix")},
            {report, {}, {}, K::separator, {}},
            {report, S("Export to Tablet…"), {}, K::action, S("exportToIPad")},
            {report, S("Present on Tablet…"), {}, K::action, S("presentOnIPad")},
            {report, {}, {}, K::separator, {}},
            {report, S("PDF / Word / Share…"), QKeySequence(QStringLiteral("Ctrl+E")), K::navigate, S("export")},
            {report, {}, {}, K::separator, {}},
            {report, S("Open Report Draft…"), {}, K::action, S("openReport")},
            {report, S("Save Report Draft…"), {}, K::action, S("saveReport")},
            {window, S("Veritrace Zentra"), QKeySequence(QStringLiteral("Ctrl+0")), K::newWindow, {}},
            {help, S("Check for Updates…"), {}, K::updateCheck, {}},
            {help, {}, {}, K::separator, {}},
            {help, S("Veritrace Zentra Guide"), QKeySequence(QStringLiteral("Ctrl+?")), K::navigate, S("userGuide")},
            {help, S("About Veritrace Zentra"), {}, K::about, {}},
            {help, S("Linux Tools Demo (Lab)"), {}, K::toolsPanel, {}},
        };
        return t;
    }();
    return table;
}

}  // namespace zentra
