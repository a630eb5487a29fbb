// Number texts and tags of the mediation, moderation and survival pages.

#include "app/state/screens/fit_formatters.h"
#include "app/state/screens/mediation_presenter.h"
#include "app/state/screens/survival_presenter.h"
#include "core/regression/mediation_analysis.h"
#include "core/survival/survival_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zentra;

namespace {

// Non-finite inputs for the formatters below: a fit that fails can yield NaN or infinity, and
// these must come out as a dash and not as "nan" or "inf".
constexpr double fitNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double fitInf = std::numeric_limits<double>::infinity();

// Each p value goes through four formatters, which differ in the "p" prefix and in whether the
// equals sign is kept: 0.034 reads "p = .034" and "= .034" on screen, "p .034" and ".034" in
// reports. Below .001 the screen and report texts agree.
TEST(FitFormatters, PValueTextsOnScreenAndInReports) {
    struct Case {
        double p;
        const char* med;
        const char* medReport;
        const char* surv;
        const char* survReport;
    };
    // The cutoff is applied to the unrounded value. 0.0009 would round to .001 at three decimals
    // but must read "< .001", while 0.001 itself is printed as a number.
    const Case cases[] = {
        {0.0004, "p < .001", "p < .001", "< .001", "< .001"},
        {0.0009, "p < .001", "p < .001", "< .001", "< .001"},
        {0.001, "p = .001", "p .001", "= .001", ".001"},
        {0.034, "p = .034", "p .034", "= .034", ".034"},
        {0.05, "p = .050", "p .050", "= .050", ".050"},
        {1.0, "p = 1.000", "p 1.000", "= 1.000", "1.000"},
        {fitNaN, "—", "—", "—", "—"},
        {fitInf, "—", "—", "—", "—"},
    };
    for (const Case& c : cases) {
        // The table holds the dash as UTF-8 bytes in a narrow string, hence fromUtf8 for the
        // expected text.
        EXPECT_EQ(medPText(c.p), QString::fromUtf8(c.med)) << c.p;
        EXPECT_EQ(medReportP(c.p), QString::fromUtf8(c.medReport)) << c.p;
        EXPECT_EQ(survP(c.p), QString::fromUtf8(c.surv)) << c.p;
        EXPECT_EQ(survReportP(c.p), QString::fromUtf8(c.survReport)) << c.p;
    }
}

TEST(FitFormatters, EstimatesKeepTheirZeroAndBoundedValuesLoseIt) {
    EXPECT_EQ(fitFmt(0.5, 3), QStringLiteral("0.500"));
    EXPECT_EQ(fitFmt(-1.23456, 2), QStringLiteral("-1.23"));
    EXPECT_EQ(fitFmt(std::nullopt, 3), QStringLiteral("—"));
    EXPECT_EQ(fitFmt(fitInf, 1), QStringLiteral("—"));
    EXPECT_EQ(fitBounded(0.456, 2), QStringLiteral(".46"));
    // The leading zero goes only when the integer part is zero, so -1.20 keeps its digit while
    // -0.25 becomes "-.25".
    EXPECT_EQ(fitBounded(-1.2, 2), QStringLiteral("-1.20"));
    EXPECT_EQ(fitBounded(-0.25, 2), QStringLiteral("-.25"));
    EXPECT_EQ(fitBounded(0.2534, 3), QStringLiteral(".253"));
    // -0.0001 rounds to zero at two decimals, and the minus sign has to go with it; otherwise the
    // cell would read "-.00".
    EXPECT_EQ(fitBounded(-0.0001, 2), QStringLiteral(".00"));
    EXPECT_EQ(fitBounded(1.0, 3), QStringLiteral("1.000"));
    // fitBounded marks a missing value with two hyphens, unlike the em dash of fitFmt above.
    EXPECT_EQ(fitBounded(fitNaN, 3), QStringLiteral("--"));
    EXPECT_EQ(fitCount(5000), QStringLiteral("5000"));
}

// The two arguments are the lower and upper interval bounds. The tag reports an effect only when
// both lie strictly on the same side of zero.
TEST(FitFormatters, IndirectTagFollowsTheBootstrapInterval) {
    EXPECT_EQ(MediationPresenter::pathsTag(-0.002, 0.310), QStringLiteral("Indirect n.s."));
    EXPECT_EQ(MediationPresenter::pathsTag(0.004, 0.310), QStringLiteral("Indirect ≠ 0"));
    EXPECT_EQ(MediationPresenter::pathsTag(-0.310, -0.004), QStringLiteral("Indirect ≠ 0"));
    // A bound of exactly zero counts as including zero.
    EXPECT_EQ(MediationPresenter::pathsTag(0.0, 0.310), QStringLiteral("Indirect n.s."));
    // Comparisons with NaN are false, so a check phrased as "the interval contains zero" would
    // wrongly announce an effect here.
    EXPECT_EQ(MediationPresenter::pathsTag(fitNaN, fitNaN), QStringLiteral("Indirect n.s."));
}

TEST(FitFormatters, ModerationVerdictAndReadinessLines) {
    ModerationResult result;
    result.coefficients = {{"(Intercept)", 1, 0.1, 10, 0.0}, {"stress", 0.2, 0.1, 2, 0.04}};
    result.simpleSlopes = {{"support − 1 SD", 3.456, 0.1, 0.05, 2, 0.04}};
    result.rSquared = 0.2534;
    result.n = 240;
    MediationSnapshot snapshot;
    snapshot.hasColumns = true;
    snapshot.mode = MediationScreenMode::moderation;
    snapshot.hasRun = true;
    snapshot.x = QStringLiteral("stress");
    snapshot.w = QStringLiteral("support");
    snapshot.y = QStringLiteral("burnout");
    // The verdict needs p strictly below .05: 0.049 is "Present", 0.05 is not, and a NaN p counts
    // as not detected.
    const std::pair<double, const char*> verdicts[] = {
        {0.049, "Present"}, {0.05, "Not detected"}, {0.2, "Not detected"}, {0.0003, "Present"}, {fitNaN, "Not detected"}};
    for (const auto& [p, verdict] : verdicts) {
        result.interaction = {"stress × support", 0.1, 0.041, 2.4, p};
        snapshot.moderation = result;
        const FitResultPage page = MediationPresenter::present(snapshot);
        // A fatal check, because the next line indexes the third tile.
        ASSERT_EQ(page.tiles.size(), 3u);
        EXPECT_EQ(page.tiles[2].value, QString::fromUtf8(verdict)) << p;
    }
    result.interaction = {"stress × support", 0.1, 0.041, 2.4, 0.012};
    result.readiness.issues = {{AnalysisReadinessStatus::caution, "first"}, {AnalysisReadinessStatus::ready, "second"}};
    snapshot.moderation = result;
    const FitResultPage page = MediationPresenter::present(snapshot);
    // The estimate and its standard error keep their leading zero, as they can exceed one; p
    // cannot, so it loses it.
    EXPECT_EQ(page.reportItem->apaSummary, QStringLiteral("The stress × support interaction was 0.100 (SE = 0.041, p = .012, N = 240)."));
    EXPECT_EQ(page.cards[1].tables.front().rows[0][1], QStringLiteral("3.46"));
    const FitCard& readiness = page.cards.back();
    ASSERT_EQ(readiness.lines.size(), 2u);
    EXPECT_EQ(readiness.lines[1].title, QStringLiteral("Caution"));
    // The second issue has status ready, yet its line is still titled Caution and tinted orange.
    EXPECT_EQ(readiness.lines[1].detail, QStringLiteral("second"));
    EXPECT_EQ(readiness.lines[1].tint, LineTint::orange);

    // No data: only the empty-data card.
    snapshot.hasColumns = false;
    // The snapshot still holds a finished run, so this also shows that missing columns take
    // precedence over an existing result.
    EXPECT_EQ(MediationPresenter::present(snapshot).emptyDataTitle, QStringLiteral("Mediation & Moderation"));
    SurvivalSnapshot survival;
    EXPECT_EQ(SurvivalPresenter::present(survival).emptyDataTitle, QStringLiteral("Survival"));
}

TEST(FitFormatters, KaplanMeierStepTablesStopAtFortyRowsAndSayHowManyThereAre) {
    SurvivalSnapshot snapshot;
    snapshot.hasColumns = true;
    snapshot.hasRun = true;
    KaplanMeierResult km;
    // One stratum exactly at the limit, one just past it and one without any steps.
    for (int count : {40, 41, 0}) {
        KaplanMeierStratum stratum;
        stratum.name = "s" + std::to_string(count);
        for (int i = 0; i < count; ++i) stratum.points.push_back({double(i + 1), 1.0 - (i + 1) / 50.0, 50 - i, 1, 0.01});
        km.strata.push_back(stratum);
    }
    // Only the first stratum gets a median; the other two must show a dash in the summary.
    km.strata[0].median = 12.0;
    snapshot.km = km;
    const FitResultPage page = SurvivalPresenter::present(snapshot);
    // These point into page.cards, so page has to outlive them unchanged.
    std::vector<const FitTable*> steps;
    for (const FitCard& card : page.cards) {
        if (card.objectName == QStringLiteral("stepsCard")) steps.push_back(&card.tables.front());
    }
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0]->rows.size(), 40);
    EXPECT_FALSE(steps[0]->note);
    EXPECT_EQ(steps[1]->rows.size(), 40);
    EXPECT_EQ(steps[1]->note, QStringLiteral("Showing first 40 of 41 steps."));
    EXPECT_TRUE(steps[2]->rows.isEmpty());
    // The first point is time 1 and survival 1 - 1/50 = 0.98; the fifth value of the point, 0.01,
    // has no cell in the row.
    EXPECT_EQ(steps[0]->rows[0], (QStringList{"1.0", "0.980", "50", "1"}));
    EXPECT_TRUE(page.reportItem->apaSummary.endsWith(QStringLiteral("Medians: s40: 12.000; s41: —; s0: —.")));
}

}  // namespace
