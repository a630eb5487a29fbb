/*
 * Turns the state of the data reduction screen and its finished fits into page models, setup panel
 * models and report items. The state is first copied into a snapshot; present() then tests a fixed
 * series of setup conditions on it, and hands over to one body function per method once a fit is
 * there. A body reads its own result from the fit, shows a blocked card when that result is
 * absent, and otherwise fills tiles, cards and the report item. Page and report share the helpers
 * for percentages, rotated shares and cluster sizes, so both show the same figures. The setup
 * panel model is built separately, straight from the live state.
 */
#include "app/state/screens/data_reduction_presenter.h"

#include "app/state/screens/family_formatters.h"
#include "app/state/screens/fit_formatters.h"
#include "app/state/studio_state.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zentra::DataReductionPresenter {

namespace {

// Plain digits in the C locale: 12000 reads "12000", with no grouping separator whatever the
// user's locale is.
QString drCount(std::int64_t value) { return QString::number(value); }

QString drThree(double value) { return famN(value, 3); }

// The engine's "%.3f" report cells: "--" when not finite.
QString drReportThree(double value) { return famN(value, 3); }

const QString kBlockedTag = QStringLiteral("Blocked");

// One NaN share makes the whole total NaN, which percentText() then shows as "--". An empty list
// totals 0.
double drTotal(const std::vector<double>& shares) {
    double total = 0;
    for (const double share : shares) total += share;
    return total;
}

// The shared card for a method whose result is absent. The title names the method and the detail
// says what the data must offer; tag, icon and object name stay the same across methods.
FitCard drBlockedCard(const QString& title, const QString& detail) {
    FitCard card;
    card.title = title;
    card.tag = kBlockedTag;
    card.objectName = QStringLiteral("blockedCard");
    card.lines.push_back({QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("No result"), detail, LineTint::red});
    return card;
}

// Shared by k-means and hierarchical clustering, which give the same reason when no result came
// back.
const QString kClusterBlockedDetail = QStringLiteral("Need at least k complete cases across the selected variables.");

// Headers and widths are taken by value and moved in, so callers can pass temporaries or lists
// they still need. The two lists run in parallel, one width for each column.
FitTable drUpperTable(QStringList headers, QList<int> widths) {
    FitTable table;
    table.style = FitTable::Style::upperBold;
    table.headers = std::move(headers);
    table.widths = std::move(widths);
    return table;
}

// The sentence that a fit stopped at its iteration limit, added to the finding's caution.
QString drWithConvergence(const QString& caution, bool converged, std::int64_t limit, const QString& what) {
    // A converged fit keeps its caution word for word. Otherwise a sentence is appended that
    // begins with a space, because the caution passed in already ends with a full stop; with what
    // = "k-means run" it starts " The k-means run stopped at its iteration limit".
    if (converged) return caution;
    return caution + QStringLiteral(" The ") + what + QStringLiteral(" stopped at its iteration limit (") + drCount(limit) +
           QStringLiteral(" iterations) before it converged; treat its numbers as provisional.");
}

// Fills the page from fit.pca. Without that result the blocked card is the whole outcome: no
// tiles, no scree values and no report item are set.
void drPcaBody(const DataReductionSnapshot& s, const DrFit& fit, DataReductionPage& out) {
    FitResultPage& page = out.page;
    if (!fit.pca) {
        page.cards.push_back(drBlockedCard(QStringLiteral("Cannot run PCA"),
                                           QStringLiteral("PCA needs variables with variance and enough complete cases.")));
        return;
    }
    const PrincipalComponentsResult& r = *fit.pca;
    // front() on an empty vector is undefined, hence the test; with no proportions the tile falls
    // back to a share of 0.
    const double first = r.proportionExplained.empty() ? 0.0 : r.proportionExplained.front();
    page.tiles = {
        {QStringLiteral("Components > 1"), drCount(r.kaiserComponentCount), QStringLiteral("Kaiser criterion"),
         QStringLiteral("circle.grid.cross")},
        {QStringLiteral("Variables"), drCount(r.itemCount), QStringLiteral("in analysis"), QStringLiteral("number")},
        {QStringLiteral("Cases"), drCount(r.casesUsed), QStringLiteral("listwise"), QStringLiteral("person.3")},
        {QStringLiteral("Var. by PC1"), percentText(first), QStringLiteral("first component"), QStringLiteral("chart.pie")},
    };
    FitTable table = drUpperTable({QStringLiteral("Component"), QStringLiteral("Eigenvalue"), QStringLiteral("% Variance"),
                                   QStringLiteral("Cumulative %")},
                                  {120, 110, 110, 120});
    // The eigenvalues decide the number of rows. A proportion list that is shorter yields NAN for
    // the rows it lacks, which percentText() prints as "--" instead of reading past the end. Names
    // count from one, so index 0 is PC1.
    for (std::size_t i = 0; i < r.eigenvalues.size(); ++i) {
        table.rows << QStringList{QStringLiteral("PC") + drCount(static_cast<std::int64_t>(i + 1)), drThree(r.eigenvalues[i]),
                                  percentText(i < r.proportionExplained.size() ? r.proportionExplained[i] : NAN),
                                  percentText(i < r.cumulativeProportion.size() ? r.cumulativeProportion[i] : NAN)};
    }
    FitCard card;
    card.title = QStringLiteral("Components");
    card.tag = QStringLiteral("Eigenvalues & variance");
    card.objectName = QStringLiteral("componentsCard");
    card.tables.push_back(std::move(table));
    page.cards.push_back(std::move(card));
    // The same eigenvalues as in the table, handed over unrounded and in the same order, so plot
    // and table agree.
    out.scree = r.eigenvalues;
    page.reportItem = pcaReportItem(s.chosen, r);
}

// Fills the page from fit.efa. Tiles and table both describe the rotated solution, and the shares
// come from rotatedProportions(), which efaReportItem() calls as well.
void drEfaBody(const DataReductionSnapshot& s, const DrFit& fit, DataReductionPage& out) {
    FitResultPage& page = out.page;
    if (!fit.efa) {
        page.cards.push_back(drBlockedCard(
            QStringLiteral("Cannot run EFA"),
            QStringLiteral("EFA needs more items than factors, variance in each item, and enough complete cases.")));
        return;
    }
    const FactorAnalysisResult& r = *fit.efa;
    // The shares of the factors as the table shows them (rotated), and their total: the
    // unrotated first factor's share would sit beside a table whose F1 explains far less.
    const std::vector<double> shares = rotatedProportions(r);
    page.tiles = {
        {QStringLiteral("Factors"), drCount(r.factorCount), QStringLiteral("extracted"), QStringLiteral("square.stack.3d.up")},
        {QStringLiteral("Items"), drCount(r.itemCount), QStringLiteral("in analysis"), QStringLiteral("number")},
        {QStringLiteral("Cases"), drCount(r.casesUsed), QStringLiteral("listwise"), QStringLiteral("person.3")},
        {QStringLiteral("Var. total"), percentText(drTotal(shares)),
         r.factorCount == 1 ? QStringLiteral("one factor") : QStringLiteral("all ") + drCount(r.factorCount) + QStringLiteral(" factors"),
         QStringLiteral("chart.pie")},
    };
    // One more tile per factor follows the four fixed ones. With a single factor there is nothing
    // to rotate, so its tile says "unrotated" instead of "after varimax".
    for (std::size_t f = 0; f < shares.size(); ++f) {
        page.tiles.push_back({QStringLiteral("Var. F") + drCount(static_cast<std::int64_t>(f + 1)), percentText(shares[f]),
                              r.factorCount == 1 ? QStringLiteral("unrotated") : QStringLiteral("after varimax"),
                              QStringLiteral("chart.pie")});
    }
    // Headers and widths grow together: one item column, one column per factor, one communality
    // column. Two factors give four columns of 130, 80, 80 and 110. The rows below must hold the
    // same number of cells.
    QStringList headers{QStringLiteral("Item")};
    QList<int> widths{130};
    for (std::int64_t f = 1; f <= r.factorCount; ++f) {
        headers << QStringLiteral("F") + drCount(f);
        widths << 80;
    }
    headers << QStringLiteral("Communality");
    widths << 110;
    FitTable table = drUpperTable(headers, widths);
    // Row i of the loadings and communalities is taken to belong to chosen[i], so the chosen names
    // must be in the order in which the items went into the fit.
    for (qsizetype i = 0; i < s.chosen.size(); ++i) {
        const auto row = static_cast<std::size_t>(i);
        QStringList cells{s.chosen[i]};
        QList<bool> brand{false};
        QList<bool> muted{false};
        for (std::int64_t f = 0; f < r.factorCount; ++f) {
            // Stays empty when the result has no value for this item and factor. The cell then
            // reads "--" and is muted, since isStrongLoading() is false for an empty optional.
            std::optional<double> loading;
            if (row < r.varimaxLoadings.size() && static_cast<std::size_t>(f) < r.varimaxLoadings[row].size())
                loading = r.varimaxLoadings[row][static_cast<std::size_t>(f)];
            cells << (loading ? drThree(*loading) : QStringLiteral("--"));
            // Strong loadings in the brand blue, the others in the secondary colour.
            brand << isStrongLoading(loading);
            // In the loading columns a cell is either brand or muted, not both. The item name and
            // the communality carry false in both lists and so keep the ordinary text colour.
            muted << !isStrongLoading(loading);
        }
        cells << (row < r.communalities.size() ? drThree(r.communalities[row]) : QStringLiteral("--"));
        brand << false;
        muted << false;
        // Cells and both colour lists are appended once per item and have equal length, so the
        // same row and column index fits all three.
        table.rows << cells;
        table.brandCells << brand;
        table.mutedCells << muted;
    }
    // The table widens by 80 for each factor, so a solution with many factors can outgrow the
    // card.
    table.scrollsSideways = true;
    FitCard card;
    card.title = QStringLiteral("Varimax-rotated loadings");
    // A fit that ran out of iterations still shows its loadings; the tag here and the extra
    // sentence in the report item's caution are what mark it.
    card.tag = r.converged ? QStringLiteral("Converged") : QStringLiteral("Max iterations");
    card.objectName = QStringLiteral("loadingsCard");
    card.tables.push_back(std::move(table));
    page.cards.push_back(std::move(card));
    page.reportItem = efaReportItem(s.chosen, r);
}

// Fills the page from fit.omega. Cronbach's alpha is optional inside a valid result, so its tile
// can read "--" while omega itself is shown.
void drOmegaBody(const DataReductionSnapshot& s, const DrFit& fit, DataReductionPage& out) {
    FitResultPage& page = out.page;
    if (!fit.omega) {
        page.cards.push_back(drBlockedCard(QStringLiteral("Cannot run omega"),
                                           QStringLiteral("Omega needs 3+ items with variance and enough complete cases.")));
        return;
    }
    const OmegaReliabilityResult& r = *fit.omega;
    page.tiles = {
        {QStringLiteral("Omega total"), famBounded(r.omegaTotal, 3), QStringLiteral("internal consistency"),
         QStringLiteral("gauge.with.dots.needle.bottom.50percent")},
        {QStringLiteral("Cronbach alpha"), r.cronbachAlpha ? famBounded(*r.cronbachAlpha, 3) : QStringLiteral("--"),
         QStringLiteral("for comparison"), QStringLiteral("function")},
        {QStringLiteral("Items"), drCount(r.itemCount), QStringLiteral("in scale"), QStringLiteral("checklist")},
        {QStringLiteral("Cases"), drCount(r.casesUsed), QStringLiteral("listwise"), QStringLiteral("person.3")},
    };
    FitTable table = drUpperTable({QStringLiteral("Item"), QStringLiteral("Loading")}, {160, 110});
    // One row for each chosen item, matched to the loadings by position. An item beyond the end of
    // the loadings still gets its row, with "--" as the value.
    for (qsizetype i = 0; i < s.chosen.size(); ++i) {
        const auto row = static_cast<std::size_t>(i);
        table.rows << QStringList{s.chosen[i], row < r.loadings.size() ? famN(r.loadings[row], 3) : QStringLiteral("--")};
    }
    FitCard card;
    card.title = QStringLiteral("Single-factor loadings");
    card.tag = QStringLiteral("Omega model");
    card.objectName = QStringLiteral("omegaCard");
    card.tables.push_back(std::move(table));
    page.cards.push_back(std::move(card));
    page.reportItem = omegaReportItem(s.chosen, r);
}

// Fills the page from fit.kMeans. The number of cases comes from fit.clusterRows and not from the
// result, and the same number is passed to the report item so that tile and sentence agree.
void drKMeansBody(const DataReductionSnapshot& s, const DrFit& fit, DataReductionPage& out) {
    FitResultPage& page = out.page;
    if (!fit.kMeans) {
        page.cards.push_back(drBlockedCard(QStringLiteral("Cannot run clustering"), kClusterBlockedDetail));
        return;
    }
    const KMeansResult& r = *fit.kMeans;
    page.tiles = {
        {QStringLiteral("Clusters"), drCount(r.k), QStringLiteral("k"), QStringLiteral("circle.grid.cross")},
        {QStringLiteral("Total WCSS"), famN(r.totalWithinClusterSumOfSquares, 1), QStringLiteral("within-cluster spread"),
         QStringLiteral("scope")},
        {QStringLiteral("Iterations"), drCount(r.iterations), r.converged ? QStringLiteral("converged") : QStringLiteral("max reached"),
         QStringLiteral("arrow.triangle.2.circlepath")},
        {QStringLiteral("Cases"), drCount(fit.clusterRows), QStringLiteral("clustered"), QStringLiteral("person.3")},
    };
    FitTable table = drUpperTable({QStringLiteral("Cluster"), QStringLiteral("Size"), QStringLiteral("Within SS")}, {110, 90, 120});
    // Clusters keep the order of the result and are numbered from one, so clusters[0] is shown as
    // "Cluster 1". The report table uses the same numbering.
    for (std::size_t i = 0; i < r.clusters.size(); ++i) {
        table.rows << QStringList{QStringLiteral("Cluster ") + drCount(static_cast<std::int64_t>(i + 1)), drCount(r.clusters[i].size),
                                  famN(r.clusters[i].withinClusterSumOfSquares, 1)};
    }
    FitCard card;
    card.title = QStringLiteral("Clusters");
    card.tag = QStringLiteral("Sizes & spread");
    card.objectName = QStringLiteral("clustersCard");
    card.tables.push_back(std::move(table));
    page.cards.push_back(std::move(card));
    page.reportItem = kMeansReportItem(s.chosen, fit.clusterRows, r);
}

// Counts the cases per cluster from zero-based labels: the cut {0, 2, 0, 1} with k = 3 gives {2,
// 1, 1}. A cluster that no case belongs to keeps a size of 0. Card and report both call this, so
// their sizes match.
std::vector<std::int64_t> drClusterSizes(const std::vector<std::int64_t>& cut, std::int64_t k) {
    // A negative k is raised to 0 before the cast; as an unsigned size it would otherwise become a
    // huge allocation.
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(std::max<std::int64_t>(k, 0)), 0);
    for (const std::int64_t label : cut) {
        // Labels outside 0 to k - 1 are skipped instead of writing outside the vector, so the
        // sizes add up to the number of cases when the labels are all in range.
        if (label >= 0 && label < k) ++sizes[static_cast<std::size_t>(label)];
    }
    return sizes;
}

