/*
 * Assembles the review packet from the studio state: variables, an optional data preview, findings
 * with their hints, and reliability per scale. The overload taking a StudioState wraps it in a
 * PacketSource, and the rest reads only from that object. build() fills the payload and calls
 * buildHints() and buildReliability() for their parts. Columns judged identifying are left out of
 * the preview, though they still appear among the variables and in the column count.
 */
#include "app/review/packet_builder.h"

#include "app/report/sem_diagram_backfill.h"
#include "app/review/identifying_columns.h"
#include "app/review/review_inference.h"
#include "app/state/studio_state.h"
#include "core/describe/reliability_analyzer.h"
#include "core/model/variable_kind.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>

namespace zentra::ReviewPacketBuilder {

namespace {

// A string_view need not end in a null byte, so the length is passed along.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QStringList qList(const std::vector<std::string>& list) {
    QStringList out;
    for (const auto& s : list) out << QString::fromStdString(s);
    return out;
}

// Trimmed of blanks and line breaks at both ends, as scale names are.
QString trimmedName(const QString& text) { return text.trimmed(); }

}  // namespace

// Each bound belongs to the higher label: 0.7 is "Adequate" and 0.69 is "Caution". A negative
// alpha is "Weak", while a missing, NaN or infinite one is "Not estimated".
QString reliabilityQualityLabel(std::optional<double> alpha) {
    if (!alpha || !std::isfinite(*alpha)) return QStringLiteral("Not estimated");
    const double a = *alpha;
    if (a < 0.6) return QStringLiteral("Weak");
    if (a < 0.7) return QStringLiteral("Caution");
    if (a < 0.8) return QStringLiteral("Adequate");
    if (a < 0.9) return QStringLiteral("Strong");
    return QStringLiteral("Very high");
}

PacketSource::PacketSource(const StudioState& state)
    : dataset_(state.dataset().withoutImportReport()),
      constructName_(state.constructName()),
      reverseCoded_(state.reverseCodedItemNames()),
      missingDataRule_(state.reliabilityMissingDataRule()),
      scoreMethod_(state.scaleScoreMethod()),
      minimumItemCompletion_(state.minimumItemCompletion()),
      weightsActive_(state.surveyWeightsActive()),
      svWeight_(state.svWeight()),
      svStrata_(state.svStrata()),
      svCluster_(state.svCluster()),
      svEstimand_(state.svEstimand()),
      reportItems_(state.reportItems()),
      transformationLog_(state.transformationLog()) {}

// Gives one hint per item, in the same order and with the item's own id, so a hint can be matched
// to its finding. The values are parsed from the item's texts, not recomputed.
std::vector<ReviewFindingHintPayload> buildHints(const QList<ReportItem>& items) {
    std::vector<ReviewFindingHintPayload> hints;
    hints.reserve(static_cast<std::size_t>(items.size()));
    for (const ReportItem& item : items) {
        const ReviewInference::Parsed parsed = ReviewInference::parse(item.title, item.apaSummary, item.caution);
        ReviewFindingHintPayload hint;
        hint.id = ReportItemJson::uuidText(item.id);
        hint.category = parsed.category;
        hint.testType = parsed.testType;
        hint.evidence = parsed.evidence;
        hint.effectLabel = parsed.effectLabel;
        hint.statistic = parsed.statistic;
        hint.pValue = parsed.pValue;
        hint.effectSize = parsed.effectSize;
        hint.confidenceInterval = parsed.confidenceInterval;
        hints.push_back(std::move(hint));
    }
    return hints;
}

