// The data operations of the preparation cards: cleaned copies, computed, scale-score and banded
// variables, recodes, renaming and deleting variables, and the bookkeeping they share (free
// names, appended and rewritten columns, the readiness report, the undo snapshot and the log).

#include "app/state/studio_state.h"

#include "core/describe/scale_scores.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/missing_value.h"
#include "core/model/variable_classifier.h"
#include "core/prep/data_transforms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace zentra {

namespace {

// Carries out the preparation cards' edits on the working data set. An operation checks its form
// and refuses before touching the data, then works out the new cells, takes the undo snapshot,
// writes the column, logs a line and reports. That order matters: takeDataChangeUndo copies the
// data as they stand, so it must precede the edit, and logDataChange adds its line to that
// snapshot's record, so it must follow. New columns go through appendDerivedVariable and rewritten
// ones through replaceColumnValues; both update the readiness report within the same edit.
// Renaming and deleting also carry the change through the choices that hold variables by name.
QString dataOpText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool isReliabilityItemKind(VariableKind kind) {
    return kind == VariableKind::psychometricItem || kind == VariableKind::testItem || kind == VariableKind::rubricItem;
}

// The first variable of the list with exactly that name.
const DataVariable* variableNamedIn(const std::vector<DataVariable>& variables, const QString& name) {
    // An empty name means no choice, so it is turned away before it could match a record. The
    // pointer returned points into the caller's vector, which has to outlive it.
    if (name.isEmpty()) return nullptr;
    const std::string wanted = name.toStdString();
    for (const auto& variable : variables) {
        if (variable.name == wanted) return &variable;
    }
    return nullptr;
}

QString joinedNames(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const auto& variable : variables) names.append(QString::fromStdString(variable.name));
    return names.join(QStringLiteral(", "));
}

// A typed bound: blanks and tabs trimmed (not line breaks), then the whole text read as a finite
// number, a leading "+" allowed. Anything else is no bound.
std::optional<double> typedBound(const QString& typed) {
    // Separator_Space covers the Unicode space separators, the no-break space among them, so a
    // number pasted with one still reads.
    const auto trimmable = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && trimmable(typed[begin])) ++begin;
    while (end > begin && trimmable(typed[end - 1])) --end;
    std::string text = typed.mid(begin, end - begin).toStdString();
    // from_chars takes a leading minus but no plus, so one plus is removed: +5 reads as 5. In +-5
    // and ++5 it stays, and the parse below fails.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.erase(0, 1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A pointer short of the end means text was left over, so "5 kg" is no bound. The finite check
    // is needed because from_chars also reads "inf" and "nan".
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A bound as the range text shows it: the shortest decimal that reads back as the same number,
// always with a fraction or an exponent (1 gives 1.0, 0.00001 gives 1e-05).
QString boundText(double v) {
    char buffer[64];
    const double magnitude = std::abs(v);
    // 9007199254740992 is 2 to the power 53, up to which a double holds every whole number
    // exactly. Switching to an exponent there and below 0.0001 also keeps fixed texts far shorter
    // than the buffer.
    const bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0);
    const auto result = exponent ? std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific)
                                 : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (!exponent && text.find('.') == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

// A scale end written as a whole number, the fraction cut off toward zero (0.5 gives 0).
QString scaleEndText(double v) {
    if (!std::isfinite(v)) return QStringLiteral("--");
    // Truncating -0.5 gives negative zero, which equals 0 in the comparison and is swapped for a
    // plain 0.0, so no minus sign can reach the text.
    return QString::fromStdString(DerivedValueFormatter::cellText(std::trunc(v) == 0 ? 0.0 : std::trunc(v)));
}

std::vector<std::string> derivedCells(const std::vector<std::optional<double>>& values) {
    return DerivedValueFormatter::cellTexts(values);
}

// Says how refreshReportAfterColumnChange reads its column index. For an appended or replaced
// column it is a position in the new data; for a removed one it is a position in the data before
// the change.
enum class ColumnChange { appended, replaced, removed };

// Missing cells of row r at positions [from, to) of the data set, `skip` excepted.
std::int64_t missingCellsOfRow(const ImportedDataset& data, std::int64_t r, std::int64_t from, std::int64_t to,
                               std::int64_t skip) {
    std::int64_t missing = 0;
    for (std::int64_t c = from; c < to; ++c) {
        if (c != skip && MissingValue::isMissing(data.cell(r, c))) ++missing;
    }
    return missing;
}

// Brings the readiness report up to date after one column was appended, rewritten or removed:
// that column's summary is made afresh from its cells, the others are kept (renumbered), and
// each row's missing count moves by what changed in that row, so a large data set is not
// profiled again column by column. A report that did not match the data set's shape before is
// rebuilt whole.
void refreshReportAfterColumnChange(ImportedDataset& data, const ImportedDataset& before, std::int64_t column,
                                    ColumnChange change) {
    const ImportReadinessMetadata& old = before.importMetadata;
    // The update below indexes the old summaries by column and row position, so it needs one
    // summary for each column and row of the earlier data, and a row count that did not change.
    const bool matched = static_cast<std::int64_t>(old.columnSummaries.size()) == before.columnCount() &&
                         static_cast<std::int64_t>(old.rowSummaries.size()) == before.rowCount() &&
                         before.rowCount() == data.rowCount();
    if (!matched) {
        std::vector<ImportReadinessIssue> issues;
        // Row and column mismatch issues are left behind because the row reports are made afresh
        // from the new data. The other issues carry over.
        for (const auto& issue : old.issues) {
            if (issue.kind != ImportReadinessIssueKind::rowColumnMismatch) issues.push_back(issue);
        }
        data.importMetadata = ImportReadinessBuilder::metadata(old.sourceKind, old.worksheetName, data,
                                                               ImportReadinessBuilder::rowReports(data), std::move(issues));
        return;
    }

    std::vector<ImportColumnSummary> columns = old.columnSummaries;
    const auto at = static_cast<std::size_t>(column);
    // Called for an appended or replaced column only. After a removal this index would mean the
    // following column, or lie past the last header.
    const auto freshSummary = [&] {
        return ImportReadinessBuilder::columnSummary(column, data.headers[at],
                                                     ImportReadinessBuilder::columnProfile(data, column));
    };
    switch (change) {
    case ColumnChange::appended: columns.push_back(freshSummary()); break;
    case ColumnChange::replaced: columns[at] = freshSummary(); break;
    case ColumnChange::removed: columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(at)); break;
    }
    // Stored indices count from 1, so position 0 gets 1. Removing the second of four columns moves
    // the old third and fourth to 2 and 3.
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c].columnIndex = static_cast<std::int64_t>(c) + 1;

    const std::int64_t headerCount = data.columnCount();
    std::vector<ImportRowSummary> rows = old.rowSummaries;
    for (std::int64_t r = 0; r < data.rowCount(); ++r) {
        auto& summary = rows[static_cast<std::size_t>(r)];
        // Rows may differ in width, so both widths are taken per row and bound each cell read
        // below.
        const std::int64_t oldWidth = before.rowWidth(r);
        const std::int64_t newWidth = data.rowWidth(r);
        std::int64_t missing = summary.missingCount;
        // A replaced or removed cell that was missing first gives up its share of the count. An
        // appended column had no cell before, so there is nothing to take off.
        if (change != ColumnChange::appended && column < oldWidth &&
            MissingValue::isMissing(before.cell(r, column))) {
            --missing;
        }
        if (change != ColumnChange::removed) {
            // The written cell, and any blank cells a short row was filled out with.
            if (column < newWidth && MissingValue::isMissing(data.cell(r, column))) ++missing;
            // If a row 3 cells wide grows to 6 because column 5 was written, positions 3 and 4 are
            // new and are counted here when missing. Position 5 was counted just above and is
            // skipped. When the width did not grow the range is empty.
            missing += missingCellsOfRow(data, r, std::min(oldWidth, newWidth), newWidth, column);
        }
        summary.dataRowIndex = r + 1;
        // The old count is taken from the report rather than recounted, so it is held at zero or
        // more in case it disagreed with the cells. The non-missing count follows from the header
        // count: 6 headers with 2 missing give 4.
        summary.missingCount = std::max<std::int64_t>(missing, 0);
        summary.nonMissingCount = std::max<std::int64_t>(headerCount - summary.missingCount, 0);
        summary.normalizedColumnCount = newWidth;
    }
    data.importMetadata = ImportReadinessBuilder::metadata(old.sourceKind, old.worksheetName, headerCount,
                                                           std::move(rows), std::move(columns), old.issues);
}