// Handles three outcomes in order: a tree refused for its size, a missing tree or cut, and a
// usable result. The refusal has to be tested first, because the general blocked card would blame
// too few complete cases when there are too many.
void drHierarchicalBody(const DataReductionSnapshot& s, const DrFit& fit, DataReductionPage& out) {
    FitResultPage& page = out.page;
    // Both k and the linkage are read from the key stored with the fit and not from the setup
    // values in the snapshot, so the labels describe the tree that was actually computed.
    const std::int64_t k = fit.key.k;
    // The pairwise distances would not fit in memory: the engine refused before it started.
    if (fit.tree && fit.tree->merges.empty() && fit.tree->caseCount >= 2 && !fit.tree->readiness.canRun()) {
        // A refused run is recognised by a tree with two or more cases, no merges and a readiness
        // that cannot run. A completed tree over n cases has n - 1 merges, so it does not land
        // here.
        FitCard card;
        card.title = QStringLiteral("Too many cases for a cluster tree");
        card.tag = kBlockedTag;
        card.objectName = QStringLiteral("blockedCard");
        QString detail;
        // Joins the messages of the blocking issues with single spaces; issues of another status
        // are left out, as they did not stop the run.
        for (const AnalysisReadinessIssue& issue : fit.tree->readiness.issues) {
            if (issue.status != AnalysisReadinessStatus::blocked) continue;
            if (!detail.isEmpty()) detail += QLatin1Char(' ');
            detail += QString::fromStdString(issue.message);
        }
        card.lines.push_back({QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Not enough memory"), detail,
                              LineTint::red});
        page.cards.push_back(std::move(card));
        return;
    }
    // Tree and cut are both dereferenced below, so the absence of either one ends here.
    if (!fit.tree || !fit.cut) {
        page.cards.push_back(drBlockedCard(QStringLiteral("Cannot run clustering"), kClusterBlockedDetail));
        return;
    }
    const HierarchicalResult& r = *fit.tree;
    page.tiles = {
        {QStringLiteral("Clusters"), drCount(k), QStringLiteral("cut from tree"),
         QStringLiteral("point.topleft.down.curvedto.point.bottomright.up")},
        {QStringLiteral("Linkage"), linkageTitle(fit.key.linkage), QStringLiteral("merge rule"), QStringLiteral("arrow.triangle.merge")},
        {QStringLiteral("Cases"), drCount(r.caseCount), QStringLiteral("clustered"), QStringLiteral("person.3")},
        {QStringLiteral("Scaled"), r.standardized ? QStringLiteral("Yes") : QStringLiteral("No"), QStringLiteral("standardized"),
         QStringLiteral("ruler")},
    };
    // Gives nothing when the merges do not form a full tree over the cases. The tree card is then
    // left out, while the table of sizes and the report item still follow, as they rest on the
    // cut.
    out.dendrogram = dendrogram(r.merges, r.caseCount, k);
    if (out.dendrogram) {
        FitCard tree;
        tree.title = QStringLiteral("Cluster tree");
        // Fewer leaves than cases means that the lower merges were folded into leaves, and the tag
        // says so: 100 cases drawn with 30 leaves read "Top 30 branches". When every case is its
        // own leaf the tag is "Dendrogram".
        tree.tag = out.dendrogram->leaves.size() < static_cast<std::size_t>(r.caseCount)
                       ? QStringLiteral("Top ") + drCount(static_cast<std::int64_t>(out.dendrogram->leaves.size())) +
                             QStringLiteral(" branches")
                       : QStringLiteral("Dendrogram");
        // This card carries just a title and a tag; the coordinates of the tree travel separately
        // in out.dendrogram.
        tree.objectName = QStringLiteral("treeCard");
        page.cards.push_back(std::move(tree));
    }
    FitTable table = drUpperTable({QStringLiteral("Cluster"), QStringLiteral("Size")}, {120, 90});
    const auto sizes = drClusterSizes(*fit.cut, k);
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        table.rows << QStringList{QStringLiteral("Cluster ") + drCount(static_cast<std::int64_t>(c + 1)), drCount(sizes[c])};
    }
    FitCard card;
    card.title = QStringLiteral("Cluster sizes at k = ") + drCount(k);
    card.tag = QStringLiteral("Tree cut");
    card.objectName = QStringLiteral("treeCutCard");
    card.tables.push_back(std::move(table));
    page.cards.push_back(std::move(card));
    page.reportItem = hierarchicalReportItem(s.chosen, k, fit.key.linkage, r, *fit.cut);
}

}  // namespace

