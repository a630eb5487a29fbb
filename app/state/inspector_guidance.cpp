/*
 * Hands out the guidance texts by reference. One small builder per analysis screen returns its
 * texts by value; a table keyed by screen gathers them on the first lookup, and a general entry
 * stands beside it. A lookup searches the table and falls back to that entry, so a new screen
 * works before it has texts of its own. Giving it its own takes both a builder and a table row.
 */
#include "app/state/inspector_guidance.h"

#include <map>

namespace zentra {
namespace {

// Little's test has MCAR as its null hypothesis. A small p speaks against MCAR but cannot tell MAR
// from MNAR, and a large p may only mean low power, so the wording stays at "guides, not decides".
ScreenGuidance dataQualityGuidance() {
    // The braces fill ScreenGuidance by position: tip, guardrails, checks; within a guardrail:
    // symbol, title, detail. All three are QStrings, so two swapped values still compile. The
    // other builders follow the same layout.
    return {QStringLiteral("Data quality checks catch problems while they are still cheap to fix: impossible values, duplicate cases, careless responders, and structured missingness."),
            {{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Screen before analyzing"), QStringLiteral("Every problem found after analysis invalidates work. Run the checks first, then analyze.")},
             {QStringLiteral("questionmark.square.dashed"), QStringLiteral("Test the missingness mechanism"), QStringLiteral("MCAR, MAR, and MNAR call for different handling. The Little test result guides, not decides.")},
             {QStringLiteral("doc.on.doc"), QStringLiteral("Document every exclusion"), QStringLiteral("Removed cases and the rule that removed them belong in the report's method section.")}},
            {QStringLiteral("Impossible or out-of-range values were resolved or documented."), QStringLiteral("The missing-data handling rule is written down.")}};
}

// Alpha also rises with the number of items, so it is kept apart from validity. At an average
// inter-item correlation of 0.3, standardized alpha is 5 × 0.3 / (1 + 4 × 0.3) = 0.68 for five
// items and 20 × 0.3 / (1 + 19 × 0.3) = 0.90 for twenty.
ScreenGuidance scalesReliabilityGuidance() {
    // On a 1 to 5 item, reverse scoring is 6 minus the answer, so 2 becomes 4. An item left
    // unreversed runs against its scale, hence the negative correlation.
    return {QStringLiteral("Reliability estimates internal consistency for one construct at a time. It is evidence about the scale, not proof the instrument is valid."),
            {{QStringLiteral("checkmark.seal"), QStringLiteral("Use reliability narrowly"), QStringLiteral("Only items intended to measure the same construct belong in one analysis. Demographics and unrelated items stay out.")},
             {QStringLiteral("xmark.seal"), QStringLiteral("Do not overclaim"), QStringLiteral("A high alpha does not mean the instrument is valid or unbiased for your population.")},
             {QStringLiteral("arrow.uturn.backward"), QStringLiteral("Check reverse-coded items"), QStringLiteral("A negative item-total correlation usually means an item still needs reverse scoring.")},
             {QStringLiteral("number"), QStringLiteral("Small samples need caution"), QStringLiteral("Below roughly 30 cases, describe estimates as unstable and exploratory.")}},
            {QStringLiteral("All items in the set target the same construct."), QStringLiteral("Reverse-coded items were recoded before running.")}};
}

// The median advice in numbers: 1, 2, 3, 4 and 90 have a mean of 20, above four of the five
// values, while the median is 3.
ScreenGuidance descriptivesGuidance() {
    return {QStringLiteral("Describe before you test. Distributions, outliers, and missingness seen here decide which later analyses are defensible."),
            {{QStringLiteral("chart.bar"), QStringLiteral("Look at shape, not just means"), QStringLiteral("Skew and outliers can make a mean misleading. Report the median alongside it when the distribution is asymmetric.")},
             {QStringLiteral("questionmark.square.dashed"), QStringLiteral("Missingness is a finding"), QStringLiteral("Note how much is missing and whether it clusters in particular variables or groups before choosing a handling rule.")},
             {QStringLiteral("number"), QStringLiteral("Small cells, soft claims"), QStringLiteral("Subgroup summaries built on a handful of cases should be labeled exploratory.")}},
            {QStringLiteral("Every variable you plan to analyze has been explored here first."), QStringLiteral("Outliers were inspected and a keep, transform, or exclude decision was recorded.")}};
}

// Twenty independent tests at the 0.05 level give at least one false positive with probability 1 −
// 0.95^20, about 0.64, even when no difference exists.
ScreenGuidance inferentialGuidance() {
    // BF10 weighs the alternative against the null: 3 favors a difference, and 1/3 favors no
    // difference just as strongly. A p value cannot give that second kind of support.
    return {QStringLiteral("Group comparisons answer whether observed differences are larger than chance would produce. Effect size tells you whether the difference matters."),
            {{QStringLiteral("scalemass"), QStringLiteral("Report effect sizes"), QStringLiteral("A significant p with a trivial effect is rarely a story. Pair every test with its effect size and confidence interval.")},
             {QStringLiteral("waveform.path"), QStringLiteral("Check assumptions first"), QStringLiteral("Normality and equal-variance checks decide between the classical test, the Welch correction, and a nonparametric alternative.")},
             {QStringLiteral("square.grid.3x3"), QStringLiteral("Multiple comparisons inflate error"), QStringLiteral("Many tests on the same data need a correction or an honest framing as exploratory.")},
             {QStringLiteral("function"), QStringLiteral("Bayes factors add direction"), QStringLiteral("The BF10 line quantifies evidence for either hypothesis, including support for no difference.")}},
            {QStringLiteral("The grouping variable is truly categorical and groups are independent."), QStringLiteral("Assumption checks were reviewed, not just the p value.")}};
}

// For x = −2, −1, 0, 1, 2 and y = x², y depends wholly on x, yet r is 0. Only the plot shows it,
// so a guardrail and a check both ask for one.
ScreenGuidance correlationGuidance() {
    return {QStringLiteral("Correlation measures linear association between two variables. It says nothing about cause and can be dominated by a few extreme points."),
            {{QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"), QStringLiteral("Plot before you trust r"), QStringLiteral("Curvature, clusters, and outliers all hide inside a single coefficient. The scatterplot is part of the analysis.")},
             {QStringLiteral("arrow.triangle.branch"), QStringLiteral("Association is not causation"), QStringLiteral("A third variable can drive both. Frame findings as association unless the design supports more.")},
             {QStringLiteral("chart.line.downtrend.xyaxis"), QStringLiteral("Restricted range shrinks r"), QStringLiteral("If the sample only spans part of a variable's range, the correlation underestimates the population value.")}},
            {QStringLiteral("Both variables are continuous or treated with the right coefficient."), QStringLiteral("The scatterplot was inspected for outliers and nonlinearity.")}};
}

// VIF is 1 / (1 − R²), with R² from regressing one predictor on the others: R² = 0.9 gives 10, and
// a standard error about 3.2 times that with unrelated predictors. The case floor means 60 cases
// for six predictors.
ScreenGuidance regressionGuidance() {
    return {QStringLiteral("Regression estimates how outcomes change with predictors while holding the others constant. The model is only as sound as its specification."),
            {{QStringLiteral("square.stack.3d.up"), QStringLiteral("Predictors need a rationale"), QStringLiteral("Enter variables because theory or prior evidence supports them, not because they raise R squared.")},
             {QStringLiteral("arrow.up.right.and.arrow.down.left"), QStringLiteral("Collinearity distorts coefficients"), QStringLiteral("Highly correlated predictors make individual coefficients unstable. Check VIF before interpreting them.")},
             {QStringLiteral("waveform.path.ecg"), QStringLiteral("Residuals tell the truth"), QStringLiteral("Patterned residuals mean a violated assumption or a missing term. Review them before reporting.")},
             {QStringLiteral("person.3"), QStringLiteral("Cases per predictor"), QStringLiteral("A common floor is ten or more cases per predictor; fewer calls for a simpler model.")}},
            {QStringLiteral("Each predictor has a stated reason for inclusion."), QStringLiteral("Residual and collinearity diagnostics were reviewed.")}};
}

// An expected count is row total times column total over N: a row of 10 and a column of 12 in 60
// cases give 2, below the five named here, whatever was observed in the cell.
ScreenGuidance nonparametricGuidance() {
    return {QStringLiteral("Nonparametric and categorical tests trade distributional assumptions for rank or count based inference. They are the right tool when data are ordinal, skewed, or sparse."),
            {{QStringLiteral("list.number"), QStringLiteral("Match the test to the design"), QStringLiteral("Independent groups, paired measurements, and repeated measures each have their own test. The pairing decides, not the data type alone.")},
             {QStringLiteral("tablecells"), QStringLiteral("Watch expected cell counts"), QStringLiteral("Chi-square results are unreliable when expected counts fall below five; use the exact test instead.")},
             {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Medians, not means"), QStringLiteral("Report medians and rank-based effect sizes so the summary matches the test actually run.")}},
            {QStringLiteral("The chosen test matches the pairing structure of the data."), QStringLiteral("Expected counts or group sizes support the chosen test.")}};
}

// PCA components also absorb variance unique to single items, which EFA models separately. Oblique
// rotation lets factors correlate without forcing them to; orthogonal rotation fixes the
// correlation at zero. The ratio to report is 10 for 200 cases on 20 items.
ScreenGuidance dataReductionGuidance() {
    return {QStringLiteral("Factor analysis and PCA look for a smaller set of dimensions behind many items. Extraction choices shape the answer, so record and justify them."),
            {{QStringLiteral("square.3.layers.3d"), QStringLiteral("EFA and PCA answer different questions"), QStringLiteral("EFA models shared variance among reflective indicators; PCA summarizes total variance. Choose by purpose, not habit.")},
             {QStringLiteral("slider.horizontal.3"), QStringLiteral("Rotation is interpretation"), QStringLiteral("Oblique rotation is the safer default in social science because factors usually correlate.")},
             {QStringLiteral("person.3"), QStringLiteral("Sample size matters"), QStringLiteral("Loadings from small samples are unstable. Aim for several cases per item and report the ratio.")}},
            {QStringLiteral("KMO and sphericity results support factoring these items."), QStringLiteral("The retained-factor decision uses more than one criterion.")}};
}

// Each group has its own covariance matrix, with p(p + 1) / 2 distinct entries for p outcomes: 3
// for two, 15 for five. An unrelated outcome therefore adds much to estimate and to check.
ScreenGuidance multivariateGuidance() {
    return {QStringLiteral("MANOVA, discriminant, and canonical correlation treat several outcomes at once. They reward careful setup and punish casual use."),
            {{QStringLiteral("square.grid.2x2"), QStringLiteral("Outcomes should belong together"), QStringLiteral("Combine outcomes only when they are conceptually related; otherwise separate analyses are clearer and more honest.")},
             {QStringLiteral("waveform.path"), QStringLiteral("Assumptions multiply"), QStringLiteral("Multivariate normality and homogeneity of covariance matrices both matter. Box's M and residual checks are not optional.")},
             {QStringLiteral("arrow.down.right.circle"), QStringLiteral("Follow up with structure"), QStringLiteral("A significant omnibus result needs follow-up tests to say where the effect lives.")}},
            {QStringLiteral("The set of outcome variables has a stated conceptual rationale."), QStringLiteral("Covariance homogeneity was checked before interpreting.")}};
}

// A saturated model reproduces the observed moments exactly, so it serves as the yardstick. In the
// usual BIC approximation the Bayes factor is exp(ΔBIC / 2): a difference of 6 already gives about
// 20, hence "coarse".
ScreenGuidance semGuidance() {
    return {QStringLiteral("SEM and CFA test whether a hypothesized structure is consistent with the data. Fit indices judge the model you specified, not the truth of the theory."),
            {{QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("Specify before you look"), QStringLiteral("The model should come from theory. Respecification driven by modification indices must be reported as exploratory.")},
             {QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("Report multiple fit indices"), QStringLiteral("Chi-square, CFI, RMSEA, and SRMR together give a fair picture; no single index decides.")},
             {QStringLiteral("person.3"), QStringLiteral("SEM is sample hungry"), QStringLiteral("Small samples produce unstable estimates and unreliable fit. Report N prominently.")},
             {QStringLiteral("function"), QStringLiteral("The BIC Bayes factor is approximate"), QStringLiteral("The model-versus-saturated BF line is a BIC approximation; treat it as a coarse evidence summary.")}},
            {QStringLiteral("Every path in the model has a theoretical justification."), QStringLiteral("Model identification and estimation warnings were reviewed.")}};
}

// Cases in one cluster resemble each other and carry less information than independent ones. For a
// mean, 20 cases per cluster and an intraclass correlation of 0.05 give a design effect of 1 + 19
// × 0.05 = 1.95, so standard errors ignoring clusters are about 1.4 times too small.
ScreenGuidance surveyGuidance() {
    return {QStringLiteral("Complex-survey estimation applies weights and design information so estimates generalize to the intended population."),
            {{QStringLiteral("scalemass"), QStringLiteral("Weights change everything"), QStringLiteral("Weighted and unweighted results can differ sharply. Once weights exist, use them for every population claim.")},
             {QStringLiteral("square.stack.3d.down.right"), QStringLiteral("Design affects standard errors"), QStringLiteral("Ignoring strata and clusters usually understates uncertainty and overstates significance.")},
             {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Know your weight variable"), QStringLiteral("Confirm what the weight represents and its source before trusting weighted output.")}},
            {QStringLiteral("The weight, strata, and cluster variables match the survey documentation."), QStringLiteral("Weighted and unweighted headline numbers were compared.")}};
}

// In a random-intercept model the ICC is τ₀₀ / (τ₀₀ + σ²), for example 2 / (2 + 8) = 0.2. τ₀₀
// rests on the number of clusters, so more cases in few clusters barely firm it up.
ScreenGuidance multilevelGuidance() {
    // REML likelihoods are not comparable between models with different fixed effects, which is
    // the reason for the ML advice. The typed τ₀₀ needs the source read as UTF-8.
    return {QStringLiteral("Multilevel models account for clustering so standard errors and variance components reflect nested or crossed data."),
            {{QStringLiteral("square.stack.3d.up"), QStringLiteral("Name the nesting"), QStringLiteral("The cluster factor must be the true grouping unit (class, school, site). Wrong nesting misstates dependence.")},
             {QStringLiteral("square.grid.2x2"), QStringLiteral("Crossed is not nested"), QStringLiteral("Use Crossed when two higher-level factors are not nested (for example students in schools and neighborhoods).")},
             {QStringLiteral("scalemass"), QStringLiteral("Prefer REML for variances"), QStringLiteral("REML is the default for variance components. Use ML when comparing nested fixed-effect models by likelihood.")},
             {QStringLiteral("person.3"), QStringLiteral("Few clusters limit claims"), QStringLiteral("With a handful of clusters, treat τ₀₀ and the ICC as descriptive. Wald p values for fixed effects are approximate.")},
             {QStringLiteral("chart.xyaxis.line"), QStringLiteral("Growth and AR are conveniences"), QStringLiteral("Growth forces a random slope on time. AR lag adds the prior within-cluster outcome ordered by time.")}},
            {QStringLiteral("The cluster variable has multiple groups with more than one case each."), QStringLiteral("Fixed predictors are level-1 covariates you intend to adjust for.")}};
}

// BIC charges ln(n) per free parameter, so an extra class must earn its place. With diagonal
// Gaussians, three classes on four indicators take 12 means, 12 variances and 2 weights: 26
// parameters, a penalty of about 138 at 200 cases.
ScreenGuidance latentClassGuidance() {
    // The "v1" sentences here and in the survival texts describe the program's own limits, so they
    // have to change together with the fitting code.
    return {QStringLiteral("Latent class and profile models find unobserved subgroups. LPA uses continuous indicators; LCA uses categorical response patterns."),
            {{QStringLiteral("circle.grid.3x3.circle"), QStringLiteral("Compare K with BIC"), QStringLiteral("Fit several class counts and prefer the lower BIC, not a single convenient K.")},
             {QStringLiteral("chart.bar"), QStringLiteral("Report entropy"), QStringLiteral("Entropy near 1 means crisp assignment; low entropy means overlapping classes.")},
             {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Classes are not taxa"), QStringLiteral("Model-based subgroups need substantive interpretation. Do not treat them as proven types.")},
             {QStringLiteral("function"), QStringLiteral("LPA uses diagonal Gaussians"), QStringLiteral("v1 profiles assume conditional independence of indicators given class (VVI-like).")}},
            {QStringLiteral("Indicators are the variables that should define the subgroups."), QStringLiteral("Sample size supports the chosen K (roughly several cases per class per indicator).")}};
}

// Proportional hazards means the ratio of two cases' hazards stays constant over time; where it
// drifts, one coefficient averages over it. Kaplan–Meier steps down at event times only: one event
// among 10 at risk multiplies the curve by 0.9.
ScreenGuidance survivalGuidance() {
    return {QStringLiteral("Survival methods estimate time-to-event. Kaplan–Meier describes survival curves; Cox models the hazard as a function of covariates."),
            {{QStringLiteral("heart.text.square"), QStringLiteral("Code the event clearly"), QStringLiteral("Use 0 for censored and nonzero for the event. R lung status 2 (dead) works as an event under that rule.")},
             {QStringLiteral("clock"), QStringLiteral("Time must be nonnegative"), QStringLiteral("Negative or missing times are dropped. Confirm the time origin matches the research question.")},
             {QStringLiteral("chart.xyaxis.line"), QStringLiteral("Cox assumes proportional hazards"), QStringLiteral("v1 does not automate PH diagnostics. Treat coefficients as average effects over follow-up.")},
             {QStringLiteral("person.3"), QStringLiteral("Few events limit power"), QStringLiteral("Sparse events inflate uncertainty. Report the event count with every model.")}},
            {QStringLiteral("Time and event variables are correctly identified."), QStringLiteral("For Cox, covariates are measured at baseline or otherwise appropriate for the model.")}};
}

// StudioScreen::groupPatterns, for one, has no row in the table and gets these texts, so they must
// suit a screen they know nothing about.
ScreenGuidance defaultGuidance() {
    // The closing empty braces leave the checklist empty, unlike in the other builders, so code
    // that shows the checks must cope with none.
    return {QStringLiteral("Work in order: understand the data, check its quality, then analyze. Findings staged along the way assemble into the report."),
            {{QStringLiteral("list.bullet.rectangle"), QStringLiteral("Let the question lead"), QStringLiteral("Choose analyses by the research question and measurement level, not by what is easiest to run.")},
             {QStringLiteral("doc.badge.gearshape"), QStringLiteral("Keep the trail"), QStringLiteral("Method metadata and staged findings make the work reproducible later.")}},
            {}};
}

// The local static is built on the first call, once even if threads race for it, so it does not
// depend on the set-up order of globals elsewhere.
const std::map<StudioScreen, ScreenGuidance>& guidanceTable() {
    // A screen listed twice would keep one of its rows and lose the other without any message.
    static const std::map<StudioScreen, ScreenGuidance> table{
        {StudioScreen::dataQuality, dataQualityGuidance()},
        {StudioScreen::scalesReliability, scalesReliabilityGuidance()},
        {StudioScreen::descriptives, descriptivesGuidance()},
        {StudioScreen::inferential, inferentialGuidance()},
        {StudioScreen::correlation, correlationGuidance()},
        {StudioScreen::regression, regressionGuidance()},
        {StudioScreen::nonparametric, nonparametricGuidance()},
        {StudioScreen::dataReduction, dataReductionGuidance()},
        {StudioScreen::multivariate, multivariateGuidance()},
        {StudioScreen::sem, semGuidance()},
        {StudioScreen::survey, surveyGuidance()},
        {StudioScreen::multilevel, multilevelGuidance()},
        {StudioScreen::latentClass, latentClassGuidance()},
        {StudioScreen::survival, survivalGuidance()},
    };
    // Returned by value, the map would be a copy that dies with guidanceFor, and the reference
    // handed out from it would dangle.
    return table;
}

}  // namespace

const ScreenGuidance& guidanceFor(StudioScreen screen) {
    // The caller keeps a reference, so the fallback must outlive the call too. It is built on the
    // first call even when the screen has its own row.
    static const ScreenGuidance fallback = defaultGuidance();
    const auto& table = guidanceTable();
    const auto found = table.find(screen);
    // Both branches are const lvalues of one type, so this refers to a stored entry. If either
    // became a temporary, the returned reference would dangle.
    return found == table.end() ? fallback : found->second;
}

}  // namespace zentra
