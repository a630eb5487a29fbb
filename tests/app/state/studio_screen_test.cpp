/*
 * Pins the text forms, order and grouping of the studio's screens and of several setup choices. A
 * table holds what is expected of each screen, and the first test walks it in step with allCases,
 * so row i has to describe the i-th declared enumerator. The other screen tests check that look-up
 * by raw value is strict and that filtering the declaration order by section gives the sidebar
 * lists. The last test samples the setup enumerations in the same way, without a table.
 */
#include "app/state/setup_choices.h"
#include "app/state/studio_screen.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zentra;

namespace {

// The text members point at string literals and are turned into QString with fromUtf8 at each
// comparison, so the table needs no Qt objects built at start-up.
struct ScreenRow {
    const char* raw;
    const char* title;
    StudioSection section;
    bool listed;
    // Not unique: "project review" serves screens in several sections, mediation and invariance
    // among them, so a method name can't be used to find its screen.
    const char* methodName;
};

using enum StudioSection;

// Declaration order, raw values, titles, sections, sidebar rows and method names.
const ScreenRow screens[] = {
    {"overview", "Overview", project, true, "project review"},
    {"importData", "Import Data", project, true, "project review"},
    {"dataPreview", "Data Preview", project, true, "project review"},
    {"dataPrep", "Prepare Data", project, true, "project review"},
    {"instrumentMap", "Instrument Map", instrument, true, "project review"},
    {"variableTypes", "Variable Types", instrument, true, "project review"},
    {"dataQuality", "Data Quality", evidence, true, "data quality scan"},
    {"scalesReliability", "Scale & Reliability", evidence, true, "scale reliability"},
    {"descriptives", "Descriptives & Explore", evidence, true, "descriptive statistics"},
    {"inferential", "Compare Means", evidence, true, "group comparison"},
    {"correlation", "Correlation", evidence, true, "correlation analysis"},
    {"regression", "Regression", evidence, true, "regression analysis"},
    {"nonparametric", "Nonparametric & Categorical", evidence, true, "nonparametric analysis"},
    {"dataReduction", "Data Reduction", evidence, true, "data reduction"},
    {"multivariate", "Multivariate", evidence, true, "multivariate analysis"},
    {"sem", "SEM & CFA", evidence, true, "structural equation modeling"},
    {"survey", "Survey Design", instrument, true, "weighted estimation"},
    {"multilevel", "Multilevel", advanced, true, "multilevel analysis"},
    {"latentClass", "Latent Class", advanced, true, "latent class analysis"},
    {"survival", "Survival", advanced, true, "survival analysis"},
    {"mediation", "Mediation & Moderation", advanced, true, "project review"},
    {"invariance", "Invariance", advanced, true, "project review"},
    {"groupPatterns", "Group Patterns", evidence, false, "group comparison"},
    {"relationships", "Relationships", evidence, false, "correlation analysis"},
    {"categoricalTests", "Categorical Tests", evidence, false, "nonparametric analysis"},
    {"findings", "Findings", report, true, "project review"},
    {"technicalAppendix", "Technical Appendix", report, true, "project review"},
    {"export", "Share & export", report, true, "project review"},
    {"userGuide", "User Guide", report, false, "project review"},
};

}  // namespace

TEST(StudioScreen, TwentyNineScreensWithRawValuesTitlesSectionsAndMethods) {
    const auto all = allCases<StudioScreen>();
    // Has to stop the test and not just record a failure, because the loop indexes screens with a
    // position taken from all. With a thirtieth enumerator and no new row, screens[29] would read
    // past the end of the array.
    ASSERT_EQ(all.size(), std::size(screens));
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& row = screens[i];
        const StudioScreen screen = all[i];
        EXPECT_EQ(rawValue(screen), QString::fromUtf8(row.raw)) << i;
        // The look-up returns an optional, and an empty one compares unequal to any screen, so an
        // unknown raw value fails here without a separate check.
        EXPECT_EQ(fromRawValue<StudioScreen>(QString::fromUtf8(row.raw)), screen) << row.raw;
        EXPECT_EQ(title(screen), QString::fromUtf8(row.title)) << row.raw;
        EXPECT_EQ(section(screen), row.section) << row.raw;
        EXPECT_EQ(isListedInSidebar(screen), row.listed) << row.raw;
        EXPECT_EQ(methodName(screen), QString::fromUtf8(row.methodName)) << row.raw;
        // Symbols have no column in the table; each screen only has to have one.
        EXPECT_FALSE(symbol(screen).isEmpty()) << row.raw;
    }
    // Two screens may share a symbol, so it is no key for a screen either.
    EXPECT_EQ(symbol(StudioScreen::sem), symbol(StudioScreen::mediation));
    EXPECT_EQ(symbol(StudioScreen::nonparametric), symbol(StudioScreen::categoricalTests));
}