// The title serves as page heading, as part of the run label and as the key that methodFromTitle()
// looks up, so the titles must stay distinct.
QString methodTitle(DataReductionMethod method) {
    switch (method) {
        case DataReductionMethod::pca: return QStringLiteral("Principal Components");
        case DataReductionMethod::efa: return QStringLiteral("Factor Analysis (EFA)");
        case DataReductionMethod::omega: return QStringLiteral("McDonald's Omega");
        case DataReductionMethod::kmeans: return QStringLiteral("K-means Clusters");
        case DataReductionMethod::hierarchical: return QStringLiteral("Hierarchical Clusters");
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // that checks switches over enumerations can point out a method added later.
    return {};
}

QString methodSubtitle(DataReductionMethod method) {
    switch (method) {
        case DataReductionMethod::pca: return QStringLiteral("Reduce many correlated variables to a few underlying components.");
        case DataReductionMethod::efa:
            return QStringLiteral("Estimate latent factors behind a set of items (varimax-rotated).");
        case DataReductionMethod::omega: return QStringLiteral("McDonald's omega reliability from a single-factor model.");
        case DataReductionMethod::kmeans: return QStringLiteral("Group cases into k homogeneous clusters from their variables.");
        case DataReductionMethod::hierarchical: return QStringLiteral("Build a nested cluster tree by successive merging.");
    }
    return {};
}

// The inverse of methodTitle(): it compares the text with each title exactly, including case, and
// gives nothing for an unknown one. A new method must be added to this list too, or its title will
// not be found.
std::optional<DataReductionMethod> methodFromTitle(const QString& title) {
    for (const DataReductionMethod method : {DataReductionMethod::pca, DataReductionMethod::efa, DataReductionMethod::omega,
                                             DataReductionMethod::kmeans, DataReductionMethod::hierarchical}) {
        if (methodTitle(method) == title) return method;
    }
    return std::nullopt;
}

// The linkage's raw value with its first letter in upper case and the rest unchanged; a raw value
// of "average" would read "Average". The emptiness test guards the access to the first character.
QString linkageTitle(HierarchicalLinkage linkage) {
    QString text = QString::fromLatin1(rawValue(linkage).data(), static_cast<qsizetype>(rawValue(linkage).size()));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// Takes a fraction, not a percentage: 0.125 becomes "12.5%". NaN and infinities become "--"
// without a percent sign, and callers pass NAN on purpose to get that cell.
QString percentText(double fraction) {
    if (!std::isfinite(fraction)) return QStringLiteral("--");
    return famN(fraction * 100.0, 1) + QLatin1Char('%');
}

// A factor's share is the sum of its squared rotated loadings divided by the number of items. Two
// items with loadings {0.8, 0.1} and {0.6, 0.3} give (0.64 + 0.36) / 2 = 0.5 for F1 and (0.01 +
// 0.09) / 2 = 0.05 for F2.
std::vector<double> rotatedProportions(const FactorAnalysisResult& r) {
    const auto k = static_cast<std::size_t>(std::max<std::int64_t>(r.factorCount, 0));
    std::vector<double> shares(k, 0.0);
    // Avoids dividing by zero. The list still has one entry per factor, so tiles and the report's
    // share row keep their number of entries and show "--".
    if (r.itemCount <= 0) return std::vector<double>(k, NAN);
    for (const std::vector<double>& row : r.varimaxLoadings) {
        // A row shorter than k adds nothing to the factors it lacks, while the divisor remains the
        // full number of items.
        for (std::size_t f = 0; f < k && f < row.size(); ++f) shares[f] += row[f] * row[f];
    }
    for (double& share : shares) share /= static_cast<double>(r.itemCount);
    return shares;
}

// Judged by absolute value with the limit itself included, so a strong negative loading counts. An
// empty or non-finite loading is not strong. The note in efaReportItem() words the limit as |.40|,
// so that text and kStrongLoading have to change together.
bool isStrongLoading(std::optional<double> loading) {
    return loading && std::isfinite(*loading) && std::fabs(*loading) >= kStrongLoading;
}

// Gathers what present() needs in one value, so that the page can be built and tested from plain
// data without the state object.
DataReductionSnapshot snapshot(const StudioState& state) {
    DataReductionSnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.numericCount = static_cast<std::int64_t>(state.numericVariables().size());
    s.method = state.drMethod();
    s.hasRun = state.drHasRun();
    s.chosen = state.drChosen();
    s.k = state.drK();
    s.linkage = state.drLinkage();
    // The fit is taken over just when the state reports one to show. Otherwise s.fit stays empty,
    // and present() answers with the computing card once the setup conditions are met.
    if (state.drShownFit()) s.fit = state.drFit();
    s.running = state.drFitRunning();
    s.computingLabel = state.computingLabel();
    return s;
}

// The conditions run from the most basic to the most specific, and the first that fails decides
// the page. Their order matters: a later test assumes that the earlier ones passed, and the bodies
// at the end dereference the fit.
DataReductionPage present(const DataReductionSnapshot& s) {
    DataReductionPage out;
    FitResultPage& page = out.page;
    // Without columns the page gets just its empty-data title; eyebrow, title and subtitle stay
    // unset because the return comes before them.
    if (!s.hasColumns) {
        page.emptyDataTitle = QStringLiteral("Data Reduction");
        return out;
    }
    page.eyebrow = QStringLiteral("Data Reduction");
    page.title = methodTitle(s.method);
    page.subtitle = methodSubtitle(s.method);
    // Tested before hasRun, because picking variables in the setup panel is no help when fewer
    // than two numeric ones exist. The flag set below offers the way to Variable Roles.
    if (s.numericCount < 2) {
        FitCard card;
        card.title = QStringLiteral("Need numeric variables");
        card.tag = QStringLiteral("Setup");
        card.objectName = QStringLiteral("needNumericCard");
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need at least two numeric variables"),
                              QStringLiteral("Confirm them in Variable Roles."), LineTint::orange});
        page.cards.push_back(std::move(card));
        out.offersVariableRoles = true;
        return out;
    }
    if (!s.hasRun) {
        // Set for this state alone: the data would allow a run, but none has been started.
        page.seedsOnShow = true;
        FitCard card;
        card.title = QStringLiteral("Set up on the right");
        card.tag = QStringLiteral("Data Reduction");
        card.objectName = QStringLiteral("setupCard");
        card.lines.push_back({QStringLiteral("arrow.right.circle"), QStringLiteral("Pick variables on the right"),
                              QStringLiteral("Choose the method and variables in the Setup panel, then Run. Results appear here."),
                              LineTint::brand});
        page.cards.push_back(std::move(card));
        return out;
    }
    // A run with fewer than two variables asks for a selection. Placed after the fit test, this
    // case would show the computing card whenever no fit is present.
    if (s.chosen.size() < 2) {
        FitCard card;
        card.title = QStringLiteral("Select variables");
        card.tag = QStringLiteral("Check setup");
        card.objectName = QStringLiteral("selectCard");
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Choose at least two"),
                              QStringLiteral("Data reduction needs two or more numeric variables."), LineTint::orange});
        page.cards.push_back(std::move(card));
        return out;
    }
    // No fit to show yet. The state's own label is used while a fit is running; in the other case,
    // such as before it has started, a fixed text stands in so that the line is not blank.
    if (!s.fit) {
        FitCard card;
        card.title = QStringLiteral("Computing");
        card.tag = QStringLiteral("Working");
        card.objectName = QStringLiteral("runningCard");
        card.lines.push_back({QStringLiteral("hourglass"), s.running ? s.computingLabel : QStringLiteral("Computing…"),
                              QStringLiteral("Results appear here when it is done; Cancel on the overlay stops it."),
                              LineTint::brand});
        page.cards.push_back(std::move(card));
        return out;
    }
    // The fit is known to be present here. Whether it holds a result for this method is left to
    // the body, which shows the blocked card if not.
    switch (s.method) {
        case DataReductionMethod::pca: drPcaBody(s, *s.fit, out); break;
        case DataReductionMethod::efa: drEfaBody(s, *s.fit, out); break;
        case DataReductionMethod::omega: drOmegaBody(s, *s.fit, out); break;
        case DataReductionMethod::kmeans: drKMeansBody(s, *s.fit, out); break;
        case DataReductionMethod::hierarchical: drHierarchicalBody(s, *s.fit, out); break;
    }
    return out;
}

