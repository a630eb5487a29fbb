// The multilevel screen's choices and its background fit: the default filler, the lagged
// outcome of the autoregressive convenience, the three-level pair key and the runner that picks
// one of the mixed-model engines.

#include "app/state/studio_state.h"
#include "core/multilevel/ordinal_mixed_model.h"
#include "core/multilevel/multilevel_result.h"

#include "core/model/missing_value.h"
#include "core/model/text.h"
#include "core/multilevel/generalized_mixed_model.h"
#include "core/multilevel/linear_mixed_model.h"

#include <algorithm>
#include <memory>
#include <map>
#include <utility>

namespace zentra {

namespace {

// Guesses by name for the default time column only. "t" has to be the whole name, while the other
// words match anywhere, so "language" counts because it contains "age".
bool mlNameHasTimeWord(const std::string& name) {
    const QString lower = QString::fromStdString(name).toLower();
    return lower == QLatin1String("t") || lower.contains(QLatin1String("time")) || lower.contains(QLatin1String("day")) ||
           lower.contains(QLatin1String("wave")) || lower.contains(QLatin1String("age"));
}

// A label with ":" and "\" escaped, so that joining two of them with ":" can be undone.
void mlAppendEscaped(std::string& out, std::string_view label) {
    for (const char c : label) {
        // Without the escape, the pairs (a:b, c) and (a, b:c) would both join to a:b:c. With it
        // they become a\:b:c and a:b\:c.
        if (c == ':' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
}

QString mlProgressLabel(MultilevelFamily family) {
    switch (family) {
    case MultilevelFamily::gaussian: return QStringLiteral("Fitting multilevel model…");
    case MultilevelFamily::binomial: return QStringLiteral("Fitting logistic multilevel…");
    case MultilevelFamily::poisson: return QStringLiteral("Fitting Poisson multilevel…");
    case MultilevelFamily::ordinal: return QStringLiteral("Fitting ordinal multilevel…");
    }
    // Reached only by a value outside the listed families. The switch has no default case, so
    // compilers can warn when a new family is not handled.
    return QStringLiteral("Fitting multilevel model…");
}

// Everything a fit reads, copied on the GUI thread.
struct MultilevelFitInputs {
    MultilevelChoices choices;
    std::vector<std::optional<double>> outcome;
    // Parallel to names: column i is called names[i], the lag column included.
    std::vector<std::vector<std::optional<double>>> predictors;
    std::vector<std::string> names;
    std::vector<std::string> cluster;
    std::string clusterName;
    // Set for the crossed and three-level structures; mlGather leaves it empty for the others.
    std::optional<std::vector<std::string>> cluster2;
    std::string cluster2Name;
    std::optional<std::string> slope;
    bool correlate = false;
};

struct MultilevelFitAnswer {
    // A fit fills at most one of the two, the ordinal family the second and the other families the
    // first. Both stay empty when the engine gives no answer.
    std::optional<MultilevelResult> result;
    std::optional<OrdinalMixedResult> ordinal;
};

constexpr double mlConfidenceLevel = 0.95;
// Passed to the logistic and Poisson fits only; the linear and ordinal calls take no iteration
// limit from here.
constexpr std::int64_t mlMaxIterations = 40;

// Picks the engine by family first and by structure second. The cancel function is handed to
// whichever engine runs.
MultilevelFitAnswer mlFit(const MultilevelFitInputs& in, const std::function<bool()>& cancel) {
    MultilevelFitAnswer answer;
    const MultilevelFamily family = in.choices.mlFamily;
    const MultilevelStructureKind structure = in.choices.mlStructure;
    if (family == MultilevelFamily::ordinal) {
        // The ordinal call takes one cluster column; the slope and the second factor are not
        // passed on.
        answer.ordinal = MultilevelOrdinal::fitCumulativeRI(in.outcome, in.predictors, in.names, in.cluster,
                                                            mlConfidenceLevel, in.clusterName, cancel);
        return answer;
    }
    if (family == MultilevelFamily::gaussian) {
        // One call serves all linear structures, because the difference already lies in the
        // inputs: a slope for nested or growth, a second factor for crossed or three-level, an
        // extra predictor for the lag.
        answer.result = MultilevelModel::fit(in.outcome, in.predictors, in.names, in.cluster, in.choices.mlEstimator,
                                             mlConfidenceLevel, in.clusterName, in.slope, in.correlate, in.cluster2,
                                             in.cluster2Name, in.choices.mlDFMethod, cancel);
        return answer;
    }
    // From here on the family is binomial or Poisson, so one flag is enough to choose between the
    // paired engine functions.
    const bool logistic = family == MultilevelFamily::binomial;
    if (structure == MultilevelStructureKind::nested) {
        // An empty slope name is treated like no slope and falls to the random-intercept fits.
        if (in.slope && !in.slope->empty()) {
            answer.result = logistic ? MultilevelGLMM::fitLogisticRS(in.outcome, in.predictors, in.names, in.cluster, *in.slope,
                                                                     in.correlate, mlConfidenceLevel, in.clusterName,
                                                                     mlMaxIterations, cancel)
                                     : MultilevelGLMM::fitPoissonRS(in.outcome, in.predictors, in.names, in.cluster, *in.slope,
                                                                    in.correlate, mlConfidenceLevel, in.clusterName,
                                                                    mlMaxIterations, cancel);
        } else {
            answer.result = logistic ? MultilevelGLMM::fitLogisticRI(in.outcome, in.predictors, in.names, in.cluster,
                                                                     mlConfidenceLevel, in.clusterName, mlMaxIterations, cancel)
                                     : MultilevelGLMM::fitPoissonRI(in.outcome, in.predictors, in.names, in.cluster,
                                                                    mlConfidenceLevel, in.clusterName, mlMaxIterations, cancel);
        }
        return answer;
    }
    // The fits below dereference the second factor. Without one the answer stays empty, which is
    // also where growth and autoregressive would end; runMultilevel turns those away for these
    // families beforehand.
    if (!in.cluster2) return answer;
    if (structure == MultilevelStructureKind::crossed) {
        answer.result = logistic ? MultilevelGLMM::fitLogisticCrossed(in.outcome, in.predictors, in.names, in.cluster, *in.cluster2,
                                                                      mlConfidenceLevel, in.clusterName, in.cluster2Name,
                                                                      mlMaxIterations, cancel)
                                 : MultilevelGLMM::fitPoissonCrossed(in.outcome, in.predictors, in.names, in.cluster, *in.cluster2,
                                                                     mlConfidenceLevel, in.clusterName, in.cluster2Name,
                                                                     mlMaxIterations, cancel);
    } else if (structure == MultilevelStructureKind::threeLevel) {
        answer.result = logistic ? MultilevelGLMM::fitLogisticThreeLevel(in.outcome, in.predictors, in.names, in.cluster,
                                                                         *in.cluster2, mlConfidenceLevel, in.clusterName,
                                                                         in.cluster2Name, mlMaxIterations, cancel)
                                 : MultilevelGLMM::fitPoissonThreeLevel(in.outcome, in.predictors, in.names, in.cluster,
                                                                        *in.cluster2, mlConfidenceLevel, in.clusterName,
                                                                        in.cluster2Name, mlMaxIterations, cancel);
    }
    return answer;
}

// What a run reads, settled on the GUI thread: the choices as the run marks them, the predictor
// columns in order (slope or time among them), and a snapshot sharing the data set's cells.
struct MultilevelFitPlan {
    MultilevelChoices choices;
    // Names only; mlGather reads the cells later, in this order.
    std::vector<std::string> predictors;
    std::optional<std::string> slope;
    bool correlate = false;
    ImportedDataset data;
};

// The columns of a plan, read off the GUI thread.
MultilevelFitInputs mlGather(const MultilevelFitPlan& plan) {
    using S = MultilevelStructureKind;
    const MultilevelChoices& c = plan.choices;
    const ImportedDataset& data = plan.data;
    MultilevelFitInputs in;
    in.choices = c;
    in.outcome = data.numericValues(c.mlOutcome.toStdString());
    in.cluster = data.values(c.mlCluster.toStdString());
    in.clusterName = c.mlCluster.toStdString();
    in.cluster2Name = c.mlCluster2.toStdString();
    in.slope = plan.slope;
    in.correlate = plan.correlate;
    in.names = plan.predictors;
    // Same order as the names copied above. The lag, if there is one, is appended to both lists
    // further down so that they stay in step.
    for (const std::string& name : plan.predictors) in.predictors.push_back(data.numericValues(name));
    if (c.mlStructure == S::crossed) {
        in.cluster2 = data.values(in.cluster2Name);
    } else if (c.mlStructure == S::threeLevel) {
        std::vector<std::string> inner = data.values(in.cluster2Name);
        if (c.mlFamily == MultilevelFamily::gaussian) {
            // The linear model reads the inner level as a second factor: each (outer, inner)
            // pair gets a label of its own, so class 1 of school A and class 1 of school B are
            // two classes, and rows without an inner label are left out, as the generalised
            // three-level fits do.
            const std::size_t rows = std::min(in.cluster.size(), inner.size());
            std::vector<std::string> keys(rows);
            // Class 1 of school A becomes A:1 and class 1 of school B becomes B:1. A row without a
            // usable pair gets an empty key but keeps its place.
            for (std::size_t r = 0; r < rows; ++r) keys[r] = StudioState::mlThreeLevelPairKey(in.cluster[r], inner[r]);
            in.cluster2 = std::move(keys);
            // The name follows the keys, so school and class show up as school:class.
            in.cluster2Name = in.clusterName + ":" + in.cluster2Name;
        } else {
            // The generalised three-level fits get the outer and the inner labels as two separate
            // columns and need no joined key.
            in.cluster2 = std::move(inner);
        }
    } else if (c.mlStructure == S::autoregressive) {
        // The lagged outcome enters as an ordinary last predictor, named for example lag(score),
        // and needs the outcome and cluster columns read above.
        in.names.push_back("lag(" + c.mlOutcome.toStdString() + ")");
        in.predictors.push_back(StudioState::lagWithinCluster(in.outcome, in.cluster, data.numericValues(c.mlTime.toStdString())));
    }
    return in;
}

}  // namespace

std::vector<std::optional<double>> StudioState::lagWithinCluster(std::span<const std::optional<double>> outcome,
                                                                 std::span<const std::string> cluster,
                                                                 std::span<const std::optional<double>> time) {
    // Groups the rows by trimmed cluster label, sorts each group by time and gives each row the
    // outcome of the row before it. The answer stays in data-set order: times 3, 1, 2 with
    // outcomes 30, 10, 20 in one cluster give 20, empty, 10.
    const std::size_t n = outcome.size();
    std::vector<std::optional<double>> lagged(n);
    // Columns of unequal length cannot be matched row by row, so each lag stays empty.
    if (cluster.size() != n || time.size() != n) return lagged;
    std::map<std::string, std::vector<std::pair<double, std::size_t>>> groups;
    for (std::size_t i = 0; i < n; ++i) {
        std::string label = Text::trimmed(cluster[i]);
        // An incomplete row gets no lag and does not break the chain either. With times 1, 2, 3
        // and the outcome missing at 2, the row at time 3 takes the outcome from time 1, whatever
        // the gap.
        if (label.empty() || !time[i] || !outcome[i]) continue;
        groups[std::move(label)].emplace_back(*time[i], i);
    }
    for (auto& [label, rows] : groups) {
        // By time, equal times by row: the pair order says exactly that.
        std::sort(rows.begin(), rows.end());
        // Starts at 1 because the earliest row of a cluster has nothing before it; its lag stays
        // empty.
        for (std::size_t k = 1; k < rows.size(); ++k) lagged[rows[k].second] = outcome[rows[k - 1].second];
    }
    return lagged;
}

std::string StudioState::mlThreeLevelPairKey(std::string_view outer, std::string_view inner) {
    // Trimmed before joining, so that stray blanks around a label do not make a second group of
    // it.
    const std::string outerLabel = Text::trimmed(outer);
    const std::string innerLabel = Text::trimmed(inner);
    // The empty key marks a row that belongs to no pair. It cannot clash with a real key, which
    // holds at least the colon.
    if (outerLabel.empty() || MissingValue::isMissing(innerLabel)) return {};
    std::string key;
    key.reserve(outerLabel.size() + innerLabel.size() + 1);
    mlAppendEscaped(key, outerLabel);
    // The one colon without a backslash before it, which is what marks where the outer label ends.
    key.push_back(':');
    mlAppendEscaped(key, innerLabel);
    return key;
}

void StudioState::mlSeed() {
    const std::vector<DataVariable> numeric = numericVariables();
    const std::vector<DataVariable> grouping = anovaGroupingVariables();
    auto isNumericName = [&numeric](const QString& name) {
        const std::string wanted = name.toStdString();
        return std::any_of(numeric.begin(), numeric.end(), [&](const DataVariable& v) { return v.name == wanted; });
    };
    // Works on a copy and fills it in a fixed order: outcome, clusters and time first, then the
    // predictors and the slope, which are checked against them.
    MultilevelChoices c = multilevel();
    if (c.mlOutcome.isEmpty()) c.mlOutcome = numeric.empty() ? QString() : QString::fromStdString(numeric.front().name);
    if (c.mlCluster.isEmpty()) c.mlCluster = grouping.empty() ? QString() : QString::fromStdString(grouping.front().name);
    // The second factor defaults to the first grouping column that is not the cluster. If there is
    // none it stays empty, and runMultilevel refuses the two-factor structures.
    if (c.mlCluster2.isEmpty()) {
        for (const DataVariable& v : grouping) {
            if (QString::fromStdString(v.name) != c.mlCluster) {
                c.mlCluster2 = QString::fromStdString(v.name);
                break;
            }
        }
    }
    if (c.mlTime.isEmpty()) {
        // A name that sounds like time is preferred; failing that, the first numeric column other
        // than the outcome is taken.
        for (const DataVariable& v : numeric) {
            if (mlNameHasTimeWord(v.name)) {
                c.mlTime = QString::fromStdString(v.name);
                break;
            }
        }
        if (c.mlTime.isEmpty()) {
            for (const DataVariable& v : numeric) {
                if (QString::fromStdString(v.name) != c.mlOutcome) {
                    c.mlTime = QString::fromStdString(v.name);
                    break;
                }
            }
        }
    }
    QSet<QString> kept;
    for (const QString& name : c.mlPredictors) {
        // The outcome cannot predict itself, and a name that is no longer numeric has no column to
        // fit.
        if (name != c.mlOutcome && isNumericName(name)) kept.insert(name);
    }
    c.mlPredictors = kept;
    // Growth means that time is both a predictor and the random slope. This has to follow the time
    // default above, or a fresh screen would have no slope.
    if (c.mlStructure == MultilevelStructureKind::growth && !c.mlTime.isEmpty()) {
        c.mlPredictors.insert(c.mlTime);
        c.mlRandomSlope = c.mlTime;
    }
    // A random slope needs its column among the predictors. A numeric one is added; one that is
    // not numeric, or is the outcome, is dropped instead, except under growth.
    if (!c.mlRandomSlope.isEmpty() && !c.mlPredictors.contains(c.mlRandomSlope)) {
        if (isNumericName(c.mlRandomSlope) && c.mlRandomSlope != c.mlOutcome) c.mlPredictors.insert(c.mlRandomSlope);
        else if (c.mlStructure != MultilevelStructureKind::growth) c.mlRandomSlope.clear();
    }
    // These structures are fitted without a random slope. As this comes after the step above, a
    // slope column added there stays on as a plain predictor.
    if (c.mlStructure == MultilevelStructureKind::crossed || c.mlStructure == MultilevelStructureKind::threeLevel ||
        c.mlStructure == MultilevelStructureKind::autoregressive)
        c.mlRandomSlope.clear();
    // Seeding runs whenever the screen or its panel appears: an unchanged record is not written,
    // so it redraws nothing.
    if (c != multilevel()) multilevel.set(std::move(c));
}

void StudioState::mlInvalidate() {
    // Marks the results of runs already started as out of date. Such a run is not cancelled here;
    // its write-back compares the number and drops its answer.
    ++mlEditGeneration;
    const AnnouncementBatch batch(*this);
    mlHasRun.set(false);
    mlResult.set(std::nullopt);
    mlOrdinalResult.set(std::nullopt);
}

void StudioState::mlApplyEdit(MultilevelChoices choices) {
    // Spans the new choices and the clearing inside mlInvalidate, so that both fall into one
    // batch.
    const AnnouncementBatch batch(*this);
    multilevel.set(std::move(choices));
    mlInvalidate();
}

void StudioState::runMultilevel() {
    // A copy that the steps below complete; nothing is written to the state until the checks have
    // passed.
    MultilevelChoices c = multilevel();
    using S = MultilevelStructureKind;
    const bool twoFactors = c.mlStructure == S::crossed || c.mlStructure == S::threeLevel;
    const bool timed = c.mlStructure == S::growth || c.mlStructure == S::autoregressive;
    if (c.mlOutcome.isEmpty() || c.mlCluster.isEmpty()) return;
    // A factor crossed with or nested in itself adds no second grouping, so the same column twice
    // is refused.
    if (twoFactors && (c.mlCluster2.isEmpty() || c.mlCluster2 == c.mlCluster)) return;
    if (timed && c.mlTime.isEmpty()) return;
    // The logistic and Poisson engines offer no growth or autoregressive fit and take no slope
    // beside a second factor. Such a choice ends here instead of being fitted as something else.
    if (c.mlFamily == MultilevelFamily::binomial || c.mlFamily == MultilevelFamily::poisson) {
        if (timed) return;
        if (twoFactors && !c.mlRandomSlope.isEmpty()) return;
    }

    // Which columns the fit reads is settled here; the columns themselves are read off the GUI
    // thread from a snapshot that shares the data set's cells.
    auto plan = std::make_shared<MultilevelFitPlan>();
    // Walking the variables gives the predictors in column order, which the set in the choices
    // cannot.
    for (const DataVariable& v : numericVariables()) {
        const QString name = QString::fromStdString(v.name);
        if (c.mlPredictors.contains(name) && name != c.mlOutcome) plan->predictors.push_back(v.name);
    }
    auto addPredictor = [&](const QString& name) {
        const std::string text = name.toStdString();
        // The slope or time column may already be a ticked predictor; adding it twice would put
        // two identical columns into the model. The set in the choices takes it too, so that the
        // screen shows what was fitted.
        if (std::find(plan->predictors.begin(), plan->predictors.end(), text) == plan->predictors.end())
            plan->predictors.push_back(text);
        c.mlPredictors.insert(name);
    };
    plan->correlate = c.mlCorrelateRandom;
    if (c.mlStructure == S::nested && !c.mlRandomSlope.isEmpty()) {
        addPredictor(c.mlRandomSlope);
        plan->slope = c.mlRandomSlope.toStdString();
    } else if (c.mlStructure == S::growth) {
        addPredictor(c.mlTime);
        c.mlRandomSlope = c.mlTime;
        plan->slope = c.mlTime.toStdString();
    } else if (c.mlStructure != S::nested) {
        // The correlation between random effects has a meaning only beside a slope, so only nested
        // and growth keep the choice.
        plan->correlate = false;
    }
    c.mlHasRun = true;
    // Copied after the last change to the choices, so that the plan and the record written below
    // are the same.
    plan->choices = c;
    plan->data = dataset().withoutImportReport();
    {
        const AnnouncementBatch batch(*this);
        multilevel.set(c);
        mlResult.set(std::nullopt);
        mlOrdinalResult.set(std::nullopt);
    }
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = QStringLiteral("multilevel");
    run.label = mlProgressLabel(c.mlFamily);
    run.cancellable = true;
    // Taken before the start, so that any later edit makes the two numbers differ.
    const std::uint64_t generation = mlEditGeneration;
    // Cancelled: the screen goes back to its setup, as before the run.
    run.cancelled = [this, generation] {
        // After an edit mlInvalidate has already lowered the flag, and a newer run may have raised
        // it again; an older run must not lower it then.
        if (mlEditGeneration == generation) mlHasRun.set(false);
    };
    startBackgroundRun(std::move(run), [this, plan, generation](RunControl& control) -> RunWriteBack {
        // Both the reading of the columns and the fit happen inside the job. The reference to
        // control is good for the whole fit, because mlFit returns before the job does.
        auto answer = std::make_shared<MultilevelFitAnswer>(mlFit(mlGather(*plan), [&control] { return control.isCancelled(); }));
        if (control.isCancelled()) return nullptr;
        return [this, generation, answer] {
            // A result for choices edited meanwhile describes another model: it is dropped.
            if (mlEditGeneration != generation) return;
            // Both are written, so the kind that was not fitted is emptied along with the new
            // answer.
            mlResult.set(answer->result);
            mlOrdinalResult.set(answer->ordinal);
        };
    });
}

}  // namespace zentra