// Renames or drops a name in a set of variable names.
void carryName(QSet<QString>& names, const QString& from, const std::optional<QString>& to) {
    // remove returns false when the name was not in the set, so a set that never held the old name
    // does not gain the new one.
    if (!names.remove(from)) return;
    if (to) names.insert(*to);
}

// Moves every choice of `from` to `to` (a deletion passes nothing): a single choice takes the
// new name or falls empty, a set of choices swaps or loses it. A record whose choices did not
// name the variable is not written.
template <class Record>
void carryChoices(Published<Record>& record, const QString& from, const std::optional<QString>& to) {
    // Edits a copy, so the published record can be compared with it at the end and left unwritten
    // when nothing changed.
    Record choices = record();
    choices.forEachVariable([&](auto& field) {
        // A QString field is a single choice; a field of any other type is handed to carryName as
        // a set of names. A new kind of field in a record must therefore be one of the two, or get
        // a branch of its own.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, QString>) {
            if (field == from) field = to.value_or(QString());
        } else {
            carryName(field, from, to);
        }
    });
    if (!(choices == record())) record.set(std::move(choices));
}

}  // namespace

// ---- Bookkeeping ----

DataOpResult StudioState::reportDataOp(CardMessage& message, CardOutcome& outcome, DataOpOutcome kind,
                                       const QString& sentence) {
    // Both card fields are written on each report, so a new sentence does not stand beside the
    // outcome of an earlier operation.
    message.set(sentence);
    outcome.set(kind);
    return {kind, sentence};
}

// Call this before editing the data set, since it stores the data and scale classifications as
// they are now. There is one undo record, and each call replaces it. A variable change, meaning a
// rename or deletion, also keeps the reverse-coded and unreliable names because those sets are
// rewritten too; other changes clear that part.
void StudioState::takeDataChangeUndo(const QString& label, bool variableChange) {
    // Raised only while the snapshot is being published, so anything that runs during that write
    // can tell it from another write to dataChangeUndo.
    takingDataChangeUndo_ = true;
    dataChangeUndo.set(dataset());
    takingDataChangeUndo_ = false;
    undoRecordValid_ = true;
    dataChangeUndoLabel.set(label);
    if (variableChange) {
        dataChangeUndoFlags = DataChangeUndoFlags{label, reverseCodedItemNames(), unreliableItemNames()};
    } else {
        dataChangeUndoFlags.reset();
    }
    undoIsVariableChange_ = variableChange;
    undoClassifications_ = scaleClassifications();
    // The log's length before the change: with 4 lines already logged this is 4, the index at
    // which the change's own line will land.
    undoLogFrom_ = transformationLog().size();
    undoLogLines_.clear();
}

void StudioState::logDataChange(const QString& line) {
    transformationLog.edit([&](QStringList& log) { log.append(line); });
    // The line also joins the undo record when there is one. It has to be logged after
    // takeDataChangeUndo, which empties this list.
    if (undoRecordValid_ && dataChangeUndo()) undoLogLines_.append(line);
}

// Returns the trimmed proposal when it is free, or "Score" in place of a blank one. Otherwise it
// counts up from 2: with Score and Score 2 taken the result is Score 3. Nothing is reserved, so
// the name holds only until the next column is added.
QString StudioState::uniqueHeaderName(const QString& proposal) const {
    QString base = proposal.trimmed();
    if (base.isEmpty()) base = QStringLiteral("Score");
    const auto taken = [&](const QString& name) { return dataset().columnIndex(name.toStdString()).has_value(); };
    if (!taken(base)) return base;
    for (std::int64_t n = 2;; ++n) {
        QString candidate = base + u' ' + QString::number(n);
        if (!taken(candidate)) return candidate;
    }
}

// Takes no undo snapshot, unlike replaceColumnValues, so the cards call takeDataChangeUndo just
// before it.
void StudioState::appendDerivedVariable(const QString& name, const std::vector<std::string>& values, VariableKind kind,
                                        const QString& warning) {
    dataset.edit([&](ImportedDataset& data) { appendDerivedColumn(data, name, values, kind, warning); });
}

// Adds the header, cells, variable record and report entry to the data set it is given, so all
// four change together within one edit. The name is used as it comes; the cards pass it through
// uniqueHeaderName first.
void StudioState::appendDerivedColumn(ImportedDataset& data, const QString& name, const std::vector<std::string>& values,
                                      VariableKind kind, const QString& warning) {
    const ImportedDataset before = data;  // shares every column: costs no cell
    data.appendColumn(name.toStdString());
    const std::int64_t column = data.columnCount() - 1;
    data.setColumnCells(column, values);
    // The classifier works from the column's profile, so the cells must be written before this
    // point. The caller's kind then replaces the assigned type, while what was inferred from the
    // cells stays in the record.
    DataVariable record =
        VariableClassifier::classify(name.toStdString(), ImportReadinessBuilder::columnProfile(data, column));
    record.assignedType = kind;
    // A new column starts outside the reliability items even when it takes over an item kind, as a
    // cleaned copy of an item does. Otherwise the copy would be scored alongside its source.
    record.includeInReliability = false;
    record.includeInDescriptives = kind != VariableKind::administrative && kind != VariableKind::exclude;
    record.warnings.push_back(warning.toStdString());
    data.variables.push_back(std::move(record));
    refreshReportAfterColumnChange(data, before, column, ColumnChange::appended);
}