// Builds the PCA finding from the same result and with the same formatting of percentages as the
// card, so the saved table repeats what the page showed.
ReportItem pcaReportItem(const QStringList& chosen, const PrincipalComponentsResult& r) {
    const double first = r.proportionExplained.empty() ? 0.0 : r.proportionExplained.front();
    ReportItem item;
    item.title = QStringLiteral("PCA: ") + chosen.join(QStringLiteral(", "));
    item.apaSummary = QStringLiteral("Principal components analysis of ") + drCount(r.itemCount) + QStringLiteral(" variables (") +
                      drCount(r.casesUsed) + QStringLiteral(" cases) retained ") + drCount(r.kaiserComponentCount) +
                      QStringLiteral(" components with eigenvalues above 1. The first component explained ") +
                      percentText(first) + QStringLiteral(" of the variance.");
    ReportTable table;
    table.headers = {QStringLiteral("Component"), QStringLiteral("Eigenvalue"), QStringLiteral("% Variance"),
                     QStringLiteral("Cumulative %")};
    // As on the page, the eigenvalues set the number of rows and a missing proportion becomes
    // "--".
    for (std::size_t i = 0; i < r.eigenvalues.size(); ++i) {
        table.rows << QStringList{QStringLiteral("PC") + drCount(static_cast<std::int64_t>(i + 1)), drReportThree(r.eigenvalues[i]),
                                  percentText(i < r.proportionExplained.size() ? r.proportionExplained[i] : NAN),
                                  percentText(i < r.cumulativeProportion.size() ? r.cumulativeProportion[i] : NAN)};
    }
    item.table = table;
    item.caution = QStringLiteral("Components are statistical summaries, not named constructs. Naming them is an interpretive "
                                  "judgment, not a result.");
    return item;
}

