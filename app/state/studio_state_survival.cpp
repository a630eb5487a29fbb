// The survival screen's choices, the check of its event coding and its background fit.

#include "app/state/studio_state.h"
#include "core/survival/survival_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace zentra {

namespace {

// Matches substrings against the lower-cased name, so the parts must be given in lower case: "day"
// finds "Days_Observed" and also "Birthday".
bool survNameHasAny(const std::string& name, std::initializer_list<const char*> parts) {
    const QString lower = QString::fromStdString(name).toLower();
    return std::any_of(parts.begin(), parts.end(), [&](const char* part) { return lower.contains(QLatin1String(part)); });
}

QString survCodeText(double value) { return QString::number(value, 'g', 12); }

}  // namespace

// A column qualifies through its numeric summary, whatever its assigned type, unless that type is
// exclude. Seeding and the Cox predictor list both start here, so they agree on what may be
// picked.
std::vector<DataVariable> StudioState::survNumericVariables() const {
    std::vector<DataVariable> out;
    for (const DataVariable& v : dataset().variables) {
        if (v.numericSummary && v.assignedType != VariableKind::exclude) out.push_back(v);
    }
    return out;
}

// Fills only the choices that are still empty, then prunes the predictors and the group against
// the present columns. The order matters: the event search excludes the time chosen just before,
// and the predictor pruning needs both to be settled.
void StudioState::survSeed() {
    const AnnouncementBatch batch(*this);
    const std::vector<DataVariable> numeric = survNumericVariables();
    if (survTime().isEmpty()) {
        QString chosen;
        for (const DataVariable& v : numeric) {
            // A bare "t" is compared as a whole name, because as a substring it would match almost
            // any column.
            if (v.name == "t" || v.name == "T" ||
                survNameHasAny(v.name, {"time", "surv", "day", "week", "month", "duration", "follow"})) {
                chosen = QString::fromStdString(v.name);
                break;
            }
        }
        // No name matched: take the column without negative values that has the most distinct
        // values, at least 11. The strict comparison lets the first of equals win, so counts of
        // 40, 75 and 75 pick the second column. If none qualifies, the time stays empty.
        if (chosen.isEmpty()) {
            std::int64_t most = -1;
            for (const DataVariable& v : numeric) {
                if (!v.numericSummary || v.numericSummary->minimum < 0 || v.uniqueCount < 11) continue;
                if (v.uniqueCount > most) {
                    most = v.uniqueCount;
                    chosen = QString::fromStdString(v.name);
                }
            }
        }
        survTime.set(chosen);
    }
    if (survEvent().isEmpty()) {
        const std::string time = survTime().toStdString();
        QString chosen;
        // The time variable is never offered as the event too.
        for (const DataVariable& v : numeric) {
            if (v.name != time && survNameHasAny(v.name, {"event", "status", "censor", "dead"})) {
                chosen = QString::fromStdString(v.name);
                break;
            }
        }
        if (chosen.isEmpty()) {
            // Without a telling name, the first column with fewer than three distinct values, all
            // between 0 and 1, is taken. One coded 1/2 has maximum 2 and is not seeded, though the
            // user can still choose it.
            for (const DataVariable& v : numeric) {
                if (v.name == time || v.uniqueCount >= 3 || !v.numericSummary) continue;
                if (v.numericSummary->minimum >= 0 && v.numericSummary->maximum <= 1) {
                    chosen = QString::fromStdString(v.name);
                    break;
                }
            }
        }
        survEvent.set(chosen);
    }
    // Predictors that are no longer numeric columns, or have become the time or the event, drop
    // out here.
    QSet<QString> kept;
    for (const DataVariable& v : numeric) {
        const QString name = QString::fromStdString(v.name);
        if (survPredictors().contains(name) && name != survTime() && name != survEvent()) kept.insert(name);
    }
    if (kept != survPredictors()) survPredictors.set(kept);
    if (!survGroup().isEmpty()) {
        const auto groups = anovaGroupingVariables();
        const std::string group = survGroup().toStdString();
        if (std::none_of(groups.begin(), groups.end(), [&](const DataVariable& v) { return v.name == group; }))
            survGroup.set({});
    }
}

// Returns how to read the column, or nothing when it cannot serve as an event. Missing and
// non-finite cells are ignored, and the scan stops at the third distinct code.
std::optional<SurvivalEventCoding> StudioState::survEventCodingOf(const QString& event) const {
    std::set<double> codes;
    for (const auto& value : dataset().numericValues(event.toStdString())) {
        if (!value || !std::isfinite(*value)) continue;
        codes.insert(*value);
        if (codes.size() > 2) return std::nullopt;
    }
    // This also accepts a column holding only 0, only 1 or no usable value at all, since all_of is
    // true for an empty set.
    if (std::all_of(codes.begin(), codes.end(), [](double c) { return c == 0.0 || c == 1.0; })) return SurvivalEventCoding{};
    // The set is ordered, so the lower code becomes censored and the higher the event: codes 1 and
    // 2 give censored 1, event 2. A single code such as 2 falls through to nothing.
    if (codes.size() == 2) return SurvivalEventCoding{*codes.begin(), *codes.rbegin(), true};
    return std::nullopt;
}

