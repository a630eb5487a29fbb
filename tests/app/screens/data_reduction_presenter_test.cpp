// The data-reduction screen worked out without a display over a real window state: the frame's
// states, each method's tiles, tables, sentences and findings, the kept results and background
// runs, and the setup panel's model. Figures on bfi and on the two-blob set are checked against
// R (tools/data_reduction_screen_reference.R → tests/fixtures/screens/data_reduction_reference.txt).

#include "app/state/data_reduction_fit.h"
#include "app/state/screens/data_reduction_presenter.h"
#include "app/state/studio_state.h"
#include "tests/app/state/project_test_support.h"
#include "tests/app/state/state_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>

namespace zentra::data_reduction_presenter_test {
namespace {

using zentra::testing::datasetOf;
using zentra::testing::FakeServices;
using zentra::testing::QueuedTaskRunner;
namespace P = DataReductionPresenter;

// "key = v1 v2 ..." lines of the R reference file.
const std::map<std::string, std::vector<double>>& drReference() {
    // The file is read on the first call and kept for the whole test program. If it cannot be
    // opened, the failure is recorded here and the map stays empty, so later lookups fail with
    // their own key.
    static const std::map<std::string, std::vector<double>> values = [] {
        std::map<std::string, std::vector<double>> read;
        QFile file(QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/data_reduction_reference.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            // Lines that start with # and lines without the spaced equals sign are passed over.
            if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1String(" = "))) continue;
            std::vector<double> numbers;
            // Takes what follows the first separator and splits it on spaces. Empty parts are
            // skipped because an empty string would convert to 0 and add a number that is not in
            // the file: "k = 40  60" gives {40, 60}, not {40, 0, 60}.
            for (const QString& part : line.section(QStringLiteral(" = "), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                numbers.push_back(part.toDouble());
            // A key that occurs twice keeps its last line.
            read[line.section(QStringLiteral(" = "), 0, 0).toStdString()] = numbers;
        }
        return read;
    }();
    return values;
}

// Looks a key up without inserting it. A missing key records a failure that names it and yields an
// empty vector; that vector is static so that the returned reference stays valid.
const std::vector<double>& drRef(const std::string& key) {
    const auto it = drReference().find(key);
    static const std::vector<double> none;
    EXPECT_NE(it, drReference().end()) << key;
    return it == drReference().end() ? none : it->second;
}

// Returns the first card with this object name, or null. The pointer leads into the page, so the
// page must be kept in a variable for as long as the card is read.
const FitCard* drCard(const FitResultPage& page, const QString& objectName) {
    for (const FitCard& card : page.cards) {
        if (card.objectName == objectName) return &card;
    }
    return nullptr;
}

// A missing tile comes back as a marker text, so the comparison fails with a readable difference
// instead of a crash. If two tiles share a title, the first one counts.
QString drTile(const FitResultPage& page, const QString& title) {
    for (const TileText& tile : page.tiles) {
        if (tile.title == title) return tile.value;
    }
    return QStringLiteral("<none>");
}

// The same lookup for the tile's detail text, with the same marker when the title is not found.
QString drTileDetail(const FitResultPage& page, const QString& title) {
    for (const TileText& tile : page.tiles) {
        if (tile.title == title) return tile.detail;
    }
    return QStringLiteral("<none>");
}

// The result is a set, so the order of the names given is lost; tests that care about order read
// drChosen instead.
QSet<QString> drNames(std::initializer_list<const char*> names) {
    QSet<QString> set;
    for (const char* name : names) set.insert(QString::fromLatin1(name));
    return set;
}

// Holds a real state over fake services. Tests either adopt a small table or import a fixture, set
// the choices, call run and read the page that comes back.
struct DataReductionScreen : ::testing::Test {
    DataReductionScreen() { state = std::make_unique<StudioState>(fakes.services()); }
    // Hands a table straight to the state, without a file. It can be called several times in one
    // test to swap the data under the same state.
    void adopt(ImportedDataset data) {
        state->adoptDataset(std::move(data), QStringLiteral("Imported"), StudioScreen::overview, false);
    }
    void importFixture(const QString& name) {
        state->importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/") + name);
        // An ASSERT leaves only the function it stands in, so on an empty import this helper
        // returns early and the calling test goes on with the failure recorded.
        ASSERT_FALSE(state->dataset().headers.empty()) << name.toStdString();
    }
    // Runs the current choices and returns the page the screen draws.
    DataReductionPage run() {
        // The page is taken right after the run is started. With a task runner that queues its
        // work it therefore shows the running card and not the result.
        state->runDataReduction();
        return page();
    }
    // Presenting works on a snapshot of the state. It starts no run and ticks no variables, so it
    // can be called at any point to see what the screen would draw.
    DataReductionPage page() const { return P::present(P::snapshot(*state)); }