// Builds a loading table grouped by factor: a heading row per factor, below it the items that load
// highest on it, and a last row with the shares of variance. Each row has k + 2 cells, for the
// item, the k factors and h2, and the bold mask is built in step with the rows.
ReportItem efaReportItem(const QStringList& chosen, const FactorAnalysisResult& r) {
    const std::int64_t k = r.factorCount;
    const auto ku = static_cast<std::size_t>(std::max<std::int64_t>(k, 0));
    ReportTable table;
    table.headers << QStringLiteral("Item");
    for (std::int64_t f = 1; f <= k; ++f) table.headers << QStringLiteral("F") + drCount(f);
    table.headers << QStringLiteral("h2");
    // The spans 1, k and 1 add up to the k + 2 columns, which puts "Factor loading" over the
    // factor columns and leaves the item and h2 columns without a group heading.
    table.groupHeaders = QList<ReportGroupHeader>{{QString(), 1}, {QStringLiteral("Factor loading"), static_cast<int>(k)}, {QString(), 1}};

    // Each item's primary factor: the largest absolute loading among the first k, the lower
    // factor on a tie.
    const std::size_t items = std::min({static_cast<std::size_t>(chosen.size()), r.varimaxLoadings.size(), r.communalities.size()});
    // groups[f] holds the indices of the items whose primary factor is f. The indices run below
    // the smallest of the three sizes, so they are valid for the names, the loadings and the
    // communalities.
    std::vector<std::vector<std::size_t>> groups(ku);
    for (std::size_t i = 0; i < items; ++i) {
        const auto& loadings = r.varimaxLoadings[i];
        // An item without a full row of k loadings has no primary factor to compare and is left
        // out of the table. The ku == 0 test keeps groups[best] from indexing an empty vector.
        if (loadings.size() < ku || ku == 0) continue;
        std::size_t best = 0;
        for (std::size_t f = 1; f < ku; ++f) {
            // The strict comparison is what keeps the lower factor on a tie. Loadings {0.5, -0.7}
            // choose the second factor, as signs are ignored.
            if (std::fabs(loadings[f]) > std::fabs(loadings[best])) best = f;
        }
        groups[best].push_back(i);
    }
    // One list per table row. Rows and masks must be appended together, or the bold marks shift to
    // other rows.
    QList<QList<bool>> mask;
    // The heading row is written even for a factor that no item loads highest on, so the numbering
    // of the factors has no gaps.
    for (std::size_t f = 0; f < ku; ++f) {
        QStringList groupRow{QStringLiteral("Factor ") + drCount(static_cast<std::int64_t>(f + 1))};
        QList<bool> groupMask{true};
        // Pads the heading with k + 1 blanks; with its label that makes the k + 2 cells of the
        // other rows. The label is the one bold cell.
        for (std::size_t c = 0; c < ku + 1; ++c) {
            groupRow << QString();
            groupMask << false;
        }
        table.rows << groupRow;
        mask << groupMask;
        std::vector<std::size_t> members = groups[f];
        // Largest absolute loading on this factor first. The stable sort leaves items with equal
        // loadings in the order in which they were chosen.
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return std::fabs(r.varimaxLoadings[a][f]) > std::fabs(r.varimaxLoadings[b][f]);
        });
        for (const std::size_t i : members) {
            QStringList row{chosen[static_cast<qsizetype>(i)]};
            QList<bool> rowMask{false};
            for (std::size_t c = 0; c < ku; ++c) {
                row << drReportThree(r.varimaxLoadings[i][c]);
                rowMask << isStrongLoading(r.varimaxLoadings[i][c]);
            }
            row << drThree(r.communalities[i]);
            rowMask << false;
            table.rows << row;
            mask << rowMask;
        }
    }
    table.note = QStringLiteral("Varimax-rotated factor loadings; items are grouped by their highest-loading factor. Loadings at "
                                "or above |.40| are in bold. h2 is the communality. % of variance: each rotated factor's sum of "
                                "squared loadings divided by the number of items, and their total.");
    // The last row: each rotated factor's share of the item variance, their total under h2.
    const std::vector<double> shares = rotatedProportions(r);
    // Label, k shares and their total again make k + 2 cells, so the total lands in the h2 column.
    // The row is added after the groups and gets a mask without bold.
    QStringList shareRow{QStringLiteral("% of variance")};
    for (const double share : shares) shareRow << percentText(share);
    shareRow << percentText(drTotal(shares));
    table.rows << shareRow;
    mask << QList<bool>(shareRow.size(), false);
    table.boldMask = mask;
    ReportItem item;
    item.title = QStringLiteral("Results From a Factor Analysis");
    QString sentence = QStringLiteral("An exploratory factor analysis (") + drCount(k) + QStringLiteral(" factors, varimax rotation) of ") +
                       drCount(r.itemCount) + QStringLiteral(" items (") + drCount(r.casesUsed) + QStringLiteral(" cases) explained ") +
                       percentText(drTotal(shares)) + QStringLiteral(" of the item variance");
    // Split by factor just when there are two or more; one factor's share is already the total
    // named before. The last part is taken off so that "and" can precede it: "50.0% (F1), 20.0%
    // (F2) and 5.0% (F3)". On an empty list takeLast() would be invalid.
    if (shares.size() > 1) {
        QStringList parts;
        for (std::size_t f = 0; f < shares.size(); ++f)
            parts << percentText(shares[f]) + QStringLiteral(" (F") + drCount(static_cast<std::int64_t>(f + 1)) + QLatin1Char(')');
        const QString last = parts.takeLast();
        sentence += QStringLiteral("; after rotation the factors explained ") + parts.join(QStringLiteral(", ")) +
                    QStringLiteral(" and ") + last;
    }
    item.apaSummary = sentence + QLatin1Char('.');
    item.table = table;
    // The limit quoted in the caution is the analyzer's own constant, so a changed limit is
    // reported without touching this text.
    item.caution = drWithConvergence(
        QStringLiteral("Factors are statistical, not named constructs. Naming is an interpretive judgment, not a result."),
        r.converged, FactorAnalyzer::kMaxIterations, QStringLiteral("factor extraction"));
    return item;
}