// Groups the included variables by construct and analyses each group as one scale. Returns nothing
// when no variable is included or when no group has two members.
std::optional<std::vector<ReliabilityScalePayload>> buildReliability(const PacketSource& state) {
    const ImportedDataset& dataset = state.dataset();
    std::vector<const DataVariable*> candidates;
    for (const DataVariable& v : dataset.variables)
        if (v.includeInReliability) candidates.push_back(&v);
    if (candidates.empty()) return std::nullopt;

    QString fallback = trimmedName(state.constructName());
    if (fallback.isEmpty()) fallback = QStringLiteral("Scale");
    // Groups keep the order of their first member; members keep column order.
    std::vector<std::pair<QString, std::vector<const DataVariable*>>> groups;
    for (const DataVariable* v : candidates) {
        QString name = trimmedName(QString::fromStdString(v->assignedConstruct.value_or(std::string())));
        if (name.isEmpty()) name = fallback;
        // A linear search over a vector keeps first-seen order, which a sorted map would lose:
        // constructs B, A, B give the groups B with two members, then A with one.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
        if (it == groups.end()) groups.push_back({name, {v}});
        else it->second.push_back(v);
    }

    const QSet<QString> reversed = state.reverseCodedItemNames();
    const auto rows = static_cast<std::size_t>(dataset.rowCount());
    std::vector<ReliabilityScalePayload> scales;
    for (const auto& [name, members] : groups) {
        // Alpha rests on how items vary together, so a group with a single item is passed over.
        if (members.size() < 2) continue;
        std::vector<std::string> itemNames;
        std::vector<std::vector<std::optional<double>>> columns;
        for (const DataVariable* m : members) {
            itemNames.push_back(m->name);
            auto values = dataset.numericValues(m->name);
            const auto& range = m->scaleRange;
            if (reversed.contains(QString::fromStdString(m->name)) && range && range->minimum && range->maximum) {
                // Reversing mirrors a value within its scale: on 1 to 5 the sum is 6, so 2 becomes
                // 4 and 3 stays 3. Both ends of the range are needed for this, and missing answers
                // stay missing.
                const double sum = *range->minimum + *range->maximum;
                for (auto& x : values)
                    if (x) x = sum - *x;
            }
            columns.push_back(std::move(values));
        }
        // The analyzer takes one row per case, while the values were gathered by column, so they
        // are transposed here. Cells start empty, and a column shorter than the row count leaves
        // its remaining cases missing.
        ReliabilityAnalyzer::ResponseMatrix matrix(rows, std::vector<std::optional<double>>(members.size()));
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (std::size_t r = 0; r < rows && r < columns[c].size(); ++r) matrix[r][c] = columns[c][r];
        const ReliabilityResult result =
            ReliabilityAnalyzer::analyze(name.toStdString(), itemNames, matrix, state.reliabilityMissingDataRule(),
                                         state.scaleScoreMethod(), state.minimumItemCompletion());
        ReliabilityScalePayload scale;
        scale.constructName = QString::fromStdString(result.constructName);
        scale.itemNames = qList(result.itemNames);
        scale.itemCount = static_cast<std::int64_t>(result.itemNames.size());
        scale.casesUsed = result.casesUsed;
        scale.alpha = result.alpha;
        scale.averageInterItemCorrelation = result.averageInterItemCorrelation;
        scale.qualityLabel = reliabilityQualityLabel(result.alpha);
        scale.interpretation = QString::fromStdString(result.interpretation);
        scale.recommendedAction = QString::fromStdString(result.recommendedAction);
        scale.warnings = qList(result.warnings);
        scales.push_back(std::move(scale));
    }
    if (scales.empty()) return std::nullopt;
    return scales;
}

