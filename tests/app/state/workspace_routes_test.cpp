// The router's decision over all 29 screens, with and without data, with and without survey
// weights, and Compare Means under each of its tests. The expectations are the two lists a user
// can check on screen: the nine screens usable without data and the seventeen unweighted screens.
#include "app/state/workspace_routes.h"

#include <gtest/gtest.h>

#include <set>

namespace zentra {
namespace {

using S = StudioScreen;

const std::set<S> kUsableWithoutData{S::overview,   S::importData, S::multilevel,   S::latentClass, S::survival,
                                     S::mediation,  S::invariance, S::exportScreen, S::userGuide};
// The fifteen screens whose results stay unweighted (Compare Means unless the t-test is chosen).
const std::set<S> kUnweighted{S::dataQuality,   S::scalesReliability, S::inferential,   S::nonparametric,
                              S::dataReduction, S::multivariate,      S::sem,           S::multilevel,
                              S::latentClass,   S::survival,          S::mediation,     S::invariance,
                              S::groupPatterns, S::relationships,     S::categoricalTests};

TEST(WorkspaceRoutes, EveryScreenWithAndWithoutDataAndWeights) {
    ASSERT_EQ(workspaceRoutes().size(), EnumCases<StudioScreen>::list.size());
    for (const auto& [screen, raw] : EnumCases<StudioScreen>::list) {
        SCOPED_TRACE(std::string(raw));
        EXPECT_EQ(workspaceRoute(screen).screen, screen);
        const bool needsData = !kUsableWithoutData.contains(screen);
        const bool unweighted = kUnweighted.contains(screen);
        for (bool hasColumns : {false, true}) {
            for (bool weights : {false, true}) {
                const RouterDecision d = routeDecision(screen, hasColumns, weights);
                const bool card = needsData && !hasColumns;
                EXPECT_EQ(d.showsEmptyDataCard, card) << hasColumns << weights;
                EXPECT_EQ(d.showsWeightsBanner, !card && weights && unweighted) << hasColumns << weights;
            }
        }
    }
}

TEST(WorkspaceRoutes, OnlyScreensWithWeightedResultsGoWithoutTheBanner) {
    ASSERT_EQ(kUnweighted.size(), 15u);
    // Compare Means: the t-test has its weighted comparison, the other tests do not.
    EXPECT_EQ(routeDecision(S::inferential, true, true, true), (RouterDecision{false, false}));
    EXPECT_EQ(routeDecision(S::inferential, true, true, false), (RouterDecision{false, true}));
    EXPECT_EQ(routeDecision(S::inferential, true, false, false), (RouterDecision{false, false}));
    EXPECT_EQ(routeDecision(S::inferential, false, true, true), (RouterDecision{true, false}));
    // The t-test choice speaks for Compare Means only.
    EXPECT_TRUE(routeDecision(S::sem, true, true, true).showsWeightsBanner);
    // Screens with weighted cards of their own, and Survey Design, which holds the design.
    for (S screen : {S::descriptives, S::correlation, S::regression, S::survey})
        EXPECT_FALSE(routeDecision(screen, true, true).showsWeightsBanner) << rawValue(screen).toStdString();
}

TEST(WorkspaceRoutes, EmptyDataCardTexts) {
    const EmptyDataCardText t = emptyDataCardText(title(S::inferential));
    EXPECT_EQ(t.eyebrow, QStringLiteral("Compare Means"));
    EXPECT_EQ(t.title, QStringLiteral("No data loaded yet"));
    EXPECT_EQ(t.subtitle, QStringLiteral("Compare Means needs a dataset. Import a file to begin, or open an example to "
                                         "explore the workspace."));
    EXPECT_EQ(t.cardTitle, QStringLiteral("Get started"));
    EXPECT_EQ(t.cardTag, QStringLiteral("Data"));
    EXPECT_EQ(t.rows[0].title, QStringLiteral("Import your data"));
    EXPECT_EQ(t.rows[0].detail, QStringLiteral("CSV, TSV, Excel (.xlsx), SPSS (.sav), or Stata (.dta)."));
    EXPECT_EQ(t.rows[0].button, QStringLiteral("Import…"));
    EXPECT_EQ(t.rows[1].title, QStringLiteral("Create a blank dataset"));
    EXPECT_EQ(t.rows[1].detail, QStringLiteral("Start with an empty grid, type values, then assign variable roles."));
    EXPECT_EQ(t.rows[1].button, QStringLiteral("Create…"));
    EXPECT_EQ(t.rows[2].title, QStringLiteral("Open an example dataset"));
    EXPECT_EQ(t.rows[2].detail, QStringLiteral("A small teaching dataset, just to look around. Replace it any time."));
    EXPECT_EQ(t.rows[2].button, QStringLiteral("Open example"));
}

}  // namespace
}  // namespace zentra