// Builds the omega finding. Without Cronbach's alpha the sentence drops that clause, while the
// table keeps the row and shows "--".
ReportItem omegaReportItem(const QStringList& chosen, const OmegaReliabilityResult& r) {
    ReportItem item;
    item.title = QStringLiteral("Omega: ") + chosen.join(QStringLiteral(", "));
    QString sentence = QStringLiteral("McDonald's omega total for the ") + drCount(r.itemCount) + QStringLiteral("-item scale (") +
                       drCount(r.casesUsed) + QStringLiteral(" cases) was ") + fitBounded(r.omegaTotal, 3);
    if (r.cronbachAlpha) sentence += QStringLiteral(", with Cronbach's alpha = ") + fitBounded(*r.cronbachAlpha, 3);
    item.apaSummary = sentence + QLatin1Char('.');
    ReportTable table;
    table.headers = {QStringLiteral("Statistic"), QStringLiteral("Value")};
    table.rows << QStringList{QStringLiteral("Omega total"), fitBounded(r.omegaTotal, 3)};
    table.rows << QStringList{QStringLiteral("Cronbach alpha"), r.cronbachAlpha ? fitBounded(*r.cronbachAlpha, 3) : QStringLiteral("--")};
    table.rows << QStringList{QStringLiteral("Items"), drCount(r.itemCount)};
    // The engine's notes, joined by spaces, replace the general remark on the single common
    // factor; that remark appears when there are none.
    QStringList notes;
    for (const std::string& note : r.reportingNotes) notes << QString::fromStdString(note);
    table.note = notes.isEmpty() ? QStringLiteral("Omega assumes a single common factor.") : notes.join(QLatin1Char(' '));
    item.table = table;
    item.caution = QStringLiteral("Reliability is evidence of internal consistency, not proof of validity.");
    return item;
}