ReviewBundlePayload build(const PacketSource& state, bool includeDataPreview) {
    const ImportedDataset& dataset = state.dataset();
    ReviewBundlePayload p;

    // The set drops duplicates and sorts the names, so the list does not depend on column order.
    std::set<std::string> constructs;
    for (const DataVariable& v : dataset.variables)
        if (v.assignedConstruct && !v.assignedConstruct->empty()) constructs.insert(*v.assignedConstruct);
    for (const auto& c : constructs) p.constructs << QString::fromStdString(c);

    const QSet<QString> reversed = state.reverseCodedItemNames();
    for (const DataVariable& v : dataset.variables) {
        ReviewVariableSummaryPayload e;
        e.name = QString::fromStdString(v.name);
        e.role = q(rawValue(v.assignedType));
        if (v.assignedConstruct) e.construct = QString::fromStdString(*v.assignedConstruct);
        e.isReverseCoded = reversed.contains(e.name);
        e.includeInReliability = v.includeInReliability;
        p.variables.push_back(std::move(e));
    }

    if (includeDataPreview && !dataset.headers.empty()) {
        // Limits the preview only; the row count stored further down is that of the whole dataset.
        const std::int64_t count = std::min<std::int64_t>(dataset.rowCount(), previewRowLimit);
        // The keys are views into the names held by the dataset's variables, so they last only as
        // long as those do. If two variables share a name, emplace() keeps the first.
        std::unordered_map<std::string_view, const DataVariable*> variables;
        for (const DataVariable& v : dataset.variables) variables.emplace(v.name, &v);
        // Column by column: a column's cells are judged and copied into the rows while they are
        // at hand, so long texts are read from memory once.
        QStringList headers;
        std::vector<QStringList> rows(static_cast<std::size_t>(count));
        // One buffer serves all columns. Each pass overwrites every entry, so nothing of the
        // previous column remains.
        std::vector<std::string_view> cells(static_cast<std::size_t>(count));
        for (std::int64_t c = 0; c < dataset.columnCount(); ++c) {
            const auto& header = dataset.headers[static_cast<std::size_t>(c)];
            const auto variable = variables.find(header);
            const DataVariable* record = variable != variables.end() ? variable->second : nullptr;
            // A header without a variable record has no role, and the choice below then counts as
            // the user's.
            const std::optional<VariableKind> role = record ? std::optional(record->assignedType) : std::nullopt;
            // A role in force that is the one inferred is taken as the classifier's.
            const auto setBy = record && record->assignedType == record->inferredType ? IdentifyingColumns::RoleSetBy::classifier
                                                                                      : IdentifyingColumns::RoleSetBy::user;
            for (std::int64_t r = 0; r < count; ++r) cells[static_cast<std::size_t>(r)] = dataset.cell(r, c);
            // The judgement sees only the previewed cells, not the whole column. Skipping before
            // both the header and the cells are added keeps every row aligned with the headers.
            if (IdentifyingColumns::keptOutOfPreview(header, role, cells, setBy)) continue;
            headers << QString::fromStdString(header);
            for (std::size_t r = 0; r < cells.size(); ++r) rows[r] << q(cells[r]);
        }
        p.previewHeaders = std::move(headers);
        p.previewRows = std::move(rows);
    }

    p.exportedAt = QDateTime::currentDateTimeUtc();
    p.datasetName = QString::fromStdString(dataset.name);
    p.rowCount = dataset.rowCount();
    p.columnCount = dataset.columnCount();
    p.surveyDesign = {state.surveyWeightsActive(), state.svWeight(), state.svStrata(), state.svCluster(), state.svEstimand()};

    const QList<ReportItem> staged = state.reportItems();
    // Each item is taken by value, so a diagram added here goes into the packet and leaves
    // `staged` as it was.
    for (ReportItem copy : staged) {
        // A diagram the item already carries is kept; one is derived from the table and title only
        // where it is missing, and the item goes in without one if that gives nothing.
        if (!copy.semDiagram) {
            if (auto diagram = SEMDiagramBackfill::payload(copy.table, copy.title)) copy.semDiagram = std::move(diagram);
        }
        p.findings.append(std::move(copy));
    }
    p.transformationLog = state.transformationLog();
    // Built from the same list as the findings, so both have equal length and order.
    p.reviewFindings = buildHints(staged);
    p.reliability = buildReliability(state);
    return p;
}

ReviewBundlePayload build(const StudioState& state, bool includeDataPreview) { return build(PacketSource(state), includeDataPreview); }

}  // namespace zentra::ReviewPacketBuilder