// Rewrites a column under its own name and takes the undo snapshot itself. It returns false, with
// no snapshot taken and no data changed, when either the header or the variable record is absent.
// The two are looked up separately because their positions need not agree.
bool StudioState::replaceColumnValues(const QString& name, const std::vector<std::string>& values,
                                      const QString& warning) {
    const std::string wanted = name.toStdString();
    const auto column = dataset().columnIndex(wanted);
    const auto& variables = dataset().variables;
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [&](const DataVariable& variable) { return variable.name == wanted; });
    if (!column || found == variables.end()) return false;
    // Kept as a position rather than an iterator, because the edit below works through its own
    // reference to the data.
    const auto at = static_cast<std::size_t>(found - variables.begin());
    takeDataChangeUndo(QStringLiteral("in-place change to ") + name, false);
    dataset.edit([&](ImportedDataset& data) {
        const ImportedDataset before = data;
        data.setColumnCells(*column, values);
        const DataVariable& old = before.variables[at];
        // Made from the new cells, so the facts drawn from the values are current; the fields set
        // by the user or by earlier steps are then copied back over it.
        DataVariable record = VariableClassifier::classify(wanted, ImportReadinessBuilder::columnProfile(data, *column));
        // The variable stays the same one: its identity, role, inclusion, construct and question.
        record.id = old.id;
        record.assignedType = old.assignedType;
        record.includeInDescriptives = old.includeInDescriptives;
        record.includeInReliability = old.includeInReliability;
        record.assignedConstruct = old.assignedConstruct;
        record.label = old.label;
        record.warnings = old.warnings;
        // Added after the earlier warnings, so a column changed twice tells of both changes.
        record.warnings.push_back(warning.toStdString());
        data.variables[at] = std::move(record);
        refreshReportAfterColumnChange(data, before, *column, ColumnChange::replaced);
    });
    return true;
}

// Names and columns are filled in the same pass, so the same index means the same variable in both
// lists.
NamedNumericColumns StudioState::numericNamesAndColumns() const {
    NamedNumericColumns result;
    for (const auto& variable : numericVariables()) {
        result.names.append(QString::fromStdString(variable.name));
        result.columns.push_back(dataset().numericValues(variable.name));
    }
    return result;
}

// Turns columns into rows, with matrix[r][item] holding one answer. The matrix starts out full of
// missing values, so a column shorter than the row count leaves the rest of its cells missing.
std::vector<std::vector<std::optional<double>>> StudioState::rowMatrix(const std::vector<DataVariable>& variables,
                                                                       bool reflectReverseCoded) const {
    const auto rowCount = static_cast<std::size_t>(dataset().rowCount());
    std::vector<std::vector<std::optional<double>>> matrix(rowCount,
                                                           std::vector<std::optional<double>>(variables.size()));
    for (std::size_t item = 0; item < variables.size(); ++item) {
        const DataVariable& variable = variables[item];
        const auto column = dataset().numericValues(variable.name);
        // Without both ends of the scale a reverse-coded item passes through as it stands.
        // createScaleScoreVariable therefore refuses such items before it asks for the matrix.
        const bool reflect = reflectReverseCoded &&
                             reverseCodedItemNames().contains(QString::fromStdString(variable.name)) &&
                             variable.scaleRange && variable.scaleRange->minimum && variable.scaleRange->maximum;
        for (std::size_t r = 0; r < rowCount && r < column.size(); ++r) {
            auto value = column[r];
            // Minimum plus maximum minus the value mirrors an answer within its scale: on 1 to 5 a
            // 2 becomes 4 and a 3 stays 3.
            if (value && reflect) value = *variable.scaleRange->minimum + *variable.scaleRange->maximum - *value;
            matrix[r][item] = value;
        }
    }
    return matrix;
}

// ---- Cleaning ----

std::optional<OutOfRangeReport> StudioState::clOutOfRangeReport() const {
    if (clVar().isEmpty()) return std::nullopt;
    // The key joins the column's numbers, its name and the bounds as typed. This report uses no
    // outlier method, so that part is a constant and never causes a miss.
    const CleaningReportKey key{dataset().numbers(clVar().toStdString()), clVar(), clLower(), clUpper(),
                                OutlierMethod::iqr};
    if (clRangeCache_ && clRangeCache_->first == key) return clRangeCache_->second;
    const auto values = dataset().numericValues(clVar().toStdString());
    auto report = std::optional<OutOfRangeReport>(
        DataCleaning::outOfRange(values, typedBound(clLower()), typedBound(clUpper())));
    // The cache holds a single report, and emplace discards the one made for the earlier key.
    // Going back to former bounds computes again.
    clRangeCache_.emplace(key, report);
    return report;
}

std::optional<OutlierReport> StudioState::clOutlierReport() const {
    if (clVar().isEmpty()) return std::nullopt;
    // Here the bounds are left empty and the outlier method is what varies, so typing a new bound
    // does not make the outlier report stale.
    const CleaningReportKey key{dataset().numbers(clVar().toStdString()), clVar(), {}, {}, clOutlierMethod()};
    if (clOutlierCache_ && clOutlierCache_->first == key) return clOutlierCache_->second;
    const auto values = dataset().numericValues(clVar().toStdString());
    auto report = std::optional<OutlierReport>(DataCleaning::outliers(values, clOutlierMethod()));
    clOutlierCache_.emplace(key, report);
    return report;
}

void StudioState::clSeed() {
    if (!clVar().isEmpty()) return;
    const auto numeric = numericVariables();
    clVar.set(numeric.empty() ? QString() : QString::fromStdString(numeric.front().name));
}