// rowCount is the number of clustered cases and chosen.size() the number of variables; both are
// passed in beside the result and must belong to the same fit.
ReportItem kMeansReportItem(const QStringList& chosen, std::int64_t rowCount, const KMeansResult& r) {
    ReportItem item;
    item.title = QStringLiteral("K-means Clusters: ") + chosen.join(QStringLiteral(", "));
    item.apaSummary = QStringLiteral("K-means clustering grouped ") + drCount(rowCount) + QStringLiteral(" cases into ") + drCount(r.k) +
                      QStringLiteral(" clusters across ") + drCount(chosen.size()) +
                      QStringLiteral(" variables, with a total within-cluster sum of squares of ") +
                      famN(r.totalWithinClusterSumOfSquares, 1) + QStringLiteral(" (") +
                      (r.converged ? QStringLiteral("converged") : QStringLiteral("max iterations reached")) + QStringLiteral(").");
    ReportTable table;
    table.headers = {QStringLiteral("Cluster"), QStringLiteral("Size"), QStringLiteral("Within SS")};
    for (std::size_t i = 0; i < r.clusters.size(); ++i) {
        table.rows << QStringList{QStringLiteral("Cluster ") + drCount(static_cast<std::int64_t>(i + 1)), drCount(r.clusters[i].size),
                                  famN(r.clusters[i].withinClusterSumOfSquares, 1)};
    }
    item.table = table;
    // The limit comes from the constant kept with the fits. The sentence above already says
    // whether the run converged; the caution adds what that means for the numbers.
    item.caution = drWithConvergence(QStringLiteral("Clusters are groupings the algorithm found, not pre-existing types. Different k "
                                                    "or scaling choices give different groupings."),
                                     r.converged, DataReductionFits::kKMeansMaxIterations, QStringLiteral("k-means run"));
    return item;
}

// Neither the cut nor the tree is computed here: k, linkage and cut must belong together, as they
// do when taken from one fit. A cut made for a larger k would lose the cases whose labels lie at
// or above k.
ReportItem hierarchicalReportItem(const QStringList& chosen, std::int64_t k, HierarchicalLinkage linkage,
                                  const HierarchicalResult& r, const std::vector<std::int64_t>& cut) {
    const QString linkageText = linkageTitle(linkage);
    ReportItem item;
    item.title = QStringLiteral("Hierarchical clusters: ") + chosen.join(QStringLiteral(", "));
    item.apaSummary = QStringLiteral("Hierarchical agglomerative clustering (") + linkageText + QStringLiteral(" linkage) of ") +
                      drCount(r.caseCount) + QStringLiteral(" cases across ") + drCount(chosen.size()) +
                      QStringLiteral(" variables, cut at ") + drCount(k) + QStringLiteral(" clusters.");
    ReportTable table;
    table.headers = {QStringLiteral("Cluster"), QStringLiteral("Size")};
    const auto sizes = drClusterSizes(cut, k);
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        table.rows << QStringList{QStringLiteral("Cluster ") + drCount(static_cast<std::int64_t>(c + 1)), drCount(sizes[c])};
    }
    table.note = QStringLiteral("Cluster solution from cutting the ") + linkageText + QStringLiteral("-linkage tree at k = ") + drCount(k) +
                 QLatin1Char('.');
    item.table = table;
    item.caution = QStringLiteral("Clusters are groupings the algorithm found, not pre-existing types. Linkage and scaling choices "
                                  "change the solution.");
    return item;
}