TEST(StudioScreen, RawValuesMatchExactlyAndCaseSensitively) {
    // Near misses of real values: a title in place of its raw value, a trailing space, a change of
    // case and an empty string. None may be trimmed or folded into a match.
    for (const char* text : {"Overview", "overview ", "", "Export", "exportScreen", "SEM"}) {
        EXPECT_FALSE(fromRawValue<StudioScreen>(QString::fromUtf8(text)).has_value()) << text;
    }
    EXPECT_EQ(fromRawValue<StudioScreen>(QStringLiteral("overview")), StudioScreen::overview);
    EXPECT_EQ(fromRawValue<StudioScreen>(QStringLiteral("userGuide")), StudioScreen::userGuide);
}

TEST(StudioScreen, SidebarSectionsListTheirScreensInOrder) {
    const auto listed = [](StudioSection wanted) {
        QStringList names;
        for (const auto screen : allCases<StudioScreen>()) {
            // Screens of one section need not be declared side by side. Survey comes after sem in
            // the declaration, yet the filter puts it third under instrument, behind instrumentMap
            // and variableTypes.
            if (section(screen) == wanted && isListedInSidebar(screen)) names.append(rawValue(screen));
        }
        return names;
    };
    // groupPatterns, relationships and categoricalTests also belong to evidence, but they are not
    // listed in the sidebar and so must be absent here.
    EXPECT_EQ(listed(evidence), (QStringList{"dataQuality", "scalesReliability", "descriptives", "inferential",
                                             "correlation", "regression", "nonparametric", "dataReduction",
                                             "multivariate", "sem"}));
    EXPECT_EQ(listed(instrument), (QStringList{"instrumentMap", "variableTypes", "survey"}));
    EXPECT_EQ(listed(report), (QStringList{"findings", "technicalAppendix", "export"}));

    QStringList sections;
    for (const auto item : allCases<StudioSection>()) sections.append(title(item));
    EXPECT_EQ(sections, (QStringList{"Project", "Instrument", "Evidence", "Advanced", "Report"}));
}

TEST(SetupChoices, RawValuesOfTheStateEnumerations) {
    // A raw value can differ from its enumerator: this one has a space and a capital, and
    // automatic is stored as "auto", which as a C++ keyword could not name an enumerator.
    EXPECT_EQ(rawValue(InspectorTab::whyNative), QStringLiteral("Why native"));
    EXPECT_EQ(fromRawValue<InspectorTab>(QStringLiteral("Reproduce")), InspectorTab::reproduce);
    EXPECT_EQ(rawValue(InspectorPane::setup), QStringLiteral("Setup"));
    EXPECT_EQ(rawValue(TTestType::automatic), QStringLiteral("auto"));
    EXPECT_EQ(fromRawValue<TTestType>(QStringLiteral("auto")), TTestType::automatic);
    EXPECT_EQ(allCases<InferentialTest>().size(), 17u);
    EXPECT_EQ(rawValue(InferentialTest::reliability), QStringLiteral("reliability"));
    // Checking the last case together with the order of allCases means that a test appended after
    // mcnemar has to be acknowledged here.
    EXPECT_EQ(allCases<NPTest>().back(), NPTest::mcnemar);
    EXPECT_EQ(rawValue(MultilevelStructureKind::threeLevel), QStringLiteral("threeLevel"));
    EXPECT_EQ(rawValue(LatentScreenKind::factorMixture), QStringLiteral("factorMixture"));
}