// Adds a cleaned copy beside the source column, which keeps its values. The copy takes the
// source's assigned type, and the bounds used are written into its warning and the log.
DataOpResult StudioState::clApplyClampToMissing() {
    const AnnouncementBatch batch(*this);
    const auto refuse = [&](const QString& sentence) {
        return reportDataOp(clMessage, clOutcome, DataOpOutcome::refused, sentence);
    };
    const QString source = clVar();
    // Held in a local because variable points into it and is still read after the column has been
    // appended.
    const auto numeric = numericVariables();
    const DataVariable* variable = variableNamedIn(numeric, source);
    if (!variable) return refuse(QStringLiteral("Choose a variable."));
    const auto lower = typedBound(clLower());
    const auto upper = typedBound(clUpper());
    // typedBound gives nothing for blank and for unreadable text alike, so this refusal covers
    // both.
    if (!lower && !upper) return refuse(QStringLiteral("Set a lower and/or upper bound first."));
    // Every value would fall outside: a column of nothing but missing cells helps no one.
    if (lower && upper && *lower > *upper) {
        return refuse(QStringLiteral("The lower bound is above the upper bound. Check the two bounds."));
    }

    const auto values = DataCleaning::clampToMissing(dataset().numericValues(variable->name), lower, upper);
    const QString name = uniqueHeaderName(source + QStringLiteral(" Cleaned"));
    // With bounds 1 and 5 this reads "≥ 1.0 and ≤ 5.0"; with an upper bound alone it is "≤ 5.0".
    // Either way it names the range that was kept.
    QString range;
    if (lower) range += QStringLiteral("≥ ") + boundText(*lower);
    if (lower && upper) range += QStringLiteral(" and ");
    if (upper) range += QStringLiteral("≤ ") + boundText(*upper);

    takeDataChangeUndo(QStringLiteral("creation of ") + name, false);
    appendDerivedVariable(name, derivedCells(values), variable->assignedType,
                          QStringLiteral("Out-of-range values (outside ") + range + QStringLiteral(") set to missing from ") +
                              source + u'.');
    logDataChange(QStringLiteral("Cleaned ") + source + QStringLiteral(" into ") + name + QStringLiteral(": out-of-range (outside ") +
                  range + QStringLiteral(") set to missing."));
    refreshAnalysisDefaults();
    return reportDataOp(clMessage, clOutcome, DataOpOutcome::applied,
                        name + QStringLiteral(" was added with out-of-range values set to missing."));
}

// ---- Compute card ----

void StudioState::cvSeed() {
    const auto numeric = numericVariables();
    // Each choice is filled only while it is empty, so calling this again leaves the user's picks
    // alone. A single numeric variable gives a set of one.
    if (cvSources().isEmpty()) {
        QSet<QString> first;
        for (std::size_t i = 0; i < numeric.size() && i < 2; ++i) first.insert(QString::fromStdString(numeric[i].name));
        cvSources.set(first);
    }
    if (cvVarA().isEmpty()) cvVarA.set(numeric.empty() ? QString() : QString::fromStdString(numeric.front().name));
    // Chosen after the first variable so that it can differ from it. With one numeric variable it
    // stays empty, and runCompute then refuses the pair.
    if (cvVarB().isEmpty()) {
        QString other;
        for (const auto& variable : numeric) {
            const QString name = QString::fromStdString(variable.name);
            if (name != cvVarA()) {
                other = name;
                break;
            }
        }
        cvVarB.set(other);
    }
}

// Has two routes that meet in finishCompute: "pair" combines two columns, and any other kind
// aggregates the ticked sources across each row. Choices are looked up among the variables that
// are numeric now. One that is gone makes the pair route refuse, while the other route leaves it
// out and refuses only when none remain.
DataOpResult StudioState::runCompute() {
    const AnnouncementBatch batch(*this);
    const auto numeric = numericVariables();
    if (cvKind() == QStringLiteral("pair")) {
        const DataVariable* a = variableNamedIn(numeric, cvVarA());
        const DataVariable* b = variableNamedIn(numeric, cvVarB());
        if (!a || !b) {
            return reportDataOp(cvMessage, cvOutcome, DataOpOutcome::refused, QStringLiteral("Pick two variables to combine."));
        }
        const auto combined =
            DataTransforms::pairCombine(dataset().numericValues(a->name), dataset().numericValues(b->name), cvPairOp());
        return finishCompute(combined, dataOpText(displayName(cvPairOp())) + QStringLiteral(" of ") + cvVarA() +
                                           QStringLiteral(" and ") + cvVarB());
    }
    // Collected in the order of the numeric variables, not of the set, so the names in the detail
    // text come out in the same order each time.
    std::vector<DataVariable> sources;
    for (const auto& variable : numeric) {
        if (cvSources().contains(QString::fromStdString(variable.name))) sources.push_back(variable);
    }
    if (sources.empty()) {
        return reportDataOp(cvMessage, cvOutcome, DataOpOutcome::refused,
                            QStringLiteral("Select at least one source variable."));
    }
    std::vector<std::vector<std::optional<double>>> columns;
    for (const auto& source : sources) columns.push_back(dataset().numericValues(source.name));
    // The card shows the minimum share in whole percent: a row whose answered share rounds to it
    // passes (2 of 3 answered meets 0.67).
    const double minimum = std::clamp(cvMinCompletion(), 0.0, 1.0);
    // The allowance of 0.005 turns 0.67 into 0.665, which a share of 2/3, about 0.6667, reaches. A
    // minimum of 0 would become negative, so it is held at 0.
    const auto aggregated = DataTransforms::rowAggregate(columns, cvAggOp(), std::max(0.0, minimum - 0.005));
    return finishCompute(aggregated, dataOpText(displayName(cvAggOp())) + QStringLiteral(" of ") + joinedNames(sources));
}

// Shared ending of both compute routes. The final name is settled before anything changes because
// the undo label, column, log and message all quote it. It is written back to cvName, so a request
// for Computed when that is taken shows as Computed 2, and the new variable becomes the
// Descriptives choice.
DataOpResult StudioState::finishCompute(const std::vector<std::optional<double>>& values, const QString& detail) {
    QString requested = cvName().trimmed();
    if (requested.isEmpty()) requested = QStringLiteral("Computed");
    const QString name = uniqueHeaderName(requested);
    takeDataChangeUndo(QStringLiteral("creation of ") + name, false);
    appendDerivedVariable(name, derivedCells(values), VariableKind::outcome,
                          QStringLiteral("Computed as ") + detail + u'.');
    cvName.set(name);
    selectedDescriptiveVariableName.set(name);
    logDataChange(QStringLiteral("Computed ") + name + QStringLiteral(" = ") + detail + u'.');
    refreshAnalysisDefaults();
    return reportDataOp(cvMessage, cvOutcome, DataOpOutcome::applied,
                        name + QStringLiteral(" was added (") + detail + QStringLiteral(")."));
}

// ---- Recode card ----

void StudioState::rcSeed() {
    if (!rcSource().isEmpty()) return;
    const auto numeric = numericVariables();
    // Goes through setRcSource rather than setting the field, so the first variable's scale range
    // also fills the reverse-coding bounds.
    setRcSource(numeric.empty() ? QString() : QString::fromStdString(numeric.front().name));
}

