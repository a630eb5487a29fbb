#include "app/state/workspace_routes.h"

namespace zentra {

// The row's position is what the lookup uses, not its screen field, so a row out of enum order
// would give one screen another's flags. A surplus row fails to compile, but a missing one leaves
// a zeroed row at the end.
const std::array<WorkspaceRoute, 29>& workspaceRoutes() {
    using S = StudioScreen;
    // screen, needs data, carries the weights banner. A screen drops the banner when it shows
    // weighted results of its own: Descriptives, Correlation and Regression have weighted cards,
    // and Compare Means has them for the t-test only (see routeDecision).
    static const std::array<WorkspaceRoute, 29> table{{
        {S::overview, false, false},
        {S::importData, false, false},
        {S::dataPreview, true, false},
        {S::dataPrep, true, false},
        {S::instrumentMap, true, false},
        {S::variableTypes, true, false},
        {S::dataQuality, true, true},
        {S::scalesReliability, true, true},
        {S::descriptives, true, false},
        {S::inferential, true, true},
        {S::correlation, true, false},
        {S::regression, true, false},
        {S::nonparametric, true, true},
        {S::dataReduction, true, true},
        {S::multivariate, true, true},
        {S::sem, true, true},
        {S::survey, true, false},
        {S::multilevel, false, true},
        {S::latentClass, false, true},
        {S::survival, false, true},
        {S::mediation, false, true},
        {S::invariance, false, true},
        {S::groupPatterns, true, true},
        {S::relationships, true, true},
        {S::categoricalTests, true, true},
        {S::findings, true, false},
        {S::technicalAppendix, true, false},
        {S::exportScreen, false, false},
        {S::userGuide, false, false},
    }};
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    return table;
}

// The index is unchecked: the enum value must be below 29.
const WorkspaceRoute& workspaceRoute(StudioScreen screen) { return workspaceRoutes()[static_cast<size_t>(screen)]; }

// The empty-data card wins: a screen that needs data and has no columns returns before the banner
// is considered, so both are never shown together. With columns and weights on, inferential gives
// {false, true}, but {false, false} once the t-test is chosen; on other screens tTestChosen has no
// effect.
RouterDecision routeDecision(StudioScreen screen, bool hasColumns, bool surveyWeightsActive, bool tTestChosen) {
    const WorkspaceRoute& route = workspaceRoute(screen);
    if (route.needsData && !hasColumns) return {true, false};
    const bool weightedHere = screen == StudioScreen::inferential && tTestChosen;
    return {false, surveyWeightsActive && route.carriesBanner && !weightedHere};
}

WeightsBannerText weightsBannerText(bool raoScottShown) {
    const QString button = QStringLiteral("Open Survey Design");
    if (raoScottShown) {
        return {QStringLiteral("Survey weights are on. Only the Rao-Scott card is weighted."),
                QStringLiteral("The Rao-Scott test uses the declared design. The unweighted chi-square below it, and every other "
                               "test on this screen, treat each case alike and ignore the design: they describe the sample, not "
                               "the population. The design lives on the Survey Design screen."),
                button};
    }
    // This text names the places with weighted results, so it must change along with the table's
    // banner flags and the t-test exception in routeDecision.
    return {QStringLiteral("Survey weights are on. This screen is unweighted."),
            QStringLiteral("Results here treat each case alike and ignore the design: they describe the sample, not the "
                           "population. Design-based estimates and tests are in Descriptives, Correlation, Regression, the "
                           "t-test of Compare Means and the chi-square test of Nonparametric & Categorical; the design lives on "
                           "the Survey Design screen."),
            button};
}

// Fields are filled by position and all are QString, so swapped texts would still compile. The
// screen title serves twice, as eyebrow and as the start of the subtitle.
EmptyDataCardText emptyDataCardText(const QString& screenTitle) {
    return {screenTitle,
            QStringLiteral("No data loaded yet"),
            screenTitle + QStringLiteral(" needs a dataset. Import a file to begin, or open an example to explore "
                                         "the workspace."),
            QStringLiteral("Get started"),
            QStringLiteral("Data"),
            {{{QStringLiteral("square.and.arrow.down"), QStringLiteral("Import your data"),
               QStringLiteral("CSV, TSV, Excel (.xlsx), SPSS (.sav), or Stata (.dta)."), QStringLiteral("Import…")},
              {QStringLiteral("tablecells.badge.plus"), QStringLiteral("Create a blank dataset"),
               QStringLiteral("Start with an empty grid, type values, then assign variable roles."),
               QStringLiteral("Create…")},
              {QStringLiteral("sparkles"), QStringLiteral("Open an example dataset"),
               QStringLiteral("A small teaching dataset, just to look around. Replace it any time."),
               QStringLiteral("Open example")}}}};
}

}  // namespace zentra