// Nothing returned means either a usable pair or a choice still missing, so a caller that needs
// both must test for empty names itself, as runSurvival does.
std::optional<QString> StudioState::survSetupProblem() const {
    if (survTime().isEmpty() || survEvent().isEmpty()) return std::nullopt;
    if (survTime() == survEvent()) return QStringLiteral("Time and event must be two different variables.");
    if (survEventCodingOf(survEvent())) return std::nullopt;
    // Collected again in full, because survEventCodingOf gives up at the third code while the
    // message states the exact count.
    std::set<double> codes;
    for (const auto& value : dataset().numericValues(survEvent().toStdString())) {
        if (value && std::isfinite(*value)) codes.insert(*value);
    }
    const QString lead = survEvent() + QStringLiteral(" is not an event indicator: ");
    const QString need = QStringLiteral(" Choose a variable coded 0 = censored, 1 = event, or one with two codes "
                                        "(the higher is read as the event).");
    if (codes.size() == 1) return lead + QStringLiteral("it holds only the value ") + survCodeText(*codes.begin()) + QLatin1Char('.') + need;
    return lead + QStringLiteral("it holds ") + QString::number(codes.size()) + QStringLiteral(" different values.") + need;
}

void StudioState::survInvalidate() {
    const AnnouncementBatch batch(*this);
    survHasRun.set(false);
    survKMResult.set(std::nullopt);
    survCoxResult.set(std::nullopt);
    survEventCoding.set(std::nullopt);
}

void StudioState::runSurvival() {
    if (survTime().isEmpty() || survEvent().isEmpty()) return;
    if (survSetupProblem()) return;
    const SurvivalEventCoding coding = survEventCodingOf(survEvent()).value_or(SurvivalEventCoding{});
    const ImportedDataset& data = dataset();
    auto time = std::make_shared<std::vector<std::optional<double>>>(data.numericValues(survTime().toStdString()));
    auto event = std::make_shared<std::vector<std::optional<double>>>(data.numericValues(survEvent().toStdString()));
    // Recoding changes only the run's own copy of the column. With codes 1 and 2, 2 becomes 1.0
    // and 1 becomes 0.0; missing entries stay missing.
    if (coding.recoded) {
        for (auto& value : *event) {
            if (value) value = *value == coding.event ? 1.0 : 0.0;
        }
    }
    const bool kaplanMeier = survMode() == SurvivalAnalysisMode::kaplanMeier;
    {
        // The inner scope ends the batch before any run starts, so the screen first sees the new
        // coding with both earlier results cleared.
        const AnnouncementBatch batch(*this);
        survHasRun.set(true);
        survKMResult.set(std::nullopt);
        survCoxResult.set(std::nullopt);
        survEventCoding.set(coding);
    }
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.cancellable = false;
    if (kaplanMeier) {
        // Stays null when no group is chosen, which leaves the labels below unset and asks for one
        // ungrouped estimate.
        std::shared_ptr<std::vector<std::string>> groups;
        if (!survGroup().isEmpty()) groups = std::make_shared<std::vector<std::string>>(data.values(survGroup().toStdString()));
        run.label = QStringLiteral("Estimating Kaplan–Meier…");
        startBackgroundRun(std::move(run), [this, time, event, groups](RunControl&) -> RunWriteBack {
            std::optional<std::span<const std::string>> labels;
            // The span only points into the vector; the captured shared pointer keeps that vector
            // alive during the computation.
            if (groups) labels = std::span<const std::string>(*groups);
            auto result = std::make_shared<std::optional<KaplanMeierResult>>(
                SurvivalAnalysis::kaplanMeier(*time, *event, labels));
            // The work reads only its captured columns; the published result is set in this
            // returned write-back, not in the work itself.
            return [this, result] { survKMResult.set(*result); };
        });
        return;
    }
    // Cox: the checked numeric variables in column order, never the time or the event.
    auto predictors = std::make_shared<std::vector<std::vector<std::optional<double>>>>();
    // Names and predictor columns are appended together, so index i in one describes index i in
    // the other.
    std::vector<std::string> names;
    for (const DataVariable& v : survNumericVariables()) {
        const QString name = QString::fromStdString(v.name);
        if (!survPredictors().contains(name) || name == survTime() || name == survEvent()) continue;
        predictors->push_back(data.numericValues(v.name));
        names.push_back(v.name);
    }
    if (names.empty()) return;  // no result: the screen says the model needs a covariate
    run.label = QStringLiteral("Fitting Cox model…");
    startBackgroundRun(std::move(run), [this, time, event, predictors, names](RunControl&) -> RunWriteBack {
        auto result = std::make_shared<std::optional<CoxResult>>(
            SurvivalAnalysis::coxPH(*time, *event, *predictors, names, SurvivalAnalysis::kCoxConfidenceLevel,
                                    SurvivalAnalysis::kCoxMaxIterations));
        return [this, result] { survCoxResult.set(*result); };
    });
}

}  // namespace zentra