void StudioState::setRcSource(const QString& name) {
    // Picking the current source again keeps bounds the user may have changed since.
    if (name == rcSource()) return;
    // The source changes even when the checks below give up; in that case only the reverse-coding
    // bounds stay as they were.
    rcSource.set(name);
    const auto numeric = numericVariables();
    const DataVariable* variable = variableNamedIn(numeric, name);
    if (!variable || !variable->scaleRange) return;
    const auto low = variable->scaleRange->minimum;
    const auto high = variable->scaleRange->maximum;
    // The steppers hold whole numbers from -100 to 100; a range they cannot show keeps the bounds.
    const auto showable = [](std::optional<double> end) {
        return end && std::isfinite(*end) && std::trunc(*end) == *end && std::abs(*end) <= 100.0;
    };
    // Both ends must qualify and be in rising order before either is written, so the bounds never
    // mix two scales. A 1 to 5 range sets both; 0.5 to 5 sets neither, as 0.5 is not whole.
    if (!showable(low) || !showable(high) || !(*low < *high)) return;
    rcReverseMin.set(*low);
    rcReverseMax.set(*high);
}

// Each mode fills the recoded values and a detail text; any mode other than "range" or "reverse"
// is a value recode. From there the path is shared: count the values lost, then either rewrite the
// source or append a new column. Refusals come before the data are touched.
DataOpResult StudioState::runRecode() {
    const AnnouncementBatch batch(*this);
    const auto refuse = [&](const QString& sentence) {
        return reportDataOp(rcMessage, rcOutcome, DataOpOutcome::refused, sentence);
    };
    const QString source = rcSource();
    const auto numeric = numericVariables();
    const DataVariable* variable = variableNamedIn(numeric, source);
    if (!variable) return refuse(QStringLiteral("Choose a source variable."));
    // The values from before the recode, kept because the count of lost answers below compares
    // them with the result.
    const auto values = dataset().numericValues(variable->name);

    std::vector<std::optional<double>> recoded;
    QString detail;
    QString scaleText;  // reverse coding only
    if (rcMode() == QStringLiteral("range")) {
        if (rcRangeRules().empty()) return refuse(QStringLiteral("Add at least one range rule."));
        recoded = DataTransforms::recodeRanges(values, rcRangeRules(), rcCopyUnmatched());
        detail = QStringLiteral("range recode of ") + source + QStringLiteral(" (") +
                 QString::number(rcRangeRules().size()) + QStringLiteral(" band(s))");
    } else if (rcMode() == QStringLiteral("reverse")) {
        // Written as a negated comparison so that a NaN bound is refused too, since no ordering
        // with NaN is true. The finite checks turn away infinite ends, which could pass the
        // comparison.
        if (!(rcReverseMin() < rcReverseMax()) || !std::isfinite(rcReverseMin()) || !std::isfinite(rcReverseMax())) {
            return refuse(QStringLiteral("Scale maximum must exceed the minimum."));
        }
        recoded = DataTransforms::reverseCode(values, rcReverseMin(), rcReverseMax());
        scaleText = scaleEndText(rcReverseMin()) + u'-' + scaleEndText(rcReverseMax());
        detail = QStringLiteral("reverse code of ") + source + QStringLiteral(" on ") + scaleText;
    } else {
        if (rcValueRules().empty()) return refuse(QStringLiteral("Add at least one value rule."));
        recoded = DataTransforms::recodeValues(values, rcValueRules(), rcCopyUnmatched());
        detail = QStringLiteral("value recode of ") + source + QStringLiteral(" (") +
                 QString::number(rcValueRules().size()) + QStringLiteral(" rule(s))");
    }
    const auto cells = derivedCells(recoded);
    // Values that were there and are not any more (out of range, or unmatched with copying off):
    // said whenever there are any, so answers are never dropped unannounced.
    std::int64_t lost = 0;
    // A cell that was already missing does not count. One whose recoded value is absent or not
    // finite does: 3 recoded to nothing adds one, nothing recoded to nothing adds none.
    for (std::size_t r = 0; r < values.size() && r < recoded.size(); ++r) {
        if (values[r] && !(recoded[r] && std::isfinite(*recoded[r]))) ++lost;
    }
    // Two answers of 9 on a 1 to 5 reverse code give " 2 values outside 1-5 became missing." The
    // leading space lets the text follow a full stop, and with nothing lost it is empty. The scale
    // is named only for reverse coding, where scaleText is filled.
    const QString lostSentence =
        lost == 0 ? QString()
                  : QStringLiteral(" ") + QString::number(lost) +
                        (lost == 1 ? QStringLiteral(" value") : QStringLiteral(" values")) +
                        (scaleText.isEmpty() ? QString() : QStringLiteral(" outside ") + scaleText) +
                        QStringLiteral(" became missing.");

    // replaceColumnValues takes the undo snapshot itself, so none is taken here. The branch that
    // appends a column takes its own.
    if (rcReplace()) {
        replaceColumnValues(source, cells, QStringLiteral("Replaced by ") + detail + u'.');
        logDataChange(QStringLiteral("Recoded ") + source + QStringLiteral(" in place: ") + detail + u'.' + lostSentence);
        refreshAnalysisDefaults();
        return reportDataOp(rcMessage, rcOutcome, DataOpOutcome::applied,
                            source + QStringLiteral(" was replaced in place (") + detail + QStringLiteral(").") +
                                lostSentence);
    }
    QString requested = rcName().trimmed();
    if (requested.isEmpty()) requested = source + QStringLiteral(" Recoded");
    const QString name = uniqueHeaderName(requested);
    takeDataChangeUndo(QStringLiteral("creation of ") + name, false);
    // A range recode produces bands, so its column is added as a grouping variable; value and
    // reverse recodes give an outcome.
    appendDerivedVariable(name, cells, rcMode() == QStringLiteral("range") ? VariableKind::grouping : VariableKind::outcome,
                          QStringLiteral("Created by ") + detail + u'.');
    rcName.set(name);
    logDataChange(QStringLiteral("Recoded ") + source + QStringLiteral(" into ") + name + QStringLiteral(": ") + detail + u'.' +
                  lostSentence);
    refreshAnalysisDefaults();
    return reportDataOp(rcMessage, rcOutcome, DataOpOutcome::applied,
                        name + QStringLiteral(" was added (") + detail + QStringLiteral(").") + lostSentence);
}

// ---- Manage-variable card ----

