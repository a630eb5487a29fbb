/*
 * Supplies the start page with its fixed lists and recent-project cards, and carries out what its
 * buttons ask for. A new-project or import action goes through a route when the shell has set one
 * and otherwise straight to the window state. Recent paths are read from the state on each request
 * and turned into cards by the model's cache. Ids tie the lists to the actions: the id of a
 * new-project entry selects a branch in the model, and a template's id is looked up to find its
 * screen. The blank grid has to be in place before a template's screen is selected.
 */
#include "app/state/screens/start_page_presenter.h"

#include "app/state/studio_state.h"

#include <QFileInfo>
#include <QTimeZone>

#include <limits>

namespace zentra {

// The switch has no default, so a compiler that checks enum switches can point out a mode added
// without a title. The empty return is reached only by a value outside the enumerators.
QString title(ZentraStartMode mode) {
    switch (mode) {
    case ZentraStartMode::home: return QStringLiteral("Home");
    case ZentraStartMode::newProject: return QStringLiteral("New Project");
    case ZentraStartMode::open: return QStringLiteral("Open Project");
    case ZentraStartMode::importData: return QStringLiteral("Import Data");
    case ZentraStartMode::veritrace: return QStringLiteral("Import from Veritrace");
    }
    return {};
}

// Gives an icon name, not text to display. The Veritrace mode and the Veritrace entry of
// newProjectActions() use the same name, so change both to keep them alike.
QString symbol(ZentraStartMode mode) {
    switch (mode) {
    case ZentraStartMode::home: return QStringLiteral("house");
    case ZentraStartMode::newProject: return QStringLiteral("plus.rectangle");
    case ZentraStartMode::open: return QStringLiteral("folder");
    case ZentraStartMode::importData: return QStringLiteral("tray.and.arrow.down");
    case ZentraStartMode::veritrace: return QStringLiteral("arrow.triangle.merge");
    }
    return {};
}

namespace StartPageLists {

// The list is built on the first call and then shared, so callers may keep the reference. Each id
// must match a branch of performNewProjectAction; an id without one gives an entry that does
// nothing.
const std::vector<ZentraNewProjectAction>& newProjectActions() {
    static const std::vector<ZentraNewProjectAction> all{
        {QStringLiteral("blank"), QStringLiteral("Blank spreadsheet"),
         QStringLiteral("Open an empty table and type values directly."), QStringLiteral("tablecells"), StartChip::neutral},
        {QStringLiteral("sample"), QStringLiteral("Sample dataset"),
         QStringLiteral("Explore a built-in dataset to try an analysis."), QStringLiteral("chart.bar.fill"), StartChip::green},
        {QStringLiteral("paste"), QStringLiteral("Paste data"), QStringLiteral("Paste rows copied from Excel or a web table."),
         QStringLiteral("doc.on.clipboard"), StartChip::purple},
        {QStringLiteral("veritrace"), QStringLiteral("Import from Veritrace"),
         QStringLiteral("Open a .ordo / .ordofield package."), QStringLiteral("arrow.triangle.merge"), StartChip::orange},
    };
    return all;
}

// The last field is the screen that startFromTemplate selects once the blank grid exists. Ids must
// be unique, since templateScreen stops at the first match.
const std::vector<ZentraProjectTemplate>& templates() {
    static const std::vector<ZentraProjectTemplate> all{
        {QStringLiteral("descriptives"), QStringLiteral("Descriptives"), QStringLiteral("Summary & distributions"),
         ZentraTemplatePreview::descriptives, StudioScreen::descriptives},
        {QStringLiteral("compare"), QStringLiteral("Group comparison"), QStringLiteral("t-test / ANOVA"),
         ZentraTemplatePreview::groupCompare, StudioScreen::inferential},
        {QStringLiteral("regression"), QStringLiteral("Regression"), QStringLiteral("Linear & logistic"),
         ZentraTemplatePreview::regression, StudioScreen::regression},
        {QStringLiteral("reliability"), QStringLiteral("Reliability"), QStringLiteral("Scale & item analysis"),
         ZentraTemplatePreview::reliability, StudioScreen::scalesReliability},
    };
    return all;
}

// The last value is the badge colour, one byte each for red, green and blue: 0x34C759 is red 52,
// green 199, blue 89. The list only describes formats; importFile passes a path on without
// consulting it.
const std::vector<ZentraDataFormat>& dataFormats() {
    static const std::vector<ZentraDataFormat> all{
        {QStringLiteral("csv"), QStringLiteral("CSV"), QStringLiteral("Comma-separated"), QStringLiteral(".csv text tables"), 0x34C759},
        {QStringLiteral("tsv"), QStringLiteral("TSV"), QStringLiteral("Tab-separated"), QStringLiteral(".tsv / .txt tables"), 0x30B0C7},
        {QStringLiteral("xlsx"), QStringLiteral("XLSX"), QStringLiteral("Excel workbook"), QStringLiteral(".xlsx workbooks"), 0x1F8A4C},
        {QStringLiteral("sav"), QStringLiteral("SAV"), QStringLiteral("SPSS dataset"), QStringLiteral(".sav with labels"), 0x5E5CE6},
        {QStringLiteral("dta"), QStringLiteral("DTA"), QStringLiteral("Stata dataset"), QStringLiteral(".dta with metadata"), 0x8E5CFF},
    };
    return all;
}

const std::vector<ZentraVeritracePackage>& packages() {
    static const std::vector<ZentraVeritracePackage> all{
        {QStringLiteral("ordo"), QStringLiteral("ORDO"), QStringLiteral("Veritrace model"),
         QStringLiteral(".ordo: full measurement model with scales, items, and responses."), {0xFF7A45, 0xE24E2A}},
        {QStringLiteral("field"), QStringLiteral("FIELD"), QStringLiteral("Tessel Studio field pack"),
         QStringLiteral(".ordofield: field-collected data and coding from Tessel Studio."), {0xFF9F45, 0xFF6A2E}},
    };
    return all;
}

// The comparison is exact, including case. The result is empty for an unknown id, and
// startFromTemplate then leaves the selected screen as it was.
std::optional<StudioScreen> templateScreen(const QString& templateId) {
    for (const auto& t : templates())
        if (t.id == templateId) return t.screen;
    return std::nullopt;
}

}  // namespace StartPageLists

// The clock, the file times and the cards all come from the caller, so the grouping itself reads
// nothing from disk. The search filter runs before both callbacks, so a path that fails it costs
// neither a time lookup nor a card.
OpenProjectGroups groupOpenProjects(const QStringList& recentPaths, const QString& query, const QDateTime& now,
                                    const std::function<std::optional<QDateTime>(const QString&)>& modified,
                                    const std::function<ZentraRecentItemSummary(const QString&)>& summarise) {
    OpenProjectGroups groups;
    // A query of only white space becomes empty and lets every path pass; " Pilot " is searched as
    // "pilot".
    const QString needle = query.trimmed().toLower();
    const QDate today = now.date();
    for (const QString& path : recentPaths) {
        const QString fileName = QFileInfo(path).fileName();
        // Only the last extension is cut: "study.v2.csv" is searched as "study.v2". With dot > 0,
        // a name without a dot (-1) or with its only dot in front (0) is kept whole instead of
        // becoming empty.
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString stem = dot > 0 ? fileName.left(dot) : fileName;
        if (!needle.isEmpty() && !stem.toLower().contains(needle)) continue;
        const auto time = modified(path);
        // Calendar days in the clock's own time zone.
        const QDate day = time ? time->toTimeZone(now.timeZone()).date() : QDate();
        // Dates are compared, not elapsed hours. At 09:00 on 10 March, a file from 00:05 on 9
        // March counts as recent, while one from 23:59 on 8 March goes to the earlier group.
        const bool recent = !time || day == today || day == today.addDays(-1);
        (recent ? groups.today : groups.earlier).push_back(summarise(path));
    }
    return groups;
}

bool canImportPastedText(const QString& text) { return !text.trimmed().isEmpty(); }

// The state is held by reference and must outlive the model.
StartPageModel::StartPageModel(StudioState& state, ImportRoutes routes) : state_(state), routes_(std::move(routes)) {}

// The service clock comes first, so replacing it moves the date groups and the cards together.
QDateTime StartPageModel::now() const {
    if (const auto& clock = state_.services().clock) return clock->now();
    return QDateTime::currentDateTime();
}

// The routes and the summary cache are left alone. With the pick cleared, the next appear()
// selects the newest project again.
void StartPageModel::reset() {
    mode_ = ZentraStartMode::home;
    selectedRecent_.reset();
    projectSearchQuery_.clear();
    showPasteDataSheet_ = false;
    pastedDataText_.clear();
}

// An existing pick survives the page being hidden and shown again. The front of the recent list is
// the newest entry; with an empty list nothing is picked.
void StartPageModel::appear() {
    if (selectedRecent_) return;
    const QStringList recent = state_.recentProjects();
    if (!recent.isEmpty()) selectedRecent_ = recent.front();
}

void StartPageModel::pickSidebarRecent(const QString& path) {
    selectedRecent_ = path;
    mode_ = ZentraStartMode::open;
}

void StartPageModel::performNewProjectAction(const QString& id, const QString& clipboardText) {
    if (id == QStringLiteral("blank")) {
        createDataset();
    } else if (id == QStringLiteral("sample")) {
        if (routes_.reloadSample) routes_.reloadSample();
        else state_.resetToSample();
    } else if (id == QStringLiteral("paste")) {
        // Replaces whatever an earlier sheet left behind, since cancelling keeps the text.
        pastedDataText_ = clipboardText;
        showPasteDataSheet_ = true;
    } else if (id == QStringLiteral("veritrace")) {
        mode_ = ZentraStartMode::veritrace;
    }
}

// True means the blank grid is in place. False can come only from the route; the direct path has
// no question to ask and reports success.
bool StartPageModel::createDataset() {
    if (routes_.createDataset) return routes_.createDataset();
    state_.beginBlankDataset();
    return true;
}

void StartPageModel::startFromTemplate(const QString& templateId) {
    // If the user kept the current data, the screen must not change either.
    if (!createDataset()) return;
    if (const auto screen = StartPageLists::templateScreen(templateId)) state_.selection.set(*screen);
}

// The text is not cleared here, so it is still held after an import that fails.
void StartPageModel::importPastedData() {
    // The sheet closes before the import: a successful import replaces the whole page.
    showPasteDataSheet_ = false;
    if (routes_.importPastedText) routes_.importPastedText(pastedDataText_);
    else state_.importPastedData(pastedDataText_);
}

// The pick is recorded before the open and is not undone here if opening fails.
void StartPageModel::openRecent(const QString& path) {
    selectedRecent_ = path;
    state_.openProject(path);
}

void StartPageModel::openProjectPanel() { state_.openProject(); }

void StartPageModel::importFile(const QString& path) {
    if (routes_.importFile) routes_.importFile(path);
    else state_.importData(path);
}

// Without a route this does nothing; unlike the other imports it has no fallback on the state.
void StartPageModel::chooseFile() {
    if (routes_.chooseFile) routes_.chooseFile();
}

// One time is taken for the whole list, so all cards are dated against the same moment. The loop
// stops at the shorter of list and limit: with limit 4, eight projects give four cards and three
// give three.
std::vector<ZentraRecentItemSummary> StartPageModel::summaries(qsizetype limit, bool veritrace) {
    const QStringList recent = state_.recentProjects();
    const QDateTime at = now();
    std::vector<ZentraRecentItemSummary> list;
    for (qsizetype i = 0; i < recent.size() && i < limit; ++i) list.push_back(cache_.summary(recent[i], at, veritrace));
    return list;
}

// The largest limit leaves the length to the state's recent list; no cap is applied here.
std::vector<ZentraRecentItemSummary> StartPageModel::sidebarRecentItems() { return summaries(std::numeric_limits<qsizetype>::max(), false); }
std::vector<ZentraRecentItemSummary> StartPageModel::recentProjectSummaries() { return summaries(4, false); }
std::vector<ZentraRecentItemSummary> StartPageModel::recentVeritraceSummaries() { return summaries(4, true); }

// Groups and cards share one reading of the clock, so they agree on what today is even when the
// call runs across midnight.
OpenProjectGroups StartPageModel::openProjectGroups() {
    const QDateTime at = now();
    return groupOpenProjects(
        state_.recentProjects(), projectSearchQuery_, at, [](const QString& p) { return RecentSummaries::modificationTime(p); },
        [&](const QString& p) { return cache_.summary(p, at, false); });
}

}  // namespace zentra
