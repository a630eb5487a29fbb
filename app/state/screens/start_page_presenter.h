#pragma once

// The start page's working logic, free of widgets: its five modes, the fixed lists of new-project
// actions, templates, data formats and package kinds, the recent-project lists with their
// search and date groups, and the page's own view state with the operations its buttons run on
// the window state. The page's widgets only draw what this gives them and call back into it.

#include "app/state/enum_text.h"
#include "app/state/recent_project_summaries.h"
#include "app/state/studio_screen.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zentra {

class StudioState;

enum class ZentraStartMode { home, newProject, open, importData, veritrace };

template <>
struct EnumCases<ZentraStartMode> {
    using S = ZentraStartMode;
    static constexpr std::array<std::pair<S, std::string_view>, 5> list{{{S::home, "home"},
                                                                         {S::newProject, "new"},
                                                                         {S::open, "open"},
                                                                         {S::importData, "importData"},
                                                                         {S::veritrace, "veritrace"}}};
};

QString title(ZentraStartMode mode);
QString symbol(ZentraStartMode mode);

// Colours of the fixed lists as 0xRRGGBB; the widgets turn them into colours.
using Rgb = std::uint32_t;

// Icon-chip colours of the new-project actions: light/dark pairs drawn by the page, or a fixed colour.
enum class StartChip { neutral, green, purple, orange };

struct ZentraNewProjectAction {
    QString id;
    QString title;
    QString detail;
    QString symbol;
    StartChip chip = StartChip::neutral;
};

enum class ZentraTemplatePreview { descriptives, groupCompare, regression, reliability };

struct ZentraProjectTemplate {
    QString id;
    QString name;
    QString meta;
    ZentraTemplatePreview preview = ZentraTemplatePreview::descriptives;
    StudioScreen screen = StudioScreen::dataPreview;
};

struct ZentraDataFormat {
    QString id;
    QString badge;
    QString title;
    QString detail;
    Rgb color = 0;
};

struct ZentraVeritracePackage {
    QString id;
    QString badge;
    QString title;
    QString detail;
    std::vector<Rgb> gradient;  // top-leading stop first
};

namespace StartPageLists {
const std::vector<ZentraNewProjectAction>& newProjectActions();
const std::vector<ZentraProjectTemplate>& templates();
const std::vector<ZentraDataFormat>& dataFormats();
const std::vector<ZentraVeritracePackage>& packages();
// The screen a template opens on, or nothing for an unknown id.
std::optional<StudioScreen> templateScreen(const QString& templateId);
}  // namespace StartPageLists

// Recent projects of the open-project panel: "Today" holds today, yesterday and unknown dates.
struct OpenProjectGroups {
    std::vector<ZentraRecentItemSummary> today;
    std::vector<ZentraRecentItemSummary> earlier;
};

// The query is trimmed and compared without case against each file name without its
// extension; passing files keep the order of the recent list. `modified` gives a file's
// modification time (nothing when unknown) and `summarise` its card.
OpenProjectGroups groupOpenProjects(const QStringList& recentPaths, const QString& query, const QDateTime& now,
                                    const std::function<std::optional<QDateTime>(const QString&)>& modified,
                                    const std::function<ZentraRecentItemSummary(const QString&)>& summarise);

// The version shown in the start page's footer.
inline const QString kStartVersionText = QStringLiteral("Zentra 0.9.92");

// The Import button of the paste sheet works once the text holds anything but white space.
bool canImportPastedText(const QString& text);

// The start page's view state and what its buttons do to the window state. Created with the
// page and discarded with it.
class StartPageModel {
public:
    // Imports go through these when set (the shell's import entry); otherwise straight to the state.
    struct ImportRoutes {
        std::function<void(const QString& path)> importFile;
        std::function<void(const QString& text)> importPastedText;
        std::function<void()> chooseFile;  // raises the shell's file importer
        // The sample and the blank grid; false when the user kept the current data instead.
        std::function<bool()> reloadSample;
        std::function<bool()> createDataset;
    };

    explicit StartPageModel(StudioState& state, ImportRoutes routes = {});
    void setRoutes(ImportRoutes routes) { routes_ = std::move(routes); }

    ZentraStartMode mode() const { return mode_; }
    const std::optional<QString>& selectedRecent() const { return selectedRecent_; }
    const QString& projectSearchQuery() const { return projectSearchQuery_; }
    bool showPasteDataSheet() const { return showPasteDataSheet_; }
    const QString& pastedDataText() const { return pastedDataText_; }

    void setMode(ZentraStartMode mode) { mode_ = mode; }
    void setProjectSearchQuery(const QString& query) { projectSearchQuery_ = query; }
    void setPastedDataText(const QString& text) { pastedDataText_ = text; }

    // The page's view state as a freshly created page has it (Home, nothing picked or typed).
    void reset();
    // Each time the page comes on screen: picks the newest recent project when none is picked.
    void appear();
    // A sidebar recent item: picks it and shows Open Project; opens nothing.
    void pickSidebarRecent(const QString& path);
    // "blank", "sample", "paste" (with the clipboard's text, empty when it holds none) and
    // "veritrace"; other ids do nothing.
    void performNewProjectAction(const QString& id, const QString& clipboardText = {});
    // A blank grid, then the template's analysis screen.
    void startFromTemplate(const QString& templateId);
    // The sheet's Import: imports the current text and closes the sheet whatever the outcome.
    void importPastedData();
    void cancelPasteSheet() { showPasteDataSheet_ = false; }
    // A thumbnail: picks the project and opens it.
    void openRecent(const QString& path);
    void openProjectPanel();  // "Open…": the open panel for project files
    void importFile(const QString& path);
    void chooseFile();

    // Every recent project (up to eight), newest first.
    std::vector<ZentraRecentItemSummary> sidebarRecentItems();
    // The four newest, in the project or the package flavour.
    std::vector<ZentraRecentItemSummary> recentProjectSummaries();
    std::vector<ZentraRecentItemSummary> recentVeritraceSummaries();
    OpenProjectGroups openProjectGroups();

    QDateTime now() const;
    RecentSummaryCache& cache() { return cache_; }

private:
    bool createDataset();
    std::vector<ZentraRecentItemSummary> summaries(qsizetype limit, bool veritrace);

    StudioState& state_;
    ImportRoutes routes_;
    RecentSummaryCache cache_;
    ZentraStartMode mode_ = ZentraStartMode::home;
    std::optional<QString> selectedRecent_;
    QString projectSearchQuery_;
    bool showPasteDataSheet_ = false;
    QString pastedDataText_;
};

}  // namespace zentra