DataOpResult StudioState::renameVariable(const QString& fromName, const QString& to) {
    // Copies: the card passes dvName and dvNewName themselves, which this operation rewrites.
    const QString from = fromName;
    const AnnouncementBatch batch(*this);
    const auto report = [&](DataOpOutcome kind, const QString& sentence) {
        // Records a rename only when one was applied. A refusal clears the field, so a change from
        // an earlier operation does not stand beside the new message.
        dvChange.set(kind == DataOpOutcome::applied ? std::optional(VariableChange::renamed) : std::nullopt);
        return reportDataOp(dvMessage, dvOutcome, kind, sentence);
    };
    // The checks run on the trimmed name, so typing Age with a trailing space for the variable Age
    // is reported as nothing to do.
    const QString name = QString(to).trimmed();
    const auto column = dataset().columnIndex(from.toStdString());
    if (from.isEmpty() || !column) return report(DataOpOutcome::refused, QStringLiteral("Choose a variable to rename."));
    if (name.isEmpty()) return report(DataOpOutcome::refused, QStringLiteral("Enter the new name first."));
    if (name == from) return report(DataOpOutcome::nothingToDo, from + QStringLiteral(" already has that name."));
    // Columns and choices are found by name, so a second column with this name would make those
    // lookups ambiguous.
    if (dataset().columnIndex(name.toStdString())) {
        return report(DataOpOutcome::refused, QStringLiteral("A variable named ") + name +
                                                  QStringLiteral(" already exists. Choose a different name."));
    }

    // Passing true marks this as a variable change, so the undo record also keeps the
    // reverse-coded and unreliable name sets, which are rewritten further down.
    takeDataChangeUndo(QStringLiteral("rename of ") + from + QStringLiteral(" to ") + name, true);
    const std::string oldText = from.toStdString();
    const std::string newText = name.toStdString();
    dataset.edit([&](ImportedDataset& data) {
        // The header, variable record and column summaries each hold the name and change in one
        // edit. Lookups such as the one in replaceColumnValues need header and record to agree.
        data.headers[static_cast<std::size_t>(*column)] = newText;
        for (auto& variable : data.variables) {
            if (variable.name == oldText) {
                variable.name = newText;
                break;
            }
        }
        // Only the header text of the summary changes. The cells are the same, so no count has to
        // be worked out again.
        for (auto& summary : data.importMetadata.columnSummaries) {
            if (summary.header == oldText) summary.header = newText;
        }
    });
    scaleClassifications.edit([&](std::vector<ScaleItemClassification>& items) {
        for (auto& item : items) {
            if (item.columnName == oldText) {
                item.columnName = newText;
                break;
            }
        }
    });

    reverseCodedItemNames.edit([&](QSet<QString>& names) { carryName(names, from, name); });
    unreliableItemNames.edit([&](QSet<QString>& names) { carryName(names, from, name); });
    // Variables that were chosen stay chosen under the new name. This pass can rewrite the fields
    // the arguments came from, so it must use the local copies.
    forEachChoiceRecord([&](auto& record) { carryChoices(record, from, name); });
    dvName.set(name);
    dvNewName.set({});

    logDataChange(QStringLiteral("Renamed ") + from + QStringLiteral(" to ") + name + u'.');
    refreshAnalysisDefaults();
    return report(DataOpOutcome::applied,
                  from + QStringLiteral(" is now ") + name + QStringLiteral(". Every list and analysis uses the new name."));
}

// Removes the column, its variable record, its report summary and its scale classification, then
// takes the name or id out of the choices. It follows the same order as renameVariable, but
// carryChoices gets no new name: a single choice falls empty and a set loses the entry.
DataOpResult StudioState::deleteVariable(const QString& variableName) {
    const QString name = variableName;  // a copy: the card passes dvName, which is cleared below
    const AnnouncementBatch batch(*this);
    const auto report = [&](DataOpOutcome kind, const QString& sentence) {
        dvChange.set(kind == DataOpOutcome::applied ? std::optional(VariableChange::deleted) : std::nullopt);
        return reportDataOp(dvMessage, dvOutcome, kind, sentence);
    };
    if (dataset().columnCount() < 2) {
        return report(DataOpOutcome::refused,
                      QStringLiteral("The dataset needs at least one variable, so the last one cannot be deleted."));
    }
    const std::string wanted = name.toStdString();
    const auto column = dataset().columnIndex(wanted);
    if (name.isEmpty() || !column) return report(DataOpOutcome::refused, QStringLiteral("Choose a variable to delete."));

    takeDataChangeUndo(QStringLiteral("deletion of ") + name, true);
    std::optional<Uuid> removedId;
    dataset.edit([&](ImportedDataset& data) {
        // Taken before the column goes, because the report needs the old cell of each row to know
        // whether its missing count drops by one.
        const ImportedDataset before = data;
        data.removeColumn(*column);
        // The record of that column: the one in its place when it carries the name, else the first
        // of that name.
        auto& variables = data.variables;
        auto record = variables.end();
        const auto at = static_cast<std::size_t>(*column);
        if (at < variables.size() && variables[at].name == wanted) {
            record = variables.begin() + static_cast<std::ptrdiff_t>(at);
        } else {
            record = std::find_if(variables.begin(), variables.end(),
                                  [&](const DataVariable& variable) { return variable.name == wanted; });
        }
        if (record != variables.end()) {
            // Saved before the erase, after which the record can no longer be read.
            removedId = record->id;
            variables.erase(record);
        }
        refreshReportAfterColumnChange(data, before, *column, ColumnChange::removed);
    });
    scaleClassifications.edit([&](std::vector<ScaleItemClassification>& items) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const ScaleItemClassification& item) { return item.columnName == wanted; });
        if (found != items.end()) items.erase(found);
    });

    // Computed-score sources are held by id rather than by name, so they are cleared apart from
    // the name-based choices below. Without a record there is no id to remove.
    if (removedId) selectedComputedVariableIDs.edit([&](std::set<Uuid>& ids) { ids.erase(*removedId); });
    reverseCodedItemNames.edit([&](QSet<QString>& names) { names.remove(name); });
    unreliableItemNames.edit([&](QSet<QString>& names) { names.remove(name); });
    forEachChoiceRecord([&](auto& record) { carryChoices(record, name, std::nullopt); });
    dvName.set({});

    logDataChange(QStringLiteral("Deleted variable ") + name + u'.');
    refreshAnalysisDefaults();
    return report(DataOpOutcome::applied,
                  name + QStringLiteral(" was removed from the working dataset. The imported file is unchanged."));
}

// ---- Computed-score card ----

void StudioState::setComputedSourceIncluded(bool included, const Uuid& variableId) {
    selectedComputedVariableIDs.edit([&](std::set<Uuid>& ids) {
        if (included) {
            ids.insert(variableId);
        } else {
            ids.erase(variableId);
        }
    });
}

// For a construct named Anxiety this gives "Anxiety Total Score" when summing and "Anxiety Mean
// Score" otherwise. A blank construct counts as "Total Test".
QString StudioState::defaultScaleScoreVariableName() const {
    QString construct = constructName().trimmed();
    if (construct.isEmpty()) construct = QStringLiteral("Total Test");
    return construct + (scaleScoreMethod() == ScaleScoreMethod::sum ? QStringLiteral(" Total Score")
                                                                    : QStringLiteral(" Mean Score"));
}