// Lays out the top of a merge tree. Ids below n are single cases and id n + i is the cluster
// formed by merge i, so the root is 2n - 2. With n = 5 and three leaves, firstDrawn is 2: merges 2
// and 3 (ids 7 and 8) are drawn, and what they join from below becomes the three leaves.
std::optional<DrDendrogram> dendrogram(const std::vector<HierarchicalMerge>& merges, std::int64_t caseCount, std::int64_t k,
                                       std::int64_t leafCount) {
    const std::int64_t n = caseCount;
    // A full tree over n cases has exactly n - 1 merges; the index arithmetic below depends on it.
    // Fewer than two cases or two leaves leave no join to draw.
    if (n < 2 || static_cast<std::int64_t>(merges.size()) != n - 1 || leafCount < 2) return std::nullopt;
    // A small data set gets one leaf per case; firstDrawn is then 0 and the whole tree is drawn.
    const std::int64_t leaves = std::min(leafCount, n);
    // Merges from this index on are drawn; the clusters they join that were formed earlier (or
    // single cases) are the leaves.
    const std::int64_t firstDrawn = n - leaves;
    auto isDrawn = [&](std::int64_t id) { return id >= n + firstDrawn; };
    // A single case has size 1 and height 0 and no entry in merges. For a formed cluster, id - n
    // is the index of the merge that made it.
    auto sizeOf = [&](std::int64_t id) { return id < n ? std::int64_t{1} : merges[static_cast<std::size_t>(id - n)].size; };
    auto heightOf = [&](std::int64_t id) { return id < n ? 0.0 : merges[static_cast<std::size_t>(id - n)].height; };
    // Ids must lie in 0 to 2n - 2, the range that both x and merges can be indexed with. The walk
    // further relies on merges joining clusters formed before them, which is what makes the
    // recursion end.
    for (const HierarchicalMerge& merge : merges) {
        if (merge.clusterA < 0 || merge.clusterB < 0 || merge.clusterA >= 2 * n - 1 || merge.clusterB >= 2 * n - 1) return std::nullopt;
    }

    DrDendrogram tree;
    tree.caseCount = n;
    // x of each drawn node, filled children first; the walk from the root keeps branches apart.
    std::vector<double> x(static_cast<std::size_t>(2 * n - 1), 0.0);
    // A std::function because the lambda calls itself by name. Leaves take the places 0, 1, 2 and
    // so on in the order visited, and a join sits midway between its children: leaves at 0 and 1
    // join at 0.5, and that join with a leaf at 2 sits at 1.25.
    std::function<void(std::int64_t)> place = [&](std::int64_t id) {
        if (!isDrawn(id)) {
            // The position is the number of leaves so far, so it must be read before the new leaf
            // is appended. The leaf keeps the size and height of the cluster it stands for, which
            // may hold many cases.
            x[static_cast<std::size_t>(id)] = static_cast<double>(tree.leaves.size());
            tree.leaves.push_back({sizeOf(id), heightOf(id)});
            return;
        }
        const HierarchicalMerge& merge = merges[static_cast<std::size_t>(id - n)];
        // Both children are placed before their x is read. Visiting one whole branch before the
        // other gives it neighbouring leaf positions, so branches do not cross.
        place(merge.clusterA);
        place(merge.clusterB);
        x[static_cast<std::size_t>(id)] = (x[static_cast<std::size_t>(merge.clusterA)] + x[static_cast<std::size_t>(merge.clusterB)]) / 2;
        // Stores both feet, each with its own height, and the height of the bar that links them.
        // Joins are appended after those of their children, so the root's comes last.
        tree.joins.push_back({x[static_cast<std::size_t>(merge.clusterA)], heightOf(merge.clusterA),
                              x[static_cast<std::size_t>(merge.clusterB)], heightOf(merge.clusterB), merge.height});
    };
    place(2 * n - 2);
    // After n - k merges k clusters are left, so the cut lies midway between the last merge made
    // and the first one not made. For n = 5 and k = 3 these are merges 1 and 2. With k = 1 there
    // is no later merge and with k = n no earlier one, so cutHeight is left unset.
    if (k >= 2 && k <= n - 1) {
        tree.cutHeight = (merges[static_cast<std::size_t>(n - k - 1)].height + merges[static_cast<std::size_t>(n - k)].height) / 2;
    }
    return tree;
}

// Builds the setup panel from the live state and not from a snapshot, so it follows the current
// choices even when the page still shows an earlier fit.
DataReductionSetupModel presentSetup(const StudioState& state) {
    DataReductionSetupModel model;
    model.method = state.drMethod();
    model.title = methodTitle(model.method);
    const auto variables = state.numericVariables();
    // The same minimum of two numeric variables that present() asks for.
    model.enoughVariables = variables.size() >= 2;
    const QSet<QString>& ticked = state.drItems();
    // Lists the numeric variables in the state's order, ticked or not. A ticked name that is no
    // longer numeric has no row here.
    for (const DataVariable& variable : variables) {
        const QString name = QString::fromStdString(variable.name);
        model.variables.push_back({name, ticked.contains(name)});
    }
    model.showFactors = model.method == DataReductionMethod::efa;
    // At most one factor fewer than the ticked items, in line with the rule that EFA needs more
    // items than factors: five items allow four factors. Raising the count to 2 first keeps the
    // maximum at 1 when nothing or one item is ticked.
    model.factorMaximum = std::max<std::int64_t>(ticked.size(), 2) - 1;
    model.factorCount = state.drFactorCount();
    // Both clustering methods use k, while the linkage applies to the hierarchical one alone.
    model.showClusters = model.method == DataReductionMethod::kmeans || model.method == DataReductionMethod::hierarchical;
    model.k = state.drK();
    model.showLinkage = model.method == DataReductionMethod::hierarchical;
    model.linkage = state.drLinkage();
    // Offered for the other four methods; omega has no such choice in the panel.
    model.showStandardize = model.method != DataReductionMethod::omega;
    model.standardize = state.drStandardize();
    model.runLabel = QStringLiteral("Run ") + model.title;
    return model;
}

}  // namespace zentra::DataReductionPresenter