    // Declared before the state, so the services are destroyed after it and outlive everything the
    // state does with them.
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
};

// ---- Texts ----

TEST(DataReductionTexts, MethodCatalogueTitlesAndSubtitlesAreExact) {
    struct Case {
        DataReductionMethod method;
        const char* title;
        const char* subtitle;
    };
    // These texts are compared word for word because the title is also the key by which a method
    // is found again.
    const Case cases[] = {
        {DataReductionMethod::pca, "Principal Components", "Reduce many correlated variables to a few underlying components."},
        {DataReductionMethod::efa, "Factor Analysis (EFA)", "Estimate latent factors behind a set of items (varimax-rotated)."},
        {DataReductionMethod::omega, "McDonald's Omega", "McDonald's omega reliability from a single-factor model."},
        {DataReductionMethod::kmeans, "K-means Clusters", "Group cases into k homogeneous clusters from their variables."},
        {DataReductionMethod::hierarchical, "Hierarchical Clusters", "Build a nested cluster tree by successive merging."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(P::methodTitle(c.method), QString::fromUtf8(c.title));
        EXPECT_EQ(P::methodSubtitle(c.method), QString::fromUtf8(c.subtitle));
        // The way back from title to method must lead to the same entry, since a picker offers
        // titles and the state keeps the method.
        EXPECT_EQ(P::methodFromTitle(QString::fromUtf8(c.title)), c.method);
    }
    // The lookup is exact: other case, an abbreviation, an empty text and a trailing space all
    // give no method rather than a near match.
    for (const char* other : {"principal components", "PCA", "", "Principal Components "})
        EXPECT_FALSE(P::methodFromTitle(QString::fromUtf8(other))) << other;
    EXPECT_EQ(P::linkageTitle(HierarchicalLinkage::ward), QStringLiteral("Ward"));
    EXPECT_EQ(P::linkageTitle(HierarchicalLinkage::average), QStringLiteral("Average"));
}

TEST(DataReductionTexts, PercentTextAndTheStrongLoadingRule) {
    // Fractions are multiplied by 100 and shown with one decimal, so 0.20537 reads 20.5%. A value
    // that is not finite becomes two dashes instead of "nan%" or "inf%".
    const std::pair<double, const char*> percents[] = {{0.075, "7.5%"}, {0.0, "0.0%"}, {1.0, "100.0%"}, {0.20537, "20.5%"},
                                                       {NAN, "--"},     {INFINITY, "--"}};
    for (const auto& [fraction, text] : percents) EXPECT_EQ(P::percentText(fraction), QString::fromUtf8(text)) << fraction;
    // The limit of .40 is inclusive and applies to the absolute value: -0.40 is strong, -0.399 is
    // not. A missing loading and NaN count as not strong.
    const std::pair<std::optional<double>, bool> loadings[] = {{0.40, true},   {-0.40, true}, {0.399, false}, {-0.399, false},
                                                               {0.85, true},   {std::nullopt, false},         {NAN, false}};
    // The -9 only stands in for a missing loading in the failure message and plays no part in the
    // check.
    for (const auto& [loading, strong] : loadings) EXPECT_EQ(P::isStrongLoading(loading), strong) << loading.value_or(-9);
}

// ---- Frame ----

TEST_F(DataReductionScreen, FrameStatesComeInOrderAndTheHeaderFollowsTheMethod) {
    // One numeric and one text column: one numeric variable short of the two the screen needs.
    adopt(datasetOf({{"Only", {"1", "2", "3", "4"}}, {"Label", {"a", "b", "c", "d"}}}));
    // The run flag is raised on purpose. The lack of numeric variables must still decide what is
    // shown, ahead of the setup and selection states.
    state->drHasRun.set(true);
    DataReductionPage p = page();
    ASSERT_TRUE(drCard(p.page, QStringLiteral("needNumericCard")));
    EXPECT_EQ(p.page.cards.front().title, QStringLiteral("Need numeric variables"));
    EXPECT_EQ(p.page.cards.front().lines.front().title, QStringLiteral("Need at least two numeric variables"));
    EXPECT_TRUE(p.offersVariableRoles);

    // Adopting a new data set must bring the screen back to setup, although the flag was raised a
    // moment ago.
    adopt(datasetOf({{"A", {"1", "2", "3", "4", "5"}}, {"B", {"2", "1", "4", "3", "5"}}, {"C", {"5", "3", "4", "1", "2"}},
                     {"D", {"1", "1", "2", "3", "5"}}, {"E", {"2", "2", "3", "3", "4"}}}));
    p = page();
    ASSERT_TRUE(drCard(p.page, QStringLiteral("setupCard")));
    // Nothing is ticked yet and presenting does not tick anything itself. The page only says that
    // the screen should seed when it is shown.
    EXPECT_TRUE(p.page.seedsOnShow);
    EXPECT_EQ(p.page.eyebrow, QStringLiteral("Data Reduction"));
    EXPECT_EQ(p.page.title, QStringLiteral("Principal Components"));
    EXPECT_EQ(p.page.cards.front().lines.front().detail,
              QStringLiteral("Choose the method and variables in the Setup panel, then Run. Results appear here."));
    // Seeding ticks the first four numeric variables, and never changes a selection made.
    state->drSeed();
    // E is the fifth numeric variable and stays unticked.
    EXPECT_EQ(state->drItems(), drNames({"A", "B", "C", "D"}));
    state->drItems.set(drNames({"E"}));
    state->drSeed();
    EXPECT_EQ(state->drItems(), drNames({"E"}));

    // Only E is ticked, so running k-means leads to the selection card. The header must follow the
    // method even when there is no result to show.
    state->drMethod.set(DataReductionMethod::kmeans);
    p = run();
    ASSERT_TRUE(drCard(p.page, QStringLiteral("selectCard")));
    EXPECT_EQ(p.page.cards.front().lines.front().title, QStringLiteral("Choose at least two"));
    EXPECT_EQ(p.page.title, QStringLiteral("K-means Clusters"));
    EXPECT_EQ(p.page.subtitle, QStringLiteral("Group cases into k homogeneous clusters from their variables."));

    // Ticks follow the data set's order, and names that are no numeric variables are ignored.
    state->drItems.set(drNames({"D", "gone", "B"}));
    EXPECT_EQ(state->drChosen(), (QStringList{QStringLiteral("B"), QStringLiteral("D")}));
    // The set holds two names but only D exists in the data. The selection check counts usable
    // variables, so this is still one too few.
    state->drItems.set(drNames({"D", "gone"}));
    EXPECT_TRUE(drCard(run().page, QStringLiteral("selectCard")));
}

// The run flag tells the screen whether its result belongs to the choices on display. An edit that
// really changes something lowers it; an edit that writes back the same value must not, or merely
// reopening a picker would hide the result.
TEST_F(DataReductionScreen, EverySetupChangeLowersTheRunFlagButTheSameChoiceKeepsIt) {
    adopt(datasetOf({{"A", {"1", "2", "3", "4", "5"}}, {"B", {"2", "1", "4", "3", "5"}}, {"C", {"5", "3", "4", "1", "2"}}}));
    state->drItems.set(drNames({"A", "B", "C"}));
    state->runDataReduction();
    // The method is already principal components, so this edit changes nothing.
    state->drEdit([](DataReductionChoices& c) { c.drMethod = DataReductionMethod::pca; });
    EXPECT_TRUE(state->drHasRun());
    // The edits pile up on the same state, one setting each, and the flag is raised again before
    // each. Each must differ from the value held at that point, or it would count as no change and
    // leave the flag up.
    for (const auto& change : std::vector<std::function<void(DataReductionChoices&)>>{
             [](DataReductionChoices& c) { c.drMethod = DataReductionMethod::omega; },
             [](DataReductionChoices& c) { c.drItems.remove(QStringLiteral("C")); },
             [](DataReductionChoices& c) { c.drFactorCount = 1; },
             [](DataReductionChoices& c) { c.drK = 5; },
             [](DataReductionChoices& c) { c.drLinkage = HierarchicalLinkage::single; },
             [](DataReductionChoices& c) { c.drStandardize = false; }}) {
        state->drHasRun.set(true);
        state->drEdit(change);
        EXPECT_FALSE(state->drHasRun());
    }
}

// ---- Principal components ----

TEST_F(DataReductionScreen, TwoVariablesGiveEigenvaluesOnePlusAndMinusTheirCorrelation) {
    // Hand calculation: r(x, y) = 8 / sqrt(10 * 10) = .8 for the first set, 0 for the second.
    struct Case {
        std::vector<std::string> y;
        const char* kaiser;
        QStringList firstRow, secondRow;
        const char* sentence;
    };
    // Two standardized variables have the eigenvalues 1 + r and 1 - r, which share a total of 2.
    // With r = .8 they are 1.8 and 0.2, or 90% and 10%. With r = 0 both are 1, or 50% each, and
    // none is retained because the rule asks for more than 1, not for at least 1.
    const Case cases[] = {
        {{"2", "1", "4", "3", "5"}, "1", {"PC1", "1.800", "90.0%", "90.0%"}, {"PC2", "0.200", "10.0%", "100.0%"},
         "Principal components analysis of 2 variables (5 cases) retained 1 components with eigenvalues above 1. The first "
         "component explained 90.0% of the variance."},
        {{"3", "1", "1", "1", "3"}, "0", {"PC1", "1.000", "50.0%", "50.0%"}, {"PC2", "1.000", "50.0%", "100.0%"},
         "Principal components analysis of 2 variables (5 cases) retained 0 components with eigenvalues above 1. The first "
         "component explained 50.0% of the variance."},
    };
    // The same state takes both data sets in turn. Variables have the same names each time, so the
    // second pass also shows that the first result is not shown for the new data.
    for (const Case& c : cases) {
        adopt(datasetOf({{"x", {"1", "2", "3", "4", "5"}}, {"y", c.y}}));
        state->drItems.set(drNames({"x", "y"}));
        const DataReductionPage p = run();
        EXPECT_EQ(drTile(p.page, QStringLiteral("Components > 1")), QString::fromUtf8(c.kaiser));
        EXPECT_EQ(drTileDetail(p.page, QStringLiteral("Components > 1")), QStringLiteral("Kaiser criterion"));
        EXPECT_EQ(drTile(p.page, QStringLiteral("Cases")), QStringLiteral("5"));
        const FitCard* card = drCard(p.page, QStringLiteral("componentsCard"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->tag, QStringLiteral("Eigenvalues & variance"));
        ASSERT_EQ(card->tables.front().rows.size(), 2);
        EXPECT_EQ(card->tables.front().rows[0], c.firstRow);
        EXPECT_EQ(card->tables.front().rows[1], c.secondRow);
        ASSERT_TRUE(p.page.reportItem);
        EXPECT_EQ(p.page.reportItem->title, QStringLiteral("PCA: x, y"));
        EXPECT_EQ(p.page.reportItem->apaSummary, QString::fromUtf8(c.sentence));
        // The report table repeats the card's row, so screen and report cannot drift apart.
        EXPECT_EQ(p.page.reportItem->table->rows[1], c.secondRow);
        ASSERT_TRUE(p.scree);
        // The scree plot gets both eigenvalues, not only those counted as retained.
        EXPECT_EQ(p.scree->size(), 2u);
    }
}

TEST_F(DataReductionScreen, IncompleteRowsLeaveAndAConstantVariableBlocksPca) {
    // In row four y is blank, so x and y share five complete rows of six. The third column, c, has
    // no variance, and its correlation with anything is undefined.
    adopt(datasetOf({{"x", {"1", "2", "3", "4", "5", "6"}}, {"y", {"2", "1", "4", "", "5", "6"}}, {"c", {"3", "3", "3", "3", "3", "3"}}}));
    state->drItems.set(drNames({"x", "y"}));
    DataReductionPage p = run();
    EXPECT_EQ(drTile(p.page, QStringLiteral("Cases")), QStringLiteral("5"));
    // Adding the constant column lowers the run flag, so the analysis is run again before the page
    // is read.
    state->drEdit([](DataReductionChoices& c) { c.drItems.insert(QStringLiteral("c")); });
    p = run();
    ASSERT_TRUE(drCard(p.page, QStringLiteral("blockedCard")));
    EXPECT_EQ(p.page.cards.front().title, QStringLiteral("Cannot run PCA"));
    EXPECT_EQ(p.page.cards.front().tag, QStringLiteral("Blocked"));
    EXPECT_EQ(p.page.cards.front().lines.front().detail, QStringLiteral("PCA needs variables with variance and enough complete cases."));
    EXPECT_EQ(p.page.cards.front().lines.front().tint, LineTint::red);
    // A blocked analysis leaves nothing that could be staged, and shows no tiles left over from
    // the five-case result before it.
    EXPECT_FALSE(p.page.reportItem);
    EXPECT_TRUE(p.page.tiles.empty());
}

TEST_F(DataReductionScreen, BfiComponentsAgreeWithPrcomp) {
    importFixture(QStringLiteral("bfi.csv"));
    // Five scales of five items each give the 25 names, A1 to O5.
    QSet<QString> items;
    for (const char* scale : {"A", "C", "E", "N", "O"})
        for (int i = 1; i <= 5; ++i) items.insert(QString::fromLatin1(scale) + QString::number(i));
    state->drItems.set(items);
    const DataReductionPage p = run();
    ASSERT_TRUE(state->drShownFit() && state->drShownFit()->pca);
    const PrincipalComponentsResult& r = *state->drShownFit()->pca;
    const auto& eigenvalues = drRef("bfi.pca.eigenvalues");
    // The lengths must agree before the loop reads both vectors by index, so this check ends the
    // test instead of only recording a failure.
    ASSERT_EQ(r.eigenvalues.size(), eigenvalues.size());
    for (std::size_t i = 0; i < eigenvalues.size(); ++i) EXPECT_NEAR(r.eigenvalues[i], eigenvalues[i], 1e-9) << i;
    EXPECT_EQ(r.casesUsed, static_cast<std::int64_t>(drRef("bfi.pca.n")[0]));
    // prcomp: 6 eigenvalues above 1 of 2,436 complete cases; the first explains 20.5%.
    EXPECT_EQ(drTile(p.page, QStringLiteral("Components > 1")), QStringLiteral("6"));
    EXPECT_EQ(drTile(p.page, QStringLiteral("Cases")), QStringLiteral("2436"));
    EXPECT_EQ(drTile(p.page, QStringLiteral("Variables")), QStringLiteral("25"));
    // The tile is checked twice: against R's figure put through the same formatting, and against
    // the plain text. The share is the eigenvalue divided by the 25 variables, so 20.5% means a
    // first eigenvalue of about 5.1.
    EXPECT_EQ(drTile(p.page, QStringLiteral("Var. by PC1")), P::percentText(drRef("bfi.pca.proportion")[0]));
    EXPECT_EQ(drTile(p.page, QStringLiteral("Var. by PC1")), QStringLiteral("20.5%"));
    EXPECT_TRUE(p.page.reportItem->title.startsWith(QStringLiteral("PCA: A1, A2, A3, A4, A5, C1")));
}

// ---- Factor analysis ----

TEST_F(DataReductionScreen, BfiFiveFactorsAgreeWithPsych) {
    importFixture(QStringLiteral("bfi.csv"));
    QSet<QString> items;
    for (const char* scale : {"A", "C", "E", "N", "O"})
        for (int i = 1; i <= 5; ++i) items.insert(QString::fromLatin1(scale) + QString::number(i));
    // Choices are set directly here, not through drEdit. The run that follows picks them all up
    // together.
    state->drItems.set(items);
    state->drMethod.set(DataReductionMethod::efa);
    state->drFactorCount.set(5);
    const DataReductionPage p = run();
    ASSERT_TRUE(state->drShownFit() && state->drShownFit()->efa);
    const FactorAnalysisResult& r = *state->drShownFit()->efa;
    const auto& communalities = drRef("bfi.efa.communalities");
    const auto& maxLoadings = drRef("bfi.efa.maxAbsVarimax");
    ASSERT_EQ(r.communalities.size(), communalities.size());
    for (std::size_t i = 0; i < communalities.size(); ++i) {
        EXPECT_NEAR(r.communalities[i], communalities[i], 1e-5) << i;
        // Compares the largest absolute loading of each item. Rotated factors are defined only up
        // to their order and sign, so this figure can be compared with another program's solution
        // without matching columns first.
        double largest = 0;
        for (const double loading : r.varimaxLoadings[i]) largest = std::max(largest, std::fabs(loading));
        EXPECT_NEAR(largest, maxLoadings[i], 1e-6) << i;
    }
    EXPECT_NEAR(r.proportionExplained[0], drRef("bfi.efa.proportion1")[0], 1e-5);
    // The tiles show the rotated factors' shares (stats::varimax column sums of squares / 25),
    // not the unrotated first factor's 18.4%: F1 9.9%, 42.4% in all.
    const std::vector<double> shares = P::rotatedProportions(r);
    const auto& rotated = drRef("bfi.efa.rotatedProportions");
    ASSERT_EQ(shares.size(), rotated.size());
    // Each share is checked as a number and as the tile text, whose title counts factors from 1
    // while the index starts at 0.
    for (std::size_t f = 0; f < shares.size(); ++f) {
        EXPECT_NEAR(shares[f], rotated[f], 1e-5) << f;
        EXPECT_EQ(drTile(p.page, QStringLiteral("Var. F") + QString::number(f + 1)), P::percentText(rotated[f])) << f;
    }
    // psych's own varimax solution orders its factors by size: the same shares.
    std::vector<double> sorted = shares;
    // Sorting over the reverse iterators puts the largest share first. A copy is sorted, since the
    // unsorted order matches the tiles.
    std::sort(sorted.rbegin(), sorted.rend());
    // The tolerance is wider than above because this solution comes from another rotation routine.
    for (std::size_t f = 0; f < sorted.size(); ++f) EXPECT_NEAR(sorted[f], drRef("bfi.efa.psychProportionVar")[f], 1e-3) << f;
    EXPECT_EQ(drTile(p.page, QStringLiteral("Var. F1")), QStringLiteral("9.9%"));
    // The total is the sum of the five shares: 9.9 + 10.8 + 8.2 + 6.1 + 7.4 = 42.4.
    EXPECT_EQ(drTile(p.page, QStringLiteral("Var. total")), QStringLiteral("42.4%"));
    // Checks the reference file itself, so the total written out above stays tied to R's figure of
    // .4236.
    EXPECT_NEAR(drRef("bfi.efa.rotatedTotal")[0], 0.4236, 1e-4);
    const FitCard* card = drCard(p.page, QStringLiteral("loadingsCard"));
    ASSERT_TRUE(card);
    // Either tag is accepted as long as it matches the result's own flag. The figures above decide
    // whether the solution is good.
    EXPECT_EQ(card->tag, r.converged ? QStringLiteral("Converged") : QStringLiteral("Max iterations"));
    EXPECT_EQ(card->tables.front().headers,
              (QStringList{"Item", "F1", "F2", "F3", "F4", "F5", "Communality"}));
    // The screen keeps the data set's order; a strong loading is drawn in the brand blue.
    EXPECT_EQ(card->tables.front().rows[0][0], QStringLiteral("A1"));
    // Table column 0 holds the item name, so factor f stands in column f + 1. Each loading cell is
    // either highlighted or muted, never both and never neither.
    for (qsizetype row = 0; row < card->tables.front().rows.size(); ++row) {
        for (int f = 0; f < 5; ++f) {
            const bool strong = P::isStrongLoading(r.varimaxLoadings[static_cast<std::size_t>(row)][static_cast<std::size_t>(f)]);
            EXPECT_EQ(card->tables.front().brandCells[row][f + 1], strong);
            EXPECT_EQ(card->tables.front().mutedCells[row][f + 1], !strong);
        }
    }
    EXPECT_EQ(p.page.reportItem->title, QStringLiteral("Results From a Factor Analysis"));
    EXPECT_EQ(p.page.reportItem->apaSummary,
              QStringLiteral("An exploratory factor analysis (5 factors, varimax rotation) of 25 items (2436 cases) explained 42.4% of "
                             "the item variance; after rotation the factors explained 9.9% (F1), 10.8% (F2), 8.2% (F3), 6.1% (F4) "
                             "and 7.4% (F5)."));
    EXPECT_EQ(p.page.reportItem->table->rows.back(),
              (QStringList{"% of variance", "9.9%", "10.8%", "8.2%", "6.1%", "7.4%", "42.4%"}));
}

// Builds a result by hand so that grouping, ties, rounding and bold marks can be followed on four
// items. Items a, b and d belong to the first factor, c to the second by its absolute .399, and
// the third factor is left without items.
TEST(DataReductionTexts, EfaReportGroupsItemsByTheirStrongestFactor) {
    FactorAnalysisResult r;
    r.itemCount = 4;
    r.casesUsed = 120;
    r.factorCount = 3;
    // Item b ties on F1 and F2 (the lower factor wins); nothing loads primarily on F3.
    r.varimaxLoadings = {{0.40, 0.10, 0.05}, {-0.55, 0.55, 0.2}, {0.20, -0.399, 0.1}, {0.70, 0.0, 0.3}};
    // The communalities are not the sums of the squared loadings given here: item a would have
    // .1725, not .2. The h2 column must therefore show the result's own values and not recompute
    // them.
    r.communalities = {0.2, 0.6, 0.21, 0.58};
    // 31.25% rounds as printf's "%.1f" does: to 31.2.
    r.proportionExplained = {0.3125, 0.1, 0.05};
    r.converged = true;
    const ReportItem item = P::efaReportItem({"a", "b", "c", "d"}, r);
    const ReportTable& t = *item.table;
    EXPECT_EQ(t.headers, (QStringList{"Item", "F1", "F2", "F3", "h2"}));
    ASSERT_TRUE(t.groupHeaders);
    // The spans must add up to the table's columns: 1 for the item, 3 for the loadings and 1 for
    // h2.
    EXPECT_EQ(*t.groupHeaders, (QList<ReportGroupHeader>{{QString(), 1}, {QStringLiteral("Factor loading"), 3}, {QString(), 1}}));
    // Within a group the items run from the largest absolute loading to the smallest: d with .70,
    // b with .55, a with .40. A factor without items keeps its heading. The last row's total is
    // the sum of the shares, 1.6067 / 4 = 40.2%; the h2 column would have given 1.59 / 4 = 39.8%.
    const QList<QStringList> rows{
        {"Factor 1", "", "", "", ""},
        {"d", "0.700", "0.000", "0.300", "0.580"},
        {"b", "-0.550", "0.550", "0.200", "0.600"},
        {"a", "0.400", "0.100", "0.050", "0.200"},
        {"Factor 2", "", "", "", ""},
        {"c", "0.200", "-0.399", "0.100", "0.210"},
        {"Factor 3", "", "", "", ""},
        // (.16 + .3025 + .04 + .49) / 4, (.01 + .3025 + .159201 + 0) / 4, (.0025 + .04 + .01 + .09) / 4
        {"% of variance", "24.8%", "11.8%", "3.6%", "40.2%"},
    };
    EXPECT_EQ(t.rows, rows);
    // The mask has one entry per table cell. Headings are bold in their first cell, loadings from
    // .40 in absolute value. Item b has two bold cells, a is bold at exactly .40, c stays plain at
    // -0.399, and the variance row has none.
    const QList<QList<bool>> mask{
        {true, false, false, false, false}, {false, true, false, false, false}, {false, true, true, false, false},
        {false, true, false, false, false}, {true, false, false, false, false}, {false, false, false, false, false},
        {true, false, false, false, false}, {false, false, false, false, false},
    };
    EXPECT_EQ(*t.boldMask, mask);
    EXPECT_EQ(*t.note, QStringLiteral("Varimax-rotated factor loadings; items are grouped by their highest-loading factor. Loadings "
                                      "at or above |.40| are in bold. h2 is the communality. % of variance: each rotated factor's "
                                      "sum of squared loadings divided by the number of items, and their total."));
    // The unrotated share (31.25%) is not what the rotated table shows, so it is not reported.
    EXPECT_EQ(item.apaSummary, QStringLiteral("An exploratory factor analysis (3 factors, varimax rotation) of 4 items (120 cases) "
                                              "explained 40.2% of the item variance; after rotation the factors explained 24.8% (F1), "
                                              "11.8% (F2) and 3.6% (F3)."));
    EXPECT_EQ(*item.caution,
              QStringLiteral("Factors are statistical, not named constructs. Naming is an interpretive judgment, not a result."));

    // A fit at its iteration limit carries the caution into the report.
    r.converged = false;
    EXPECT_EQ(*P::efaReportItem({"a", "b", "c", "d"}, r).caution,
              QStringLiteral("Factors are statistical, not named constructs. Naming is an interpretive judgment, not a result. The "
                             "factor extraction stopped at its iteration limit (100 iterations) before it converged; treat its "
                             "numbers as provisional."));
}

TEST_F(DataReductionScreen, TooManyFactorsBlockEfaAndOneFactorHasOneLoadingColumn) {
    adopt(datasetOf({{"a", {"1", "2", "3", "4", "5", "6"}}, {"b", {"2", "1", "4", "3", "6", "5"}}, {"c", {"1", "3", "2", "5", "4", "6"}}}));
    state->drItems.set(drNames({"a", "b", "c"}));
    state->drMethod.set(DataReductionMethod::efa);
    // Three factors for three items breaks the rule that items must outnumber factors, since 3 is
    // not more than 3.
    state->drFactorCount.set(3);
    DataReductionPage p = run();
    ASSERT_TRUE(drCard(p.page, QStringLiteral("blockedCard")));
    EXPECT_EQ(p.page.cards.front().title, QStringLiteral("Cannot run EFA"));
    EXPECT_EQ(p.page.cards.front().lines.front().detail,
              QStringLiteral("EFA needs more items than factors, variance in each item, and enough complete cases."));
    // With one factor the same data can be fitted, and the edit leads from the blocked card to a
    // result without a new import.
    state->drEdit([](DataReductionChoices& c) { c.drFactorCount = 1; });
    p = run();
    const FitCard* card = drCard(p.page, QStringLiteral("loadingsCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->tables.front().headers, (QStringList{"Item", "F1", "Communality"}));
    // Entry 1 is the heading over the loadings. Its span follows the number of factors and is not
    // fixed.
    EXPECT_EQ(p.page.reportItem->table->groupHeaders->at(1).span, 1);
    EXPECT_TRUE(p.page.reportItem->apaSummary.startsWith(QStringLiteral("An exploratory factor analysis (1 factors,")));
}

// ---- Omega ----

TEST_F(DataReductionScreen, BfiNeuroticismOmegaAgreesWithPsych) {
    importFixture(QStringLiteral("bfi.csv"));
    // Only five items are ticked, so rows with gaps in the other twenty stay in. This is why the
    // case count differs from the reference.
    state->drItems.set(drNames({"N1", "N2", "N3", "N4", "N5"}));
    state->drMethod.set(DataReductionMethod::omega);
    const DataReductionPage p = run();
    ASSERT_TRUE(state->drShownFit() && state->drShownFit()->omega);
    const OmegaReliabilityResult& r = *state->drShownFit()->omega;
    // R's figures are of the 2,436 rows complete on all 25 items; the screen uses every row
    // complete on the five, so only the texts' form is compared here, the numbers in the next test.
    // Bounded by 1: no leading zero.
    EXPECT_EQ(drTile(p.page, QStringLiteral("Omega total")), QString::number(r.omegaTotal, 'f', 3).mid(1));
    EXPECT_EQ(drTile(p.page, QStringLiteral("Items")), QStringLiteral("5"));
    EXPECT_EQ(drCard(p.page, QStringLiteral("omegaCard"))->tables.front().rows.front().front(), QStringLiteral("N1"));
    EXPECT_EQ(p.page.reportItem->title, QStringLiteral("Omega: N1, N2, N3, N4, N5"));
}

// Repeats R's row selection by hand and calls the omega engine directly, because the screen would
// drop rows by the five chosen items only.
TEST(DataReductionFits, OmegaOfTheCompleteBfiRowsAgreesWithPsych) {
    ImportedDataset data;
    {
        const auto items = QStringList{"N1", "N2", "N3", "N4", "N5"};
        // Rows complete on all 25 items, as R's reference drops them.
        StudioState state;
        state.importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"));
        QStringList all;
        for (const char* scale : {"A", "C", "E", "N", "O"})
            for (int i = 1; i <= 5; ++i) all << QString::fromLatin1(scale) + QString::number(i);
        // The columns are collected in the order of the names, so the index of an item follows
        // from its scale: A takes 0 to 4, C 5 to 9, E 10 to 14, N 15 to 19 and O 20 to 24.
        std::vector<std::vector<std::optional<double>>> columns;
        for (const QString& name : all) columns.push_back(state.dataset().numericValues(name.toStdString()));
        std::vector<std::vector<std::optional<double>>> neuroticism(5);
        // A row is kept only if every one of the 25 columns has a value there. The kept rows are
        // then copied for the five N columns, which start at index 15, so these stay equally long
        // and aligned by case.
        for (std::size_t row = 0; row < columns.front().size(); ++row) {
            bool complete = true;
            for (const auto& column : columns) complete = complete && column[row].has_value();
            if (!complete) continue;
            for (std::size_t i = 0; i < 5; ++i) neuroticism[i].push_back(columns[15 + i][row]);
        }
        const auto r = OmegaReliabilityAnalyzer::analyze(neuroticism);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->casesUsed, 2436);
        EXPECT_NEAR(r->omegaTotal, drRef("bfi.omega.total")[0], 1e-6);
        // Alpha follows directly from variances and covariances and can be held to a tighter
        // tolerance than omega and the loadings, which rest on a fitted factor.
        EXPECT_NEAR(*r->cronbachAlpha, drRef("bfi.omega.alpha")[0], 1e-9);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(r->loadings[i], drRef("bfi.omega.loadings")[i], 1e-6) << i;
        // The report text is built from this result, so the sentence can be compared with R's
        // rounded figures.
        const ReportItem item = P::omegaReportItem(items, *r);
        // psych: omega .822, alpha .817.
        EXPECT_EQ(item.apaSummary, QStringLiteral("McDonald's omega total for the 5-item scale (2436 cases) was .822, with "
                                                  "Cronbach's alpha = .817."));
    }
}

TEST(DataReductionTexts, OmegaTextsDropTheLeadingZeroOnlyInTheReport) {
    OmegaReliabilityResult r;
    r.itemCount = 6;
    r.casesUsed = 212;
    r.omegaTotal = 0.8611;
    // Both coefficients round to three decimals and lose their leading zero in the report: 0.8611
    // becomes .861 and 0.8424 becomes .842.
    r.cronbachAlpha = 0.8424;
    r.loadings = {0.7, 0.6};
    const QStringList names{"q1", "q2", "q3", "q4", "q5", "q6"};
    ReportItem item = P::omegaReportItem(names, r);
    EXPECT_EQ(item.apaSummary, QStringLiteral("McDonald's omega total for the 6-item scale (212 cases) was .861, with Cronbach's "
                                              "alpha = .842."));
    EXPECT_EQ(item.table->rows, (QList<QStringList>{{"Omega total", ".861"}, {"Cronbach alpha", ".842"}, {"Items", "6"}}));
    EXPECT_EQ(*item.table->note, QStringLiteral("Omega assumes a single common factor."));
    EXPECT_EQ(*item.caution, QStringLiteral("Reliability is evidence of internal consistency, not proof of validity."));
    // Alpha is optional. Without it the sentence ends after omega and the table row stays, with
    // two dashes in place of the number.
    r.cronbachAlpha.reset();
    // A value of exactly 1 keeps its leading digit; only a leading zero is dropped.
    r.omegaTotal = 1.0;
    // Notes that come with the result take the place of the standing single-factor note and are
    // joined with a space.
    r.reportingNotes = {"First note.", "Second note."};
    item = P::omegaReportItem(names, r);
    EXPECT_EQ(item.apaSummary, QStringLiteral("McDonald's omega total for the 6-item scale (212 cases) was 1.000."));
    EXPECT_EQ(item.table->rows[1], (QStringList{"Cronbach alpha", "--"}));
    EXPECT_EQ(*item.table->note, QStringLiteral("First note. Second note."));
}

// ---- Clusters ----

struct TwoBlobs : DataReductionScreen {
    // Runs before each test of this suite, after the state has been built, and ticks both
    // variables so that the tests only choose a method and its settings.
    void SetUp() override {
        importFixture(QStringLiteral("two_blobs.csv"));
        state->drItems.set(drNames({"x", "y"}));
    }
};

TEST_F(TwoBlobs, KMeansAgreesWithR) {
    state->drMethod.set(DataReductionMethod::kmeans);
    state->drK.set(2);
    const DataReductionPage p = run();
    ASSERT_TRUE(state->drShownFit() && state->drShownFit()->kMeans);
    const KMeansResult& r = *state->drShownFit()->kMeans;
    // The number a cluster gets is arbitrary. Sorting by size, then by sum of squares, puts the
    // 40-case cluster first and the 60-case one second, the order in which the reference lists
    // them.
    std::vector<std::pair<std::int64_t, double>> clusters;
    for (const KMeansClusterSummary& c : r.clusters) clusters.emplace_back(c.size, c.withinClusterSumOfSquares);
    std::sort(clusters.begin(), clusters.end());
    // kmeans(scale(blobs), 2, algorithm = "Lloyd"): sizes 40 and 60, within SS 11.095 and 14.542.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(clusters[i].first, static_cast<std::int64_t>(drRef("blobs.kmeans.sizes")[i]));
        EXPECT_NEAR(clusters[i].second, drRef("blobs.kmeans.withinss")[i], 1e-9);
    }
    EXPECT_NEAR(r.totalWithinClusterSumOfSquares, drRef("blobs.kmeans.totwithinss")[0], 1e-9);
    // The two sums of squares add up to 11.095 + 14.542 = 25.637, shown with one decimal.
    EXPECT_EQ(drTile(p.page, QStringLiteral("Total WCSS")), QStringLiteral("25.6"));
    EXPECT_EQ(drTileDetail(p.page, QStringLiteral("Iterations")), QStringLiteral("converged"));
    EXPECT_EQ(drTile(p.page, QStringLiteral("Cases")), QStringLiteral("100"));
    EXPECT_EQ(p.page.reportItem->apaSummary,
              QStringLiteral("K-means clustering grouped 100 cases into 2 clusters across 2 variables, with a total "
                             "within-cluster sum of squares of 25.6 (converged)."));
    EXPECT_EQ(p.page.reportItem->title, QStringLiteral("K-means Clusters: x, y"));
}

TEST_F(TwoBlobs, WardAndAverageTreesAgreeWithHclust) {
    state->drMethod.set(DataReductionMethod::hierarchical);
    struct Case {
        HierarchicalLinkage linkage;
        std::int64_t k;
        const char* key;
    };
    // The linkages and cuts are tried on the same state. The sizes are compared row by row, so the
    // card must number its clusters in the order of the reference and not just hold the same
    // sizes.
    for (const Case& c : {Case{HierarchicalLinkage::ward, 2, "blobs.ward.k2.sizes"}, Case{HierarchicalLinkage::ward, 3, "blobs.ward.k3.sizes"},
                          Case{HierarchicalLinkage::average, 3, "blobs.average.k3.sizes"}}) {
        // Linkage and k change in a single edit, so the state never holds a mixture of two cases.
        state->drEdit([&](DataReductionChoices& choices) {
            choices.drLinkage = c.linkage;
            choices.drK = c.k;
        });
        const DataReductionPage p = run();
        const FitCard* card = drCard(p.page, QStringLiteral("treeCutCard"));
        ASSERT_TRUE(card) << c.key;
        EXPECT_EQ(card->title, QStringLiteral("Cluster sizes at k = ") + QString::number(c.k));
        const auto& sizes = drRef(c.key);
        ASSERT_EQ(card->tables.front().rows.size(), static_cast<qsizetype>(sizes.size()));
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_EQ(card->tables.front().rows[static_cast<qsizetype>(i)],
                      (QStringList{QStringLiteral("Cluster ") + QString::number(i + 1), QString::number(sizes[i])}))
                << c.key;
        }
        const QString linkage = P::linkageTitle(c.linkage);
        EXPECT_EQ(drTile(p.page, QStringLiteral("Linkage")), linkage);
        // Scaling is not set by this test, so it is on by default.
        EXPECT_EQ(drTile(p.page, QStringLiteral("Scaled")), QStringLiteral("Yes"));
        EXPECT_EQ(p.page.reportItem->apaSummary, QStringLiteral("Hierarchical agglomerative clustering (") + linkage +
                                                     QStringLiteral(" linkage) of 100 cases across 2 variables, cut at ") +
                                                     QString::number(c.k) + QStringLiteral(" clusters."));
        EXPECT_EQ(*p.page.reportItem->table->note, QStringLiteral("Cluster solution from cutting the ") + linkage +
                                                       QStringLiteral("-linkage tree at k = ") + QString::number(c.k) +
                                                       QStringLiteral("."));
        ASSERT_TRUE(p.dendrogram);
        // The tree has 100 cases, but the drawing stops at 24 leaves, each of which can stand for
        // a whole branch.
        EXPECT_EQ(p.dendrogram->leaves.size(), 24u);
    }
    // ward.D2 heights of the last three merges.
    state->drEdit([](DataReductionChoices& choices) { choices.drLinkage = HierarchicalLinkage::ward; });
    // The loop ended on average linkage, so the edit back to Ward needs a run of its own before
    // its heights can be read. The cut stays at 3 and does not affect the merge heights.
    run();
    const auto& ward = state->drShownFit()->tree->merges;
    // Joining 100 cases into one tree takes 99 merges. The check also protects the indices 98, 97
    // and 96 used below.
    ASSERT_EQ(ward.size(), 99u);
    // Merges are stored in the order they were made, so the highest one is last. The reference
    // starts with it, hence the count backwards from 98.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(ward[98 - i].height, drRef("blobs.ward.topHeights")[i], 1e-9) << i;
}

TEST_F(TwoBlobs, ClustersBlockWithTooFewCasesOrTooLittleMemory) {
    state->drMethod.set(DataReductionMethod::hierarchical);
    // Pretends that 1,024 bytes are free. The 100 cases have 100 * 99 / 2 = 4,950 pairwise
    // distances, which do not fit even at one byte each.
    state->drAvailableBytes = 1024;
    DataReductionPage p = run();
    const FitCard* card = drCard(p.page, QStringLiteral("blockedCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Too many cases for a cluster tree"));
    EXPECT_EQ(card->lines.front().title, QStringLiteral("Not enough memory"));
    EXPECT_TRUE(card->lines.front().detail.contains(QStringLiteral("cluster fewer cases or use k-means")))
        << card->lines.front().detail.toStdString();
    EXPECT_FALSE(p.page.reportItem);

    // Four rows with one blank x leave three complete cases, one fewer than the four clusters
    // asked for below.
    adopt(datasetOf({{"x", {"1", "2", "", "4"}}, {"y", {"2", "1", "4", "3"}}}));
    // The memory limit has to be lifted first, or the tree would be blocked for lack of memory and
    // not for its few cases.
    state->drAvailableBytes.reset();
    state->drItems.set(drNames({"x", "y"}));
    // Both clustering methods must give the same message for this block.
    for (const DataReductionMethod method : {DataReductionMethod::hierarchical, DataReductionMethod::kmeans}) {
        state->drEdit([&](DataReductionChoices& c) {
            c.drMethod = method;
            c.drK = 4;
        });
        p = run();
        card = drCard(p.page, QStringLiteral("blockedCard"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->title, QStringLiteral("Cannot run clustering"));
        EXPECT_EQ(card->lines.front().detail, QStringLiteral("Need at least k complete cases across the selected variables."));
    }
}

TEST(DataReductionTexts, KMeansAtItsIterationLimitSaysSoInTileSentenceAndCaution) {
    // Three and two cases make the five passed in. Sums of squares show one decimal, so .44 reads
    // 0.4 and the second cluster's .04 reads 0.0 without being zero.
    KMeansResult r;
    r.k = 2;
    r.iterations = 100;
    r.converged = false;
    r.totalWithinClusterSumOfSquares = 0.44;
    r.clusters = {{3, {}, 0.4}, {2, {}, 0.04}};
    const ReportItem item = P::kMeansReportItem({"a", "b", "c"}, 5, r);
    EXPECT_EQ(item.apaSummary, QStringLiteral("K-means clustering grouped 5 cases into 2 clusters across 3 variables, with a total "
                                              "within-cluster sum of squares of 0.4 (max iterations reached)."));
    EXPECT_EQ(item.table->rows, (QList<QStringList>{{"Cluster 1", "3", "0.4"}, {"Cluster 2", "2", "0.0"}}));
    // Only the end is compared: the general caution about clusters comes first and the limit is
    // added after it.
    EXPECT_TRUE(item.caution->endsWith(QStringLiteral("The k-means run stopped at its iteration limit (100 iterations) before it "
                                                      "converged; treat its numbers as provisional.")));
    // With the flag raised the added sentence must be gone, although the iteration count still
    // stands at 100.
    r.converged = true;
    EXPECT_EQ(*P::kMeansReportItem({"a"}, 5, r).caution,
              QStringLiteral("Clusters are groupings the algorithm found, not pre-existing types. Different k or scaling choices "
                             "give different groupings."));
}

// Cases are numbered 0 to 4 and each merge creates the next number: 5 is {0, 1}, 6 is {2, 3}, 7
// joins 5 with case 4, and 8 joins 7 with 6. A merge lists its two members, its height and the
// number of cases under it.
TEST(DataReductionTexts, DendrogramKeepsTheTopOfTheTreeAndMarksTheCut) {
    // Five cases: {0,1} at 1, {2,3} at 2, {0,1,4} at 3, all at 5.
    const std::vector<HierarchicalMerge> merges{{0, 1, 1.0, 2}, {2, 3, 2.0, 2}, {5, 4, 3.0, 3}, {7, 6, 5.0, 5}};
    auto full = P::dendrogram(merges, 5, 2);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->leaves.size(), 5u);
    // Leaves from the root down: 0, 1, 4 (under merge 7), then 2, 3.
    EXPECT_EQ(full->joins.size(), 4u);
    // A join holds the position and height of its left branch, the same for its right branch, and
    // its own height. Cases 0 and 1 meet at 0.5, which with case 4 at position 2 gives 1.25 for
    // merge 7. Cases 2 and 3 stand at 3 and 4 and meet at 3.5.
    EXPECT_EQ(full->joins.back(), (DrDendrogram::Join{1.25, 3.0, 3.5, 2.0, 5.0}));
    // Two clusters remain between the merge at height 3 and the one at 5, so the cut is drawn
    // halfway, at 4.
    EXPECT_EQ(full->cutHeight, 4.0);
    // Two leaves: the clusters left after the first three merges.
    auto top = P::dendrogram(merges, 5, 3, 2);
    ASSERT_TRUE(top);
    // Each leaf is now a branch, given as its number of cases and its height: merge 7 with three
    // cases at 3, and merge 6 with two at 2. They take positions 0 and 1.
    EXPECT_EQ(top->leaves, (std::vector<DrDendrogram::Leaf>{{3, 3.0}, {2, 2.0}}));
    EXPECT_EQ(top->joins, (std::vector<DrDendrogram::Join>{{0.0, 3.0, 1.0, 2.0, 5.0}}));
    // The cut for three clusters lies between the merges at 2 and 3 and is worked out from the
    // full tree, even though only the last merge is drawn.
    EXPECT_EQ(top->cutHeight, 2.5);
    // Without merges there is no tree to draw, and the caller gets nothing instead of an empty
    // picture.
    EXPECT_FALSE(P::dendrogram({}, 5, 2));
}

// ---- Kept results and background runs ----

TEST_F(DataReductionScreen, ARedrawReusesTheKeptResultAndOtherMethodsSettingsKeepIt) {
    state->adoptDataset(datasetOf({{"a", {"1", "2", "3", "4", "5", "6"}}, {"b", {"2", "1", "4", "3", "6", "5"}},
                                   {"c", {"1", "3", "2", "5", "4", "6"}}}),
                        QStringLiteral("Imported"), StudioScreen::overview, true);
    state->drItems.set(drNames({"a", "b", "c"}));
    state->runDataReduction();
    // The address is kept so that the checks below compare identity: an equal but newly computed
    // result would not pass as reuse.
    const DrFit* first = state->drFit().get();
    ASSERT_TRUE(first && first->pca);
    // A refresh with unchanged data and choices must find the kept result.
    state->drRefreshFit();
    EXPECT_EQ(state->drFit().get(), first);
    // k is no setting of the components: after Run the same result is shown again.
    state->drEdit([](DataReductionChoices& c) { c.drK = 6; });
    state->runDataReduction();
    EXPECT_EQ(state->drFit().get(), first);
    // An edit of the data is another revision.
    state->updateDatasetCell(0, 0, QStringLiteral("7"));
    state->drRefreshFit();
    EXPECT_NE(state->drFit().get(), first);
}

TEST_F(DataReductionScreen, LargeFitsRunInTheBackgroundAndCancelGoesBackToSetup) {
    // This runner holds its tasks until finishAll is called, which lets the test look at the
    // screen while a fit is still under way.
    auto runner = std::make_shared<QueuedTaskRunner>();
    fakes.tasks = runner;
    // The state receives its services when it is built, so it is built again after the runner has
    // been replaced.
    state = std::make_unique<StudioState>(fakes.services());
    adopt(datasetOf({{"a", {"1", "2", "3", "4", "5", "6"}}, {"b", {"2", "1", "4", "3", "6", "5"}}, {"c", {"1", "3", "2", "5", "4", "6"}}}));
    state->drItems.set(drNames({"a", "b", "c"}));
    state->drMethod.set(DataReductionMethod::hierarchical);
    // Lowers the cost from which a fit goes to the background to zero, so that even six rows take
    // that path.
    state->drBackgroundCost = 0;
    DataReductionPage p = run();
    EXPECT_TRUE(state->isComputing());
    EXPECT_TRUE(state->computingCancellable());
    ASSERT_TRUE(drCard(p.page, QStringLiteral("runningCard")));
    EXPECT_EQ(p.page.cards.front().lines.front().title, QStringLiteral("Building the cluster tree…"));
    // The cancel comes while the task is still queued. Finishing it afterwards shows that a late
    // result is not taken up: no fit is kept and the screen is back at setup.
    state->cancelComputing();
    runner->finishAll();
    EXPECT_FALSE(state->drHasRun());
    EXPECT_FALSE(state->drFit());
    EXPECT_TRUE(drCard(page().page, QStringLiteral("setupCard")));

    // A result for choices changed meanwhile is dropped and the current ones computed.
    state->runDataReduction();
    // The first run is still queued with the earlier k when the choice changes. The second run
    // asks for k = 2, and after both are finished only a result whose key carries that value may
    // be shown.
    state->drEdit([](DataReductionChoices& c) { c.drK = 2; });
    state->runDataReduction();
    runner->finishAll();
    ASSERT_TRUE(state->drShownFit());
    EXPECT_EQ(state->drShownFit()->key.k, 2);
    EXPECT_FALSE(state->isComputing());
    EXPECT_TRUE(drCard(page().page, QStringLiteral("treeCutCard")));
}

TEST(DataReductionFits, TheStopFlagReachesTheLongEngines) {
    const ImportedDataset data = datasetOf({{"a", {"1", "2", "3", "4", "5", "6"}}, {"b", {"2", "1", "4", "3", "6", "5"}},
                                            {"c", {"1", "3", "2", "5", "4", "6"}}});
    // The flag is shared by pointer, so the side that cancels and the fit that checks it see the
    // same value. Here it is raised before the work starts.
    auto stop = std::make_shared<std::atomic<bool>>(true);
    for (const DataReductionMethod method : {DataReductionMethod::efa, DataReductionMethod::kmeans, DataReductionMethod::hierarchical}) {
        // One key serves all three methods: the factor count is read by factor analysis, and k by
        // the two clustering methods.
        DrFitKey key;
        key.method = method;
        key.names = {"a", "b", "c"};
        key.factorCount = 1;
        key.k = 2;
        const DrFit stopped = DataReductionFits::compute(key, data, stop);
        EXPECT_TRUE(stopped.cancelled);
        // A stopped fit reports only that it was cancelled and carries no partial result.
        EXPECT_FALSE(stopped.efa || stopped.kMeans || stopped.tree);
        // The control run uses the same key and data with the flag down. It shows that the missing
        // result above was due to the flag and not to data that cannot be fitted.
        const DrFit whole = DataReductionFits::compute(key, data, std::make_shared<std::atomic<bool>>(false));
        EXPECT_FALSE(whole.cancelled);
        EXPECT_TRUE(whole.efa || whole.kMeans || whole.tree);
    }
}

// The fit step reads the item columns where the data set keeps them; every result must be what
// the engines gave on the columns copied into optional numbers, to the bit, with blank and
// non-numeric cells dropping their rows.
TEST(DataReductionFits, ItemFitsReadInPlaceEqualTheCopiedColumns) {
    StudioState state;
    state.importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"));
    QStringList bfiItems;
    for (const char* scale : {"A", "C", "E", "N", "O"})
        for (int i = 1; i <= 5; ++i) bfiItems << QString::fromLatin1(scale) + QString::number(i);
    // The gaps fall in different rows: a blank and an x in a, a blank in b, n/a in c and a blank
    // in d. Rows 1, 3, 5, 9 and 10 remain, five complete cases of ten. Column t is text
    // throughout.
    const ImportedDataset small =
        datasetOf({{"a", {"1", "", "3", "4", "5.5", "6", "2", "x", "7", "3"}},
                   {"b", {"2", "1", "4", "", "6", "5", "3", "2", "1", "4"}},
                   {"c", {"1", "3", "2", "5", "4", "n/a", "6", "1", "2", "5"}},
                   {"d", {"4", "3", "1", "2", "6", "5", "", "3", "4", "1"}},
                   {"t", {"p", "q", "r", "s", "u", "v", "w", "y", "z", "o"}}});
    struct Case {
        const ImportedDataset* data;
        QStringList names;
        std::int64_t factors;
        bool fits;  // whether the engines give a result at all
    };
    // The cases point at the data sets and do not copy them, so both must outlive the loop. The
    // last two have no usable rows, once because a column is text and once because a name is not
    // in the data; both must end without a result.
    const std::vector<Case> cases = {{&state.dataset(), bfiItems, 5, true},
                                     {&small, {"a", "b", "c", "d"}, 1, true},
                                     {&small, {"a", "t"}, 1, false},
                                     {&small, {"a", "b", "missing"}, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        std::vector<std::vector<std::optional<double>>> copied;
        // These copies are the comparison side: one optional number per row, empty where a cell
        // gives no number.
        for (const QString& name : c.names) copied.push_back(c.data->numericValues(name.toStdString()));
        // The same key is reused with only the method changed, so the three fits see identical
        // names and settings.
        DrFitKey key;
        key.names = c.names;
        key.factorCount = c.factors;
        key.method = DataReductionMethod::pca;
        const auto pca = DataReductionFits::compute(key, *c.data).pca;
        key.method = DataReductionMethod::efa;
        const auto efa = DataReductionFits::compute(key, *c.data).efa;
        key.method = DataReductionMethod::omega;
        const auto omega = DataReductionFits::compute(key, *c.data).omega;
        // Checked apart from the comparison below, where two absent results would also be equal
        // and could hide that a fit expected to work gave nothing.
        EXPECT_EQ(pca.has_value(), c.fits);
        EXPECT_EQ(efa.has_value(), c.fits);
        EXPECT_EQ(omega.has_value(), c.fits);
        // Whole results are compared for equality, with no tolerance. Reading in place must feed
        // the engine the same numbers in the same order, since another order of summation could
        // already change the last bits.
        EXPECT_TRUE(pca == PrincipalComponentsAnalyzer::analyze(copied, false));
        EXPECT_TRUE(efa == FactorAnalyzer::analyze(copied, c.factors));
        EXPECT_TRUE(omega == OmegaReliabilityAnalyzer::analyze(copied));
    }
}

// ---- Setup panel ----

TEST_F(DataReductionScreen, SetupPanelRangesAndSections) {
    adopt(datasetOf({{"a", {"1", "2", "3"}}, {"b", {"2", "1", "4"}}, {"c", {"1", "3", "2"}}, {"d", {"4", "3", "1"}}, {"e", {"1", "5", "2"}}}));
    struct Case {
        QSet<QString> items;
        std::int64_t maximum;
    };
    // The maximum is the number of ticked names less one, but at least 1. Names that are not in
    // the data count here: a, b and gone give 3 - 1 = 2, unlike drChosen, which leaves such names
    // out.
    for (const Case& c : {Case{{}, 1}, Case{drNames({"a"}), 1}, Case{drNames({"a", "b"}), 1}, Case{drNames({"a", "b", "c", "d", "e"}), 4},
                          Case{drNames({"a", "gone"}), 1}, Case{drNames({"a", "b", "gone"}), 2}}) {
        state->drItems.set(c.items);
        EXPECT_EQ(P::presentSetup(*state).factorMaximum, c.maximum) << c.items.size();
    }
    struct Sections {
        DataReductionMethod method;
        bool factors, clusters, linkage, standardize;
        const char* run;
    };
    // The factor count shows only for factor analysis, k for both clustering methods, linkage only
    // for the tree, and scaling for everything except omega. The run label is built from the
    // method's title.
    for (const Sections& s : {Sections{DataReductionMethod::pca, false, false, false, true, "Run Principal Components"},
                              Sections{DataReductionMethod::efa, true, false, false, true, "Run Factor Analysis (EFA)"},
                              Sections{DataReductionMethod::omega, false, false, false, false, "Run McDonald's Omega"},
                              Sections{DataReductionMethod::kmeans, false, true, false, true, "Run K-means Clusters"},
                              Sections{DataReductionMethod::hierarchical, false, true, true, true, "Run Hierarchical Clusters"}}) {
        state->drMethod.set(s.method);
        const DataReductionSetupModel m = P::presentSetup(*state);
        EXPECT_EQ(m.showFactors, s.factors);
        EXPECT_EQ(m.showClusters, s.clusters);
        EXPECT_EQ(m.showLinkage, s.linkage);
        EXPECT_EQ(m.showStandardize, s.standardize);
        EXPECT_EQ(m.runLabel, QString::fromUtf8(s.run));
        // This looks at the data set and not at the ticks, so it holds for every method here: five
        // numeric variables are on offer.
        EXPECT_TRUE(m.enoughVariables);
        EXPECT_EQ(m.variables.size(), 5u);
    }
    // One numeric and one text column fall short of the two numeric variables needed, so the panel
    // reports too few.
    adopt(datasetOf({{"a", {"1", "2", "3"}}, {"t", {"x", "y", "z"}}}));
    EXPECT_FALSE(P::presentSetup(*state).enoughVariables);
}

}  // namespace
}  // namespace zentra::data_reduction_presenter_test
