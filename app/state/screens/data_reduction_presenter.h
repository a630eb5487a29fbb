#pragma once

// The data-reduction screen (principal components, factor analysis, omega, k-means and
// hierarchical clusters) and its setup panel as view data: the header, the waiting and blocked
// cards, each method's tiles, tables and finding, the scree values and the top of the cluster
// tree for the charts, and the panel's method, variable rows, steppers and Run label.

#include "app/state/data_reduction_fit.h"
#include "app/state/screens/fit_result_page.h"
#include "app/state/setup_choices.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zentra {

class StudioState;

// The upper part of a cluster tree laid out for drawing: the leaves are the clusters left when
// the tree is cut into `leaves.size()` parts, placed at x = 0, 1, 2, ... in an order that keeps
// branches from crossing; heights are the merges' own.
struct DrDendrogram {
    struct Leaf {
        std::int64_t size = 0;  // cases in the leaf
        double height = 0;      // where the leaf itself was formed (0 for a single case)
        bool operator==(const Leaf&) const = default;
    };
    // One drawn merge: the two children's x and heights, and the merge's height.
    struct Join {
        double xA = 0, heightA = 0;
        double xB = 0, heightB = 0;
        double height = 0;
        bool operator==(const Join&) const = default;
    };
    std::vector<Leaf> leaves;
    std::vector<Join> joins;
    // Halfway between the merges either side of the cut into k clusters; nothing without a cut.
    std::optional<double> cutHeight;
    std::int64_t caseCount = 0;
    bool operator==(const DrDendrogram&) const = default;
};

struct DataReductionPage {
    FitResultPage page;
    // Eigenvalues for the scree chart of the "componentsCard".
    std::optional<std::vector<double>> scree;
    // The tree for the "treeCard".
    std::optional<DrDendrogram> dendrogram;
    // The "needNumericCard" offers "Open Variable Roles".
    bool offersVariableRoles = false;
    bool operator==(const DataReductionPage&) const = default;
};

struct DataReductionSnapshot {
    bool hasColumns = false;
    std::int64_t numericCount = 0;
    DataReductionMethod method = DataReductionMethod::pca;
    bool hasRun = false;
    QStringList chosen;
    std::int64_t k = 3;
    HierarchicalLinkage linkage = HierarchicalLinkage::ward;
    std::shared_ptr<const DrFit> fit;  // only a result of the current choices
    bool running = false;
    QString computingLabel;
};

struct DataReductionSetupModel {
    DataReductionMethod method = DataReductionMethod::pca;
    QString title;
    // Fewer than two numeric variables: the warning line stands in for every control.
    bool enoughVariables = false;
    struct Row {
        QString name;
        bool checked = false;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> variables;
    bool showFactors = false;
    std::int64_t factorMaximum = 1;  // the minimum is 1
    std::int64_t factorCount = 2;
    bool showClusters = false;
    std::int64_t k = 3;
    bool showLinkage = false;
    HierarchicalLinkage linkage = HierarchicalLinkage::ward;
    bool showStandardize = false;
    bool standardize = true;
    QString runLabel;
    bool operator==(const DataReductionSetupModel&) const = default;
};

namespace DataReductionPresenter {

inline constexpr double kStrongLoading = 0.40;
inline constexpr std::int64_t kDendrogramLeaves = 24;

// The method's display title ("Principal Components", ...) and subtitle; a title back to its
// method (exact match only).
QString methodTitle(DataReductionMethod method);
QString methodSubtitle(DataReductionMethod method);
std::optional<DataReductionMethod> methodFromTitle(const QString& title);
// "Ward", "Complete", "Average", "Single".
QString linkageTitle(HierarchicalLinkage linkage);

// "%.1f%%" with the leading zero; "--" when not finite.
QString percentText(double fraction);
// Each varimax-rotated factor's share of the item variance: its sum of squared rotated loadings
// divided by the number of items (their sum is the total share the factors explain).
std::vector<double> rotatedProportions(const FactorAnalysisResult& result);
// |loading| >= .40; a missing loading is never strong.
bool isStrongLoading(std::optional<double> loading);

DataReductionSnapshot snapshot(const StudioState& state);
DataReductionPage present(const DataReductionSnapshot& snapshot);

// The findings, exposed for their tests.
ReportItem pcaReportItem(const QStringList& chosen, const PrincipalComponentsResult& result);
ReportItem efaReportItem(const QStringList& chosen, const FactorAnalysisResult& result);
ReportItem omegaReportItem(const QStringList& chosen, const OmegaReliabilityResult& result);
ReportItem kMeansReportItem(const QStringList& chosen, std::int64_t rowCount, const KMeansResult& result);
ReportItem hierarchicalReportItem(const QStringList& chosen, std::int64_t k, HierarchicalLinkage linkage,
                                  const HierarchicalResult& result, const std::vector<std::int64_t>& cut);

// The top of the tree: at most `leafCount` leaves; nothing without merges.
std::optional<DrDendrogram> dendrogram(const std::vector<HierarchicalMerge>& merges, std::int64_t caseCount,
                                       std::int64_t k, std::int64_t leafCount = kDendrogramLeaves);

DataReductionSetupModel presentSetup(const StudioState& state);

}  // namespace DataReductionPresenter

}  // namespace zentra