// Replaces the ticked sources with the current reliability items rather than adding to them. With
// no items the selection becomes empty and the message says where to choose some.
void StudioState::useReliabilityItemsForComputedVariable() {
    const AnnouncementBatch batch(*this);
    const auto items = reliabilityVariables();
    std::set<Uuid> ids;
    for (const auto& item : items) ids.insert(item.id);
    selectedComputedVariableIDs.set(std::move(ids));
    const QString typed = computedVariableName().trimmed();
    // A name is proposed only over a blank field or the text "Total Test Score"; another name
    // typed by the user is kept.
    if (typed.isEmpty() || computedVariableName() == QStringLiteral("Total Test Score")) {
        computedVariableName.set(defaultScaleScoreVariableName());
    }
    if (items.empty()) {
        computedVariableMessage.set(
            QStringLiteral("No reliability items are selected yet. Use Instrument Map or Scales & Reliability first."));
        computedVariableOutcome.set(DataOpOutcome::nothingToDo);
    } else {
        computedVariableMessage.set(QStringLiteral("Selected ") + QString::number(items.size()) +
                                    QStringLiteral(" reliability item(s) for a computed score."));
        // Ticking items changes no data: the card shows a note, not a created variable.
        computedVariableOutcome.set(DataOpOutcome::nothingToDo);
    }
}

// Replaces the selection with variables that look like rating items. A variable qualifies by an
// item kind, inferred or assigned, or by having both scale ends and at most 12 different values. A
// 1 to 5 rating with 5 values is ticked; a 0 to 100 score with 60 values is ticked only if its
// kind says item.
void StudioState::selectLikertCandidatesForComputedVariable() {
    const AnnouncementBatch batch(*this);
    std::set<Uuid> ids;
    for (const auto& variable : computedSourceVariables()) {
        const bool itemKind = isReliabilityItemKind(variable.inferredType) || isReliabilityItemKind(variable.assignedType);
        const bool likert = variable.scaleRange && variable.scaleRange->minimum && variable.scaleRange->maximum &&
                            variable.uniqueCount <= 12;
        if (itemKind || likert) ids.insert(variable.id);
    }
    // Counted before the set is moved into the selection, since a moved-from set no longer tells
    // its size.
    const auto count = ids.size();
    selectedComputedVariableIDs.set(std::move(ids));
    if (count == 0) {
        computedVariableMessage.set(QStringLiteral("No Likert-like numeric variables were found."));
        computedVariableOutcome.set(DataOpOutcome::nothingToDo);
    } else {
        computedVariableMessage.set(QStringLiteral("Selected ") + QString::number(count) +
                                    QStringLiteral(" likely item variable(s). Review the list before creating a score."));
        computedVariableOutcome.set(DataOpOutcome::nothingToDo);
    }
}

DataOpResult StudioState::createComputedVariable() {
    const AnnouncementBatch batch(*this);
    const auto sources = selectedComputedVariables();
    const ComputedVariableMethod method = computedVariableMethod();
    const bool count = method == ComputedVariableMethod::validCount;
    // One column is enough to count valid answers, while the other methods combine answers and so
    // ask for two. The check counts what selectedComputedVariables returns.
    if (sources.size() < (count ? 1u : 2u)) {
        return reportDataOp(computedVariableMessage, computedVariableOutcome, DataOpOutcome::refused,
                            count ? QStringLiteral("Select at least one numeric variable before creating a count variable.")
                                  : QStringLiteral("Select at least two numeric variables before creating a score variable."));
    }
    std::vector<std::vector<std::optional<double>>> items;
    for (const auto& source : sources) items.push_back(dataset().numericValues(source.name));
    // The builder returns finished cell texts, so unlike the Compute card nothing passes through
    // derivedCells here.
    const auto cells = ComputedVariableBuilder::textValues(items, method, computedVariableMinimumCompletion());

    QString requested = computedVariableName().trimmed();
    if (requested.isEmpty()) requested = QStringLiteral("Computed Variable");
    const QString name = uniqueHeaderName(requested);
    const QString label = dataOpText(displayName(method)).toLower();
    takeDataChangeUndo(QStringLiteral("creation of ") + name, false);
    appendDerivedVariable(name, cells, resultRole(method),
                          QStringLiteral("Computed ") + label + QStringLiteral(" from ") + QString::number(sources.size()) +
                              QStringLiteral(" variable(s): ") + joinedNames(sources) + u'.');
    computedVariableName.set(name);
    // A valid count says how complete the answers are, so it does not displace the current
    // Descriptives and ANOVA outcome choices. The closing message leaves out ANOVA for the same
    // case.
    if (!count) {
        selectedDescriptiveVariableName.set(name);
        selectedANOVAOutcomeName.set(name);
    }
    // The tiny addition keeps truncation from losing a percent: 0.29 times 100 is
    // 28.999999999999996 in floating point and would otherwise read as 28.
    const QString completion =
        count ? QStringLiteral("valid-response count")
              : QString::number(static_cast<long long>(std::trunc(computedVariableMinimumCompletion() * 100 + 1e-9))) +
                    QStringLiteral("% minimum completion");
    logDataChange(QStringLiteral("Created ") + name + QStringLiteral(" as ") + label + QStringLiteral(" from ") +
                  joinedNames(sources) + QStringLiteral(" using ") + completion + u'.');
    refreshAnalysisDefaults();
    return reportDataOp(computedVariableMessage, computedVariableOutcome, DataOpOutcome::applied,
                        name + QStringLiteral(" was added and is available for Descriptives") +
                            (count ? QString() : QStringLiteral(" and ANOVA outcomes")) + u'.');
}

// ---- Grouped-bands card ----

