/*
 * Turns a one-way group comparison into the cards of a results screen and the finding offered for
 * the report. inputs() reads the candidate and chosen variables from the studio state and runs the
 * engine once both are chosen; present(Inputs) builds the cards from that bundle alone. Without a
 * result it stops after a setup card and a card saying what data is needed, so no finding is
 * attached. Cards, report sentence and report item share the same wording helpers, which keeps a
 * statistic written alike in each. The p < 0.05 cut-off is tested separately in several places,
 * and these have to change together.
 */
#include "app/state/screens/group_patterns_presenter.h"
#include "app/state/screens/family_formatters.h"

#include "app/state/screens/workspace_formatters.h"
#include "app/state/studio_state.h"
#include "core/describe/descriptive_statistics.h"
#include "core/model/text.h"
#include "core/numerics/significance_formatting.h"

#include <cmath>

namespace zentra::GroupPatternsPresenter {

namespace {

// Reads the bytes as UTF-8, so group labels and variable names with accented letters come through
// whole.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Two decimals, with "--" for NaN or infinity. reportItem relies on this: it passes NaN for a
// missing mean or deviation to get the placeholder.
QString f2(double value) {
    return std::isfinite(value) ? QString::fromStdString(Text::formatFixed(value, 2)) : QStringLiteral("--");
}

QString pText(double p) { return q(SignificanceFormatting::pValueText(p, true)); }

bool isKruskal(const ANOVAResult& anova) { return anova.variant == ANOVAVariant::kruskalWallis; }

QString stars(double p) {
    if (p < 0.001) return QStringLiteral("***");
    if (p < 0.01) return QStringLiteral("**");
    if (p < 0.05) return QStringLiteral("*");
    return {};
}

// The effect reported beside the selected test: epsilon squared for the rank test (its own
// effect), eta squared for the F tests.
std::pair<QString, std::optional<double>> effectOf(const GroupComparisonAnalysisResult& r) {
    // Symbol and value are chosen in one step so that they cannot come from different effects. The
    // value stays optional, because the engine may have none to give.
    if (isKruskal(r.selectedANOVA)) return {QStringLiteral("ε²"), r.effectSizes.epsilonSquared};
    return {QStringLiteral("η²"), r.effectSizes.etaSquared};
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a variant is added; until it has a case, its label is empty. The label appears in card
// tags, a tile and the report texts.
QString variantLabel(ANOVAVariant variant) {
    switch (variant) {
    case ANOVAVariant::classicOneWay: return QStringLiteral("Classic one-way ANOVA");
    case ANOVAVariant::welch: return QStringLiteral("Welch ANOVA");
    case ANOVAVariant::brownForsythe: return QStringLiteral("Brown-Forsythe ANOVA");
    case ANOVAVariant::kruskalWallis: return QStringLiteral("Kruskal-Wallis");
    }
    return {};
}

// Used both for the method that was run and for the recommended one, which may differ. As in
// variantLabel, a method without a case gives an empty label.
QString postHocLabel(PostHocMethod method) {
    switch (method) {
    case PostHocMethod::tukeyHSD: return QStringLiteral("Tukey HSD");
    case PostHocMethod::gamesHowell: return QStringLiteral("Games-Howell");
    case PostHocMethod::holmPairwiseT: return QStringLiteral("Holm pairwise t-tests");
    case PostHocMethod::bonferroniPairwiseT: return QStringLiteral("Bonferroni pairwise t-tests");
    case PostHocMethod::dunn: return QStringLiteral("Dunn test");
    }
    return {};
}

QString dfValueText(double df) { return q(degreesOfFreedomText(df)); }

// Writes the statistic's letter with its degrees of freedom: H takes one df and F takes two. The
// choice follows the result's own variant, not the selected test, so a Kruskal-Wallis result shown
// beside an F test still reads as H.
QString dfText(const ANOVAResult& anova) {
    if (isKruskal(anova)) return QStringLiteral("H(") + dfValueText(anova.dfNumerator) + QStringLiteral(")");
    return QStringLiteral("F(") + dfValueText(anova.dfNumerator) + QStringLiteral(", ") + dfValueText(anova.dfDenominator) +
           QStringLiteral(")");
}

// The field f holds the H value when the result is a Kruskal-Wallis test, so one line serves both
// kinds of test.
QString statisticClause(const ANOVAResult& anova) { return dfText(anova) + QStringLiteral(" = ") + f2(anova.f); }

// A very small p comes back from pText with its own "<", and adding "=" would give "p = <". Such a
// text gets only "p " in front; other values get "p = ".
QString pClause(double p) {
    const QString text = pText(p);
    return (text.startsWith(QLatin1Char('<')) ? QStringLiteral("p ") : QStringLiteral("p = ")) + text;
}

// Names only what is absent, then gives both counts. With 0 outcomes and 2 groupings it asks for
// one numeric dependent variable and reports 0 and 2. It expects at least one count to be zero, as
// present() ensures by calling it only then; with both above zero the list of needs would be
// empty.
QString setupDetail(size_t outcomeCount, size_t groupingCount) {
    QStringList parts;
    if (outcomeCount == 0) parts << QStringLiteral("one numeric dependent variable");
    if (groupingCount == 0) parts << QStringLiteral("one categorical independent/grouping variable");
    return QStringLiteral("ANOVA needs ") + parts.join(QStringLiteral(" and ")) + QStringLiteral(". Current candidates: ") +
           QString::number(outcomeCount) + QStringLiteral(" dependent variable(s), ") + QString::number(groupingCount) +
           QStringLiteral(" independent/grouping variable(s).");
}

// Recovers the average group size from the degrees of freedom, rounded half up in whole numbers.
// Between 2 and within 27 mean 3 groups and 30 cases: (60 + 3) / 6 is 10. Within 29 gives 32
// cases, and (64 + 3) / 6 is 11, the rounding of 10.67. The guard against fewer than one group
// also keeps the division away from zero.
std::int64_t balancedGroupSize(std::int64_t dfBetween, std::int64_t dfWithin) {
    const std::int64_t groups = dfBetween + 1;
    const std::int64_t cases = dfBetween + dfWithin + 1;
    if (groups < 1) return 0;
    return (2 * cases + groups) / (2 * groups);
}

// Works from the classic F even when another variant was selected, since the balanced
// fixed-effects factor is defined for that test; without a classic result there is none. The
// number of groups is the between df plus one, and unequal groups are stood in for by their
// rounded average size. The 0.5 is the prior's r scale, which the note in present() quotes, so
// both must change together.
std::optional<BayesFactors::Result> oneWayBayesFactor(const GroupComparisonAnalysisResult& r) {
    const auto& classic = r.classicANOVA;
    if (!classic) return std::nullopt;
    return BayesFactors::oneWayAnovaBF(classic->f, classic->dfBetween + 1,
                                       balancedGroupSize(classic->dfBetween, classic->dfWithin), 0.5);
}

// The verdict is about the selected test, and its name, statistic and p come from that same
// result. The engine's reason for choosing the test closes the paragraph as a sentence of its own.
QString reportSentence(const GroupComparisonAnalysisResult& r) {
    const double p = r.selectedANOVA.pValue;
    return QStringLiteral("There was ") +
           (p < 0.05 ? QStringLiteral("a statistically significant") : QStringLiteral("no statistically significant")) +
           QStringLiteral(" difference between groups as determined by ") + variantLabel(r.selectedVariant) +
           QStringLiteral(", ") + statisticClause(r.selectedANOVA) + QStringLiteral(", ") + pClause(p) +
           QStringLiteral(". ") + q(r.interpretation.testChoiceReason);
}

// Builds the finding as a summary sentence and a table of a single row, with a mean and a
// deviation for each group followed by the test and its effect. Headers, group header spans and
// cells are three parallel lists, so a column added to one has to be added to the others at the
// same position.
ReportItem reportItem(const GroupComparisonAnalysisResult& r) {
    const ANOVAResult& a = r.selectedANOVA;
    const double p = a.pValue;
    const QString label = variantLabel(r.selectedVariant);
    const auto [effectName, effect] = effectOf(r);
    // The zero before the point is dropped because the effect is a share of variance bounded by
    // one. The same text goes into the sentence and the table cell, so the two agree.
    const QString effectText = noLeadingZero(statText(effect, 2));
    const QString outcome = q(r.outcomeName);
    const QString group = q(r.groupName);
    ReportItem item;
    item.title = QStringLiteral("Analysis of Variance for ") + outcome + QStringLiteral(" by ") + group;
    // The rank test is named outright, while the F variants share one opening with the variant in
    // brackets, such as "A one-way ANOVA (Welch ANOVA) compared ".
    const QString opening = isKruskal(a) ? QStringLiteral("A Kruskal-Wallis test compared ")
                                         : QStringLiteral("A one-way ANOVA (") + label + QStringLiteral(") compared ");
    item.apaSummary = opening + outcome + QStringLiteral(" across ") + group + QStringLiteral(". The effect was ") +
                      (p < 0.05 ? QStringLiteral("statistically significant") : QStringLiteral("not statistically significant")) +
                      QStringLiteral(", ") + statisticClause(a) + QStringLiteral(", ") + pClause(p) + QStringLiteral(", ") +
                      effectName + QStringLiteral(" = ") + effectText + QStringLiteral(".");
    ReportTable table;
    // The spans must add up to the number of headers. Three groups give 1 + 2 + 2 + 2 + 1 + 1 = 9,
    // matching Measure, three pairs of M and SD, the statistic and the effect. An empty name marks
    // a column that belongs to no group.
    QList<ReportGroupHeader> spans{{QString(), 1}};
    table.headers << QStringLiteral("Measure");
    QStringList row{outcome};
    for (const auto& g : r.groupSummaries) {
        table.headers << QStringLiteral("M") << QStringLiteral("SD");
        spans.append({q(g.groupLabel), 2});
        // Mean and deviation are computed again from the group's valid values, and either may be
        // absent, for instance when a group has too few values. The NaN put in its place makes f2
        // print "--", which keeps the row as long as the headers.
        const auto m = DescriptiveStatistics::mean(g.validValues);
        const auto sd = DescriptiveStatistics::standardDeviation(g.validValues, true);
        row << f2(m.value_or(std::nan(""))) << f2(sd.value_or(std::nan("")));
    }
    // The degrees of freedom go into the heading, so the cell below holds only the statistic and
    // its stars.
    table.headers << dfText(a) << effectName;
    spans.append({QString(), 1});
    spans.append({QString(), 1});
    const QString s = stars(p);
    row << f2(a.f) + s << effectText;
    table.rows.append(row);
    table.groupHeaders = spans;
    QString note = effectName + (isKruskal(a) ? QStringLiteral(" is epsilon-squared (") : QStringLiteral(" is eta-squared (")) +
                   label + QStringLiteral("). ");
    // The legend explains only the mark that was printed: a p of .004 puts "**" in the cell and
    // "**p < .01." here. Without a star no legend is added.
    if (s == QStringLiteral("*")) note += QStringLiteral("*p < .05.");
    else if (s == QStringLiteral("**")) note += QStringLiteral("**p < .01.");
    else if (s == QStringLiteral("***")) note += QStringLiteral("***p < .001.");
    table.note = note;
    item.table = table;
    item.caution = QStringLiteral("A group difference is association, not causation.");
    return item;
}

// Collects everything present() needs, so that building the cards does not reach back into the
// state. The result stays empty until both variables are chosen, and also when the engine returns
// none for the chosen pair.
Inputs inputs(const StudioState& state) {
    Inputs in;
    in.outcomes = state.anovaOutcomeVariables();
    in.groupings = state.anovaGroupingVariables();
    in.outcome = state.selectedANOVAOutcomeVariable();
    in.grouping = state.selectedANOVAGroupingVariable();
    if (in.outcome && in.grouping) {
        const ImportedDataset& data = state.dataset();
        const auto groups = data.values(in.grouping->name);
        const auto outcomes = data.numericValues(in.outcome->name);
        // The span only views the group labels and does not own them, so the local vector has to
        // live through the call.
        in.result = GroupComparisonEngine::analyze(in.outcome->name, in.grouping->name, std::span<const std::string>(groups),
                                                   outcomes, "analysis-by-analysis deletion");
    }
    return in;
}

EvidenceScreenModel present(const StudioState& state) { return present(inputs(state)); }

EvidenceScreenModel present(const Inputs& in) {
    EvidenceScreenModel model;
    model.eyebrow = QStringLiteral("Evidence");
    model.title = QStringLiteral("Group Patterns (ANOVA)");
    model.subtitle = QStringLiteral(
        "Run a one-way ANOVA by choosing one numeric dependent variable and one categorical independent variable, such "
        "as a demographic, status, condition, or grouped item response.");

    EvidenceCard setup{QStringLiteral("One-way ANOVA"), QStringLiteral("Set up on the right"), {}, std::nullopt};
    // The pickers need something to offer on both sides. If either list is empty, the card
    // explains what is lacking and points to the variable roles instead.
    if (!in.outcomes.empty() && !in.groupings.empty()) {
        EvidencePills pills;
        pills.pills.push_back({QStringLiteral("DV: ") + (in.outcome ? q(in.outcome->name) : QStringLiteral("none")),
                               LineTint::brand, QStringLiteral("target")});
        pills.pills.push_back({QStringLiteral("IV/group: ") + (in.grouping ? q(in.grouping->name) : QStringLiteral("none")),
                               LineTint::brand, QStringLiteral("person.2")});
        // Readiness is judged by the result itself, not by whether two variables are chosen: a
        // chosen pair that the engine could not analyse still shows the orange pill.
        if (in.result) pills.pills.push_back({QStringLiteral("Ready"), LineTint::green, QStringLiteral("checkmark.seal")});
        else pills.pills.push_back({QStringLiteral("Needs two usable groups"), LineTint::orange, QStringLiteral("exclamationmark.triangle")});
        setup.blocks.push_back(pills);
        // The window's inspector has no setup pane for this screen, so the choice is made here.
        auto namesOf = [](const std::vector<DataVariable>& variables) {
            QStringList names;
            for (const auto& v : variables) names << q(v.name);
            return names;
        };
        // Each picker carries a heading, the key that tells the two choices apart, the names on
        // offer and the current one. An empty current name means that nothing is chosen yet.
        // Changing a key affects whatever handles the choice.
        setup.blocks.push_back(EvidencePickers{
            {{QStringLiteral("DEPENDENT VARIABLE"), QStringLiteral("outcome"), namesOf(in.outcomes),
              in.outcome ? q(in.outcome->name) : QString()},
             {QStringLiteral("INDEPENDENT / GROUPING"), QStringLiteral("group"), namesOf(in.groupings),
              in.grouping ? q(in.grouping->name) : QString()}}});
    } else {
        setup.blocks.push_back(EvidenceEmpty{QStringLiteral("exclamationmark.triangle"),
                                             QStringLiteral("Need a dependent and grouping field"),
                                             setupDetail(in.outcomes.size(), in.groupings.size()),
                                             QStringLiteral("Open Variable Roles"), QStringLiteral("map"),
                                             QStringLiteral("instrumentMap"), false});
    }
    model.cards.push_back(std::move(setup));

    // The code below this block dereferences the result, so the early return is what makes the
    // rest valid. It leaves the setup card in place, where the user can choose another pair.
    if (!in.result) {
        EvidenceCard none{QStringLiteral("ANOVA needs more usable data"), QStringLiteral("Check setup"), {}, std::nullopt};
        none.blocks.push_back(EvidenceEmpty{
            QStringLiteral("exclamationmark.triangle"), QStringLiteral("No ANOVA result yet"),
            QStringLiteral("Choose a numeric dependent variable and a categorical independent/grouping field where at "
                           "least two groups have two or more non-missing numeric values."),
            QStringLiteral("Review Variable Roles"), QStringLiteral("map"), QStringLiteral("instrumentMap"), true});
        model.cards.push_back(std::move(none));
        return model;
    }
    const GroupComparisonAnalysisResult& r = *in.result;
    const ANOVAResult& sel = r.selectedANOVA;
    const QString label = variantLabel(r.selectedVariant);

    EvidenceTiles tiles;
    // The statistic and its degrees of freedom are split between value and detail, with H or F
    // following the selected test. The cases tile counts the valid cases and names the rows lost
    // for want of a group.
    tiles.tiles = {{QStringLiteral("Selected test"), label, q(r.interpretation.testChoiceReason), QStringLiteral("function")},
                   {QStringLiteral("Statistic"), f2(sel.f), dfText(sel), QStringLiteral("chart.bar.xaxis")},
                   {QStringLiteral("p-value"), pText(sel.pValue), QStringLiteral("Selected omnibus test"), QStringLiteral("number")},
                   {QStringLiteral("Cases used"), QString::number(r.validN()),
                    QString::number(r.missingGroupRows) + QStringLiteral(" rows missing group"), QStringLiteral("person.2")}};

    EvidenceCard plain{QStringLiteral("Plain-language result"), label, {tiles}, std::nullopt};
    // Uses the same limit as reportSentence, so the heading and the sentence beneath it cannot
    // disagree. The tint follows too: brand for a detected difference, orange for none.
    if (sel.pValue < 0.05) {
        plain.blocks.push_back(LineText{QStringLiteral("checkmark.seal"), QStringLiteral("Group difference detected"),
                                        reportSentence(r), LineTint::brand});
    } else {
        plain.blocks.push_back(LineText{QStringLiteral("exclamationmark.triangle"),
                                        QStringLiteral("No clear group difference detected"), reportSentence(r), LineTint::orange});
    }
    // One pass fills both the text list and the box plot, so the groups appear in the same order
    // in each.
    QStringList groups;
    EvidenceBoxPlot box{QStringLiteral("Outcome by group"), {}};
    for (const auto& g : r.groupSummaries) {
        groups << q(g.groupLabel) + QStringLiteral(" (n=") + QString::number(g.n) + QStringLiteral(")");
        box.groups.emplace_back(q(g.groupLabel), g.validValues);
    }
    plain.blocks.push_back(LineText{QStringLiteral("person.2"), QStringLiteral("Groups included"), groups.join(QStringLiteral(", ")),
                                    LineTint::brand});
    plain.blocks.push_back(LineText{QStringLiteral("chart.bar"), QStringLiteral("Practical size"),
                                    q(r.effectSizes.interpretation), LineTint::brand});
    plain.blocks.push_back(box);
    model.cards.push_back(std::move(plain));

    EvidenceCard decision{QStringLiteral("Analysis decision"), label, {}, std::nullopt};
    decision.blocks.push_back(LineText{QStringLiteral("arrow.triangle.branch"), QStringLiteral("Selected variant"),
                                       q(r.interpretation.testChoiceReason), LineTint::brand});
    // Names the method that was run next to the one recommended, because the two are separate
    // fields and may differ.
    decision.blocks.push_back(LineText{QStringLiteral("tablecells"), QStringLiteral("Post-hoc method"),
                                       QStringLiteral("Running ") + postHocLabel(r.postHocMethod) +
                                           QStringLiteral(". Recommended exact family: ") + postHocLabel(r.recommendedPostHocMethod) +
                                           QStringLiteral("."),
                                       LineTint::brand});
    // Shown whenever a rank test was computed, whichever variant was selected, so an F result can
    // be compared with it. Its statistic is written from its own variant and therefore reads as H.
    if (r.kruskalWallis) {
        decision.blocks.push_back(LineText{QStringLiteral("waveform.path"), QStringLiteral("Sensitivity analysis"),
                                           QStringLiteral("Kruskal-Wallis ") + statisticClause(*r.kruskalWallis) + QStringLiteral(", ") +
                                               pClause(r.kruskalWallis->pValue) + QStringLiteral("."),
                                           LineTint::brand});
    }
    model.cards.push_back(std::move(decision));

    // Descriptives.
    EvidenceTable desc{QString(),
                       {q(r.groupName), QStringLiteral("N"), QStringLiteral("Mean"), QStringLiteral("Std. Deviation"),
                        QStringLiteral("Std. Error"), QStringLiteral("95% CI Lower"), QStringLiteral("95% CI Upper"),
                        QStringLiteral("Minimum"), QStringLiteral("Maximum")},
                       {},
                       {180, 56, 90, 110, 100, 110, 110, 90, 90},
                       {}};
    // Gathers the values of all groups for the total row. Values are wrapped as optionals because
    // that is the form the pool is summarised from.
    std::vector<std::optional<double>> all;
    for (const auto& g : r.groupSummaries) {
        desc.rows.append({q(g.groupLabel), QString::number(g.n), statText(g.mean, 2), statText(g.standardDeviation, 2),
                          statText(g.standardError, 2), statText(g.confidenceIntervalLower, 2),
                          statText(g.confidenceIntervalUpper, 2), statText(g.minimum, 2), statText(g.maximum, 2)});
        // One flag goes with each appended row, since the two lists are matched by position. A
        // group that is itself labelled "Total" is set in bold too.
        desc.boldRows.push_back(g.groupLabel == "Total");
        for (double v : g.validValues) all.emplace_back(v);
    }
    // The total is summarised from the pooled values, not averaged from the rows above. Groups {2,
    // 4} and {9} have means 3 and 9, whose average is 6, but the pooled mean is 15 / 3 = 5. It has
    // to follow the loop that fills the pool.
    const GroupSummary total = GroupSummary::make("Total", all);
    desc.rows.append({QStringLiteral("Total"), QString::number(total.n), statText(total.mean, 2),
                      statText(total.standardDeviation, 2), statText(total.standardError, 2),
                      statText(total.confidenceIntervalLower, 2), statText(total.confidenceIntervalUpper, 2),
                      statText(total.minimum, 2), statText(total.maximum, 2)});
    desc.boldRows.push_back(true);
    model.cards.push_back(EvidenceCard{QStringLiteral("Descriptives"), q(r.outcomeName), {desc}, std::nullopt});

    // One ruled row per test: the p cell turns orange at p < .05, the interpretation by the
    // test's own warning level.
    EvidenceCard homogeneity{QStringLiteral("Homogeneity of variance"), QStringLiteral("Assumption check"), {}, std::nullopt};
    // With no tests the card is still added, showing its title and tag without rows.
    if (!r.homogeneityTests.empty()) {
        using Tone = EvidenceRuledRows::Tone;
        EvidenceRuledRows rows;
        for (const auto& h : r.homogeneityTests) {
            // The two tones are independent: a p of .03 whose test reports only the info level
            // gives an orange p beside an interpretation in the secondary tone.
            rows.rows.push_back({
                {q(h.testName), 160, true, Tone::primary},
                {QStringLiteral("F = ") + statText(h.statistic, 2), 95, false, Tone::primary},
                {QStringLiteral("df1 = ") + dfValueText(h.df1), 90, false, Tone::primary},
                {QStringLiteral("df2 = ") + dfValueText(h.df2), 90, false, Tone::primary},
                {pClause(h.pValue), 90, false, h.pValue < 0.05 ? Tone::orange : Tone::primary},
                {q(h.interpretation), 0, false, h.warningLevel == WarningLevel::info ? Tone::secondary : Tone::orange},
            });
        }
        homogeneity.blocks.push_back(std::move(rows));
    }
    model.cards.push_back(std::move(homogeneity));

    // Omnibus tests: each row writes its own statistic; the rank test's H has one df.
    EvidenceTable source{QString(),
                         {QStringLiteral("Test / Source"), QStringLiteral("Sum of Squares"), QStringLiteral("df1"),
                          QStringLiteral("df2"), QStringLiteral("Mean Square"), QStringLiteral("Statistic"), QStringLiteral("Sig.")},
                         {},
                         {170, 130, 58, 70, 120, 90, 80},
                         {}};
    // Appends one row and its bold flag together. Only the name and first df are required; an
    // absent value prints "--", so tests that have no sums of squares or no second df still fill
    // all seven columns.
    auto addSource = [&](const QString& name, std::optional<double> ss, double df1, std::optional<double> df2,
                         std::optional<double> ms, std::optional<double> stat, std::optional<double> p) {
        source.rows.append({name, ss ? statText(ss, 2) : QStringLiteral("--"), dfValueText(df1),
                            df2 ? dfValueText(*df2) : QStringLiteral("--"), ms ? statText(ms, 2) : QStringLiteral("--"),
                            stat ? f2(*stat) : QStringLiteral("--"), p ? pText(*p) : QStringLiteral("--")});
        // Matches the row name passed for the classic table's last line, so renaming that row
        // means changing both places.
        source.boldRows.push_back(name == QStringLiteral("Total"));
    };
    // The classic test takes three rows. Each of the first two puts its own df in the df1 column
    // and divides its sum of squares by it: 40 on 2 df gives a mean square of 20. F and p stand on
    // the between row only.
    if (const auto& c = r.classicANOVA) {
        addSource(QStringLiteral("Between Groups"), c->ssBetween, c->dfBetween, std::nullopt, c->ssBetween / c->dfBetween,
                  c->f, c->pValue);
        addSource(QStringLiteral("Within Groups"), c->ssWithin, c->dfWithin, std::nullopt, c->ssWithin / c->dfWithin,
                  std::nullopt, std::nullopt);
        // Sums of squares and degrees of freedom both add up to the total, so 2 between and 27
        // within give 29, one less than the number of cases.
        addSource(QStringLiteral("Total"), c->ssBetween + c->ssWithin, static_cast<double>(c->dfBetween + c->dfWithin),
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    // The alternative tests each add a single row when they were computed. They have no sums of
    // squares to show, only their df, statistic and p.
    if (const auto& w = r.welchANOVA)
        addSource(QStringLiteral("Welch"), std::nullopt, w->dfNumerator, w->dfDenominator, std::nullopt,
                  w->f, w->pValue);
    if (const auto& b = r.brownForsytheANOVA)
        addSource(QStringLiteral("Brown-Forsythe F*"), std::nullopt, b->dfNumerator, b->dfDenominator, std::nullopt,
                  b->f, b->pValue);
    if (const auto& k = r.kruskalWallis)
        addSource(QStringLiteral("Kruskal-Wallis"), std::nullopt, k->dfNumerator, std::nullopt, std::nullopt,
                  k->f, k->pValue);
    EvidenceCard omnibus{QStringLiteral("Omnibus tests"), QStringLiteral("ANOVA variants"), {}, std::nullopt};
    omnibus.blocks.push_back(LineText{QStringLiteral("chart.bar.xaxis"), QStringLiteral("Overall test"),
                                      q(r.interpretation.summary), LineTint::brand});
    // Present only when a classic result exists, whatever test was selected, which is why its note
    // says that it applies to the classic F.
    if (const auto bayes = oneWayBayesFactor(r))
        omnibus.blocks.push_back(EvidenceBayesFactor{
            *bayes, QStringLiteral("group differences"), QStringLiteral("no group differences"),
            QStringLiteral("Applies to the classic one-way F. JZS fixed-effects prior, r scale 0.5, balanced-design approximation")});
    // The table is copied into the card here, so rows added through addSource after this point
    // would not be shown.
    omnibus.blocks.push_back(source);
    model.cards.push_back(std::move(omnibus));

    EvidenceCard posthoc{QStringLiteral("Post-hoc / pairwise comparisons"), postHocLabel(r.postHocMethod), {}, std::nullopt};
    // Stays empty for a method without a case below, so a new post-hoc method needs its note here
    // as well as its label in postHocLabel.
    QString methodNote;
    switch (r.postHocMethod) {
    case PostHocMethod::tukeyHSD:
        methodNote = QStringLiteral("Tukey HSD (Tukey-Kramer for unequal group sizes). Family-wise adjusted p-values and "
                                    "95% intervals come from the studentized range distribution, validated against R.");
        break;
    case PostHocMethod::gamesHowell:
        methodNote = QStringLiteral("Games-Howell. Unpooled standard errors with Welch degrees of freedom and the "
                                    "studentized range distribution, used because group variances are unequal.");
        break;
    case PostHocMethod::holmPairwiseT: methodNote = QStringLiteral("Holm-adjusted pairwise t-tests."); break;
    case PostHocMethod::bonferroniPairwiseT: methodNote = QStringLiteral("Bonferroni-adjusted pairwise t-tests."); break;
    case PostHocMethod::dunn: methodNote = QStringLiteral("Dunn rank-based pairwise comparisons."); break;
    }
    posthoc.blocks.push_back(EvidenceNote{methodNote});
    EvidenceTable pairs{QString(),
                        {QStringLiteral("Group A"), QStringLiteral("Group B"), QStringLiteral("Mean Diff. (I-J)"),
                         QStringLiteral("Std. Error"), QStringLiteral("t"),
                         QStringLiteral("df"), QStringLiteral("Raw p"), QStringLiteral("Adj. p"), QStringLiteral("95% CI Lower"),
                         QStringLiteral("95% CI Upper"), QStringLiteral("Hedges g")},
                        {},
                        {160, 160, 130, 105, 75, 75, 80, 80, 115, 115, 95},
                        {}};
    // Each pair fills eleven cells in the order of the headings and widths above. The raw and the
    // adjusted p are both kept, so the effect of the correction can be seen. A comparison without
    // degrees of freedom shows "--" in that column.
    for (const auto& c : r.pairwiseComparisons) {
        pairs.rows.append({q(c.groupA), q(c.groupB), statText(c.meanDifference, 2), statText(c.standardError, 2),
                           statText(c.testStatistic, 2), c.degreesOfFreedom ? dfValueText(*c.degreesOfFreedom) : QStringLiteral("--"),
                           pText(c.rawPValue), pText(c.adjustedPValue), statText(c.confidenceIntervalLower, 2),
                           statText(c.confidenceIntervalUpper, 2), statText(c.hedgesG, 2)});
    }
    posthoc.blocks.push_back(pairs);
    model.cards.push_back(std::move(posthoc));

    // Lists all three effects whichever test was selected, unlike effectOf, which picks the one
    // that belongs to the report sentence.
    EvidenceValueRows effects;
    effects.rows = {{QStringLiteral("eta_squared"), noLeadingZero(statText(r.effectSizes.etaSquared, 2))},
                    {QStringLiteral("omega_squared"), noLeadingZero(statText(r.effectSizes.omegaSquared, 2))},
                    {QStringLiteral("kruskal_epsilon_squared"), noLeadingZero(statText(r.effectSizes.epsilonSquared, 2))},
                    {QStringLiteral("interpretation"), q(r.effectSizes.interpretation)}};
    model.cards.push_back(EvidenceCard{QStringLiteral("Effect sizes"), QStringLiteral("Context matters"), {effects}, std::nullopt});

    // The tag counts the warnings of every level, notes marked info included, so an empty list
    // reads "0 flags" above the reassuring line.
    EvidenceCard warnings{QStringLiteral("Assumption warnings"), QString::number(r.warnings.size()) + QStringLiteral(" flags"),
                          {}, std::nullopt};
    if (r.warnings.empty()) {
        warnings.blocks.push_back(LineText{QStringLiteral("checkmark.seal"), QStringLiteral("No major automated warnings"),
                                           QStringLiteral("Veritrace did not flag sample size, missingness, variance, skew, or "
                                                          "outlier warnings for this selected setup."),
                                           LineTint::brand});
    }
    // Info keeps the brand tint. Caution and serious are both orange and are told apart by their
    // title and by the filled symbol of the serious one.
    for (const auto& w : r.warnings) {
        switch (w.level) {
        case WarningLevel::info:
            warnings.blocks.push_back(LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Info"), q(w.message), LineTint::brand});
            break;
        case WarningLevel::caution:
            warnings.blocks.push_back(LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"), q(w.message), LineTint::orange});
            break;
        case WarningLevel::serious:
            warnings.blocks.push_back(LineText{QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Serious"), q(w.message), LineTint::orange});
            break;
        }
    }
    model.cards.push_back(std::move(warnings));

    EvidenceCard summary{QStringLiteral("Report-ready summary"), QStringLiteral("Careful language"), {}, std::nullopt};
    // Repeats the test made for the plain-language card with the same limit and sentence, so the
    // two cards reach the same verdict.
    if (sel.pValue < 0.05) {
        summary.blocks.push_back(LineText{QStringLiteral("checkmark.seal"), QStringLiteral("Statistically significant omnibus test"),
                                          reportSentence(r), LineTint::brand});
    } else {
        summary.blocks.push_back(LineText{QStringLiteral("exclamationmark.triangle"),
                                          QStringLiteral("No statistically significant omnibus test"), reportSentence(r),
                                          LineTint::orange});
    }
    summary.blocks.push_back(LineText{QStringLiteral("chart.pie"), QStringLiteral("Effect size"), q(r.effectSizes.interpretation), LineTint::brand});
    summary.blocks.push_back(LineText{QStringLiteral("tablecells"), QStringLiteral("Post-hoc comparisons"),
                                      q(r.interpretation.postHocSummary), LineTint::brand});
    // Each statement the engine advises against gets a line of its own, in orange; with none, the
    // card goes straight from the post-hoc line to its finding.
    for (const auto& claim : r.interpretation.whatNotToClaim)
        summary.blocks.push_back(LineText{QStringLiteral("xmark.seal"), QStringLiteral("Do not overclaim"), q(claim), LineTint::orange});
    // The only place where a finding is attached. It is set for a non-significant result as well,
    // since reportItem words both outcomes, and it must be set before the card is moved into the
    // model.
    summary.item = reportItem(r);
    model.cards.push_back(std::move(summary));
    return model;
}

}  // namespace zentra::GroupPatternsPresenter