DataOpResult StudioState::createBinnedVariable() {
    const AnnouncementBatch batch(*this);
    const auto refuse = [&](const QString& sentence) {
        return reportDataOp(binningMessage, binningOutcome, DataOpOutcome::refused, sentence);
    };
    const auto numeric = numericVariables();
    const QString chosen = selectedBinningVariableName();
    // An empty choice takes the first numeric variable; a name that is no numeric variable now is
    // refused rather than quietly banding another one.
    const DataVariable* source = chosen.isEmpty() ? (numeric.empty() ? nullptr : &numeric.front())
                                                  : variableNamedIn(numeric, chosen);
    if (!source) return refuse(QStringLiteral("Choose a numeric source variable before creating grouped bands."));
    const QString sourceName = QString::fromStdString(source->name);
    const auto values = dataset().numericValues(source->name);
    // Looks for two different finite values and stops at the first difference. With 3, missing, 3,
    // 4 it stops at 4; a column of only 3s is refused, as there is nothing to divide into bands.
    std::optional<double> first;
    bool twoDistinct = false;
    for (const auto& value : values) {
        if (!value || !std::isfinite(*value)) continue;
        if (!first) {
            first = value;
        } else if (*value != *first) {
            twoDistinct = true;
            break;
        }
    }
    if (!twoDistinct) {
        return refuse(sourceName + QStringLiteral(" needs at least two different numeric values before it can be grouped."));
    }
    // Held between 2 and 10, so 1 becomes 2 and 25 becomes 10. The texts below quote this number,
    // not the one asked for.
    const std::int64_t bands = std::clamp<std::int64_t>(binningBinCount(), 2, 10);
    const auto labels = BinnedVariableBuilder::textValues(values, binningMethod(), bands);
    QString requested = binnedVariableName().trimmed();
    if (requested.isEmpty()) requested = sourceName + QStringLiteral(" Group");
    const QString name = uniqueHeaderName(requested);
    const QString method = dataOpText(displayName(binningMethod())).toLower();

    takeDataChangeUndo(QStringLiteral("creation of ") + name, false);
    appendDerivedVariable(name, labels, VariableKind::grouping,
                          QStringLiteral("Grouped from ") + sourceName + QStringLiteral(" using ") + method +
                              QStringLiteral(" with ") + QString::number(bands) + QStringLiteral(" band(s)."));
    // The new bands become the ANOVA and Descriptives grouping at once, before
    // refreshAnalysisDefaults runs. The name field takes the final name, which may carry a number.
    binnedVariableName.set(name);
    selectedANOVAGroupName.set(name);
    selectedDescriptiveGroupName.set(name);
    logDataChange(QStringLiteral("Created ") + name + QStringLiteral(" by grouping ") + sourceName + QStringLiteral(" into ") +
                  QString::number(bands) + u' ' + method + u'.');
    refreshAnalysisDefaults();
    return reportDataOp(binningMessage, binningOutcome, DataOpOutcome::applied,
                        name + QStringLiteral(" was added as an independent/grouping variable for Descriptives and ANOVA."));
}

// ---- Scale scores and item flags ----

void StudioState::setReverseCoded(bool on, const QString& name) {
    reverseCodedItemNames.edit([&](QSet<QString>& names) {
        if (on) {
            names.insert(name);
        } else {
            names.remove(name);
        }
    });
}

// Goes by the assigned type, so an item the user has given another role is not listed even if its
// inferred type still says item.
QStringList StudioState::removedScaleItemNames() const {
    QStringList names;
    for (const auto& variable : dataset().variables) {
        if (isReliabilityItemKind(variable.assignedType) && !variable.includeInReliability)
            names.append(QString::fromStdString(variable.name));
    }
    return names;
}

// Only adds names: an item flagged earlier stays flagged after it returns to the reliability set.
// The field is written only when the set grew, so a repeated call changes nothing.
void StudioState::flagExcludedItemsAsUnreliable() {
    QSet<QString> flagged = unreliableItemNames();
    for (const QString& name : removedScaleItemNames()) flagged.insert(name);
    if (flagged != unreliableItemNames()) unreliableItemNames.set(std::move(flagged));
}

// Scores the reliability items row by row: rowMatrix reflects the reverse-coded ones, then
// ScaleScoreBuilder applies the missing-data rule, method and minimum completion. Both refusals,
// for too few items and for items that cannot be reflected, come before the undo snapshot, so a
// refused score leaves the earlier undo record in place.
DataOpResult StudioState::createScaleScoreVariable() {
    const AnnouncementBatch batch(*this);
    const auto refuse = [&](const QString& sentence) {
        return reportDataOp(scaleScoreCreationMessage, scaleScoreCreationOutcome, DataOpOutcome::refused, sentence);
    };
    const auto items = reliabilityVariables();
    if (items.size() < 2) return refuse(QStringLiteral("Select at least two item variables before creating a score variable."));
    // A reverse-coded item is reflected within its scale range; without one it cannot be, and
    // scoring it as it stands would pull the score the wrong way.
    QStringList unreflectable;
    for (const auto& item : items) {
        const QString name = QString::fromStdString(item.name);
        const bool hasRange = item.scaleRange && item.scaleRange->minimum && item.scaleRange->maximum;
        // The same range test as in rowMatrix, which would pass such an item through unreflected
        // and without a message. The two conditions have to stay in step.
        if (reverseCodedItemNames().contains(name) && !hasRange) unreflectable.append(name);
    }
    if (!unreflectable.isEmpty()) {
        const bool one = unreflectable.size() == 1;
        return refuse(QStringLiteral("Reverse-coded ") + (one ? QStringLiteral("item ") : QStringLiteral("items ")) +
                      unreflectable.join(QStringLiteral(", ")) +
                      (one ? QStringLiteral(" has no scale range, so it cannot be reflected. Give it a scale range or "
                                            "clear its reverse coding, then create the score again.")
                           : QStringLiteral(" have no scale range, so they cannot be reflected. Give them a scale range "
                                            "or clear their reverse coding, then create the score again.")));
    }

    // With two items on 1 to 5 and the second reverse-coded, answers of 4 and 2 enter as 4 and 4,
    // so a complete row sums to 8.
    const auto scores = ScaleScoreBuilder::scores(rowMatrix(items, true), reliabilityMissingDataRule(),
                                                  scaleScoreMethod(), minimumItemCompletion());
    QString requested = scaleScoreVariableName().trimmed();
    if (requested.isEmpty()) requested = defaultScaleScoreVariableName();
    const QString name = uniqueHeaderName(requested);
    const QString method = dataOpText(displayName(scaleScoreMethod())).toLower();
    const QString itemNames = joinedNames(items);

    takeDataChangeUndo(QStringLiteral("creation of ") + name, false);
    appendDerivedVariable(name, derivedCells(scores), VariableKind::outcome,
                          QStringLiteral("Computed ") + method + QStringLiteral(" from ") + QString::number(items.size()) +
                              QStringLiteral(" item variables: ") + itemNames + u'.');
    // The field takes the name actually used, and the score becomes the Descriptives variable and
    // ANOVA outcome. Creating it again from the unchanged form adds a second column with a number
    // after the name, because the first one is now taken.
    scaleScoreVariableName.set(name);
    selectedDescriptiveVariableName.set(name);
    selectedANOVAOutcomeName.set(name);
    logDataChange(QStringLiteral("Created ") + name + QStringLiteral(" as ") + method +
                  QStringLiteral(" from reliability items ") + itemNames + u'.');
    refreshAnalysisDefaults();
    return reportDataOp(scaleScoreCreationMessage, scaleScoreCreationOutcome, DataOpOutcome::applied,
                        name + QStringLiteral(" was added as a new dependent-variable score and is now available in "
                                              "Descriptives and ANOVA."));
}

}  // namespace zentra
