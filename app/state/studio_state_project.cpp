// Projects, imports, report drafts and the autosave file of a window.

#include "app/state/studio_state.h"

#include "app/state/app_info.h"
#include "app/state/app_resources.h"
#include "app/state/atomic_file.h"
#include "app/state/dataset_csv.h"
#include "app/state/recent_projects.h"
#include "app/state/suggested_file_name.h"
#include "core/import/csv_importer.h"
#include "core/import/import_file.h"
#include "core/import/spreadsheet_importer.h"
#include "core/numbers_script/numbers_script_converter.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/project_archive.h"
#include "core/model/variable_classifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace zentra {

namespace {

const QString kProjectFilter = QStringLiteral("Zentra project (*.vtq *.veritrace)");
const QString kSaveProjectFilter = QStringLiteral("Zentra project (*.vtq)");
const QString kReportFilter = QStringLiteral("Zentra report draft (*.zentrareport)");
const QString kCsvFilter = QStringLiteral("Comma-separated values (*.csv)");

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// A cancellable run that brings in new data (an import or a project open); a cancel says on the
// status line that nothing changed.
BackgroundRun loadDataRun(StudioState& state, QString label, QString cancelledMessage) {
    BackgroundRun run;
    run.kind = RunKind::loadData;
    run.label = std::move(label);
    run.cancellable = true;
    run.cancelled = [&state, message = std::move(cancelledMessage)] {
        state.projectMessage.set(message);
        state.saveStatusMessage.set(message);
    };
    return run;
}

// A project's rows may be narrower than its headers (a ragged import keeps its short rows), but a
// saved data set always holds at least a few bytes per cell it keeps: far more padded cells than
// that is no project this program wrote.
constexpr double kPaddedCellsPerFileByte = 16;
constexpr double kPaddedCellsAlwaysAllowed = 1 << 20;

QString damagedProjectMessage(const QString& fileName) {
    return QStringLiteral("Could not open ") + fileName +
           QStringLiteral(": the project file is damaged or incomplete. Your current data was kept.");
}

// Reads a whole file the user chose; nothing when it cannot be read (or is absurdly large).
std::optional<QByteArray> readWholeFile(const QString& path, QString* reason = nullptr) {
    try {
        const std::string bytes = readImportFile(std::filesystem::path(path.toStdString()));
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } catch (const std::exception& error) {
        if (reason) *reason = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

// The data set's name as the start of a file name offered in a save panel: an imported data set
// is named after its file ("bfi.csv"), whose extension would otherwise end up inside the new
// name ("bfi.csv.vtq").
QString suggestedBaseName(const std::string& datasetName) {
    QString name = safeSuggestedFileName(QString::fromStdString(datasetName));
    static const QStringList dataExtensions{QStringLiteral("csv"), QStringLiteral("tsv"),  QStringLiteral("txt"),
                                            QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("sav"),
                                            QStringLiteral("zsav"), QStringLiteral("dta"), QStringLiteral("numbers"),
                                            QStringLiteral("vtq")};
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dataExtensions.contains(name.mid(dot + 1), Qt::CaseInsensitive)) name.truncate(dot);
    return name;
}

// A data set without a name still offers a file name that is not hidden (".vtq").
QString untitledIfEmpty(const QString& name) { return name.isEmpty() ? QStringLiteral("Untitled") : name; }

// A name typed into the save panel without the extension gets it.
QString withExtension(const QString& path, const QString& extension) {
    if (QFileInfo(path).suffix().isEmpty()) return path + u'.' + extension;
    return path;
}

std::optional<QByteArray> strictBase64(const QString& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const auto& text : list) out.push_back(text.toStdString());
    return out;
}

std::set<std::string> toStd(const QSet<QString>& set) {
    std::set<std::string> out;
    for (const auto& text : set) out.insert(text.toStdString());
    return out;
}

DateTime toDateTime(const QDateTime& time) {
    return DateTime(std::chrono::duration_cast<DateTime::duration>(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

// The records of choices a project keeps declare their fields and keys (forEachSetting).
template <class Record>
concept KeptInProjects = requires(Record& record) {
    Record::forEachSetting(record, [](const char*, auto&) {});
};

QString settingText(const QString& value) { return value; }
QString settingText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

template <class Record>
void writeRecordSettings(const Record& record, QMap<QString, QString>& settings) {
    if constexpr (KeptInProjects<Record>) {
        Record::forEachSetting(record, [&](const char* key, const auto& field) {
            settings.insert(QString::fromLatin1(key), settingText(field));
        });
    }
}

// A key the dictionary lacks reads as the record's initial value; the fields a project does not
// keep stay as they are.
template <class Record>
Record readRecordSettings(const QMap<QString, QString>& settings, Record record) {
    if constexpr (KeptInProjects<Record>) {
        const Record initial;
        auto initialFields = std::vector<std::pair<QString, QString>>{};
        Record::forEachSetting(initial, [&](const char* key, const auto& field) {
            initialFields.emplace_back(QString::fromLatin1(key), settingText(field));
        });
        std::size_t at = 0;
        Record::forEachSetting(record, [&](const char* key, auto& field) {
            const QString text = settings.value(QString::fromLatin1(key), initialFields[at++].second);
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, bool>) field = text == QStringLiteral("1");
            else field = text;
        });
    }
    return record;
}

}  // namespace

// ---- The settings dictionary ----

QMap<QString, QString> StudioState::projectSettings() const {
    QMap<QString, QString> settings;
    forEachChoiceRecord([&](const auto& record) { writeRecordSettings(record(), settings); });
    settings.insert(QStringLiteral("screen"), rawValue(selection()));
    settings.insert(QStringLiteral("dataset_editable"), isDatasetEditable() ? QStringLiteral("1") : QStringLiteral("0"));
    const auto kind = rawValue(dataset().importMetadata.sourceKind);
    settings.insert(QStringLiteral("import_source_kind"),
                    QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())));
    if (reportRTFData() && !reportRTFData()->isEmpty()) {
        settings.insert(QStringLiteral("report_rtfd"), QString::fromLatin1(reportRTFData()->toBase64()));
    }
    if (!reportItems().isEmpty()) {
        settings.insert(QStringLiteral("report_items"),
                        QString::fromLatin1(ReportItemJson::encodeList(reportItems()).toBase64()));
    }
    QJsonObject notes;
    for (auto it = researcherNotes().cbegin(); it != researcherNotes().cend(); ++it) {
        if (!it.value().trimmed().isEmpty()) notes.insert(it.key(), it.value());
    }
    if (!notes.isEmpty()) {
        settings.insert(QStringLiteral("researcher_notes"),
                        QString::fromLatin1(QJsonDocument(notes).toJson(QJsonDocument::Compact).toBase64()));
    }
    // The SEM model text is the user's own writing: kept with the project (not its fit).
    if (!semModel().isEmpty()) settings.insert(QStringLiteral("sem_model"), semModel());
    return settings;
}

void StudioState::restoreProjectSettings(const QMap<QString, QString>& settings) {
    forEachChoiceRecord([&](auto& record) {
        using Record = std::remove_cvref_t<decltype(record())>;
        if constexpr (KeptInProjects<Record>) record.set(readRecordSettings(settings, record()));
    });
    if (settings.contains(QStringLiteral("sem_model"))) setSemModel(settings.value(QStringLiteral("sem_model")));

    QList<ReportItem> items;
    if (settings.contains(QStringLiteral("report_items"))) {
        if (const auto json = strictBase64(settings.value(QStringLiteral("report_items")))) {
            try {
                items = ReportItemJson::decodeList(*json);
            } catch (const std::exception&) {
                items.clear();
            }
        }
    }
    reportItems.set(std::move(items));

    NoteMap notes;
    if (settings.contains(QStringLiteral("researcher_notes"))) {
        if (const auto json = strictBase64(settings.value(QStringLiteral("researcher_notes")))) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(*json, &error);
            bool allText = error.error == QJsonParseError::NoError && document.isObject();
            const QJsonObject object = document.object();
            for (auto it = object.begin(); allText && it != object.end(); ++it) {
                if (!it.value().isString()) allText = false;
                else notes.insert(it.key(), it.value().toString());
            }
            if (!allText) notes.clear();
        }
    }
    researcherNotes.set(std::move(notes));

    std::optional<QByteArray> report;
    if (settings.contains(QStringLiteral("report_rtfd"))) {
        report = strictBase64(settings.value(QStringLiteral("report_rtfd")));
        if (report && report->isEmpty()) report.reset();
    }
    reportRTFData.set(report);
    reportEdited.set(report.has_value());
    if (const auto editor = reportEditor_.lock()) editor->showDocument(report);

    if (settings.contains(QStringLiteral("screen"))) {
        if (const auto screen = fromRawValue<StudioScreen>(settings.value(QStringLiteral("screen")))) {
            selection.set(*screen);
        }
    }
}

// ---- Loading and saving ----

struct StudioState::LoadedProject {
    ProjectArchive archive;
    ImportedDataset dataset;
    std::optional<std::vector<ScaleItemClassification>> classifications;  // worked out with the decoding
};

std::optional<StudioState::LoadedProject> StudioState::decodeProject(const QByteArray& bytes, RunControl* control) {
    LoadedProject project;
    ProjectArchive& archive = project.archive;
    archive = ProjectArchive::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // Every row is stored as wide as the header list: a data set pads each column to its rows, so
    // a row of cells past the headers, or a great many rows far narrower than a great many
    // headers, would make a small file take gigabytes. Such a file is refused before the padding.
    const std::size_t width = archive.headers.size();
    for (const auto& row : archive.rows)
        if (row.size() > width) throw std::invalid_argument("a row is longer than the header list");
    if (static_cast<double>(archive.rows.size()) * static_cast<double>(width) >
        kPaddedCellsPerFileByte * static_cast<double>(bytes.size()) + kPaddedCellsAlwaysAllowed)
        throw std::invalid_argument("the rows are far narrower than the header list");
    ImportedDataset& loaded = project.dataset;
    loaded.name = archive.datasetName;
    loaded.headers = archive.headers;
    loaded.setRows(archive.rows);
    archive.rows.clear();
    archive.rows.shrink_to_fit();
    loaded.importMetadata = ImportReadinessMetadata::empty();
    // The saved states by name (the first of a name counts), so a wide project is not matched
    // header by header against every state.
    std::unordered_map<std::string_view, const ProjectVariableState*> states;
    states.reserve(archive.variableStates.size());
    for (const ProjectVariableState& state : archive.variableStates) states.emplace(state.name, &state);
    for (size_t i = 0; i < archive.headers.size(); ++i) {
        if (control) {
            if (control->isCancelled()) return std::nullopt;
            // Decoding is done; classifying the columns is the rest of the way.
            control->setProgress(0.5 + 0.5 * static_cast<double>(i) / static_cast<double>(archive.headers.size()));
        }
        DataVariable variable = VariableClassifier::classify(
            archive.headers[i], ImportReadinessBuilder::columnProfile(loaded, static_cast<std::int64_t>(i)));
        if (const auto found = states.find(archive.headers[i]); found != states.end()) {
            const ProjectVariableState* state = found->second;
            variable.assignedType = state->assignedType;
            variable.assignedConstruct = state->assignedConstruct;
            variable.scaleRange = state->scaleRange;
            variable.includeInReliability = state->includeInReliability;
            variable.includeInDescriptives = state->includeInDescriptives;
            // The user's label is part of the variable's description; keep it over the classifier's.
            if (state->label) variable.label = state->label;
        }
        loaded.variables.push_back(std::move(variable));
    }
    if (control) project.classifications = scaleClassificationsOf(loaded);
    return project;
}

void StudioState::loadArchive(const QByteArray& bytes, const std::optional<QString>& path) {
    std::optional<LoadedProject> project;
    try {
        project = decodeProject(bytes, nullptr);
    } catch (const std::exception&) {
        // The decoder's own words (a JSON parser's error code and byte offset) mean nothing to a
        // researcher; every way a project fails to decode comes down to a damaged or cut-off file.
        projectError.set(damagedProjectMessage(path ? fileNameOf(*path) : autosaveSlot_.fileName()));
        return;
    }
    if (project) adoptProject(std::move(*project), path);
}

void StudioState::adoptProject(LoadedProject project, const std::optional<QString>& path) {
    const ProjectArchive& archive = project.archive;
    const AnnouncementBatch batch(*this);
    ImportedDataset& loaded = project.dataset;
    replaceWorkingDataset(std::move(loaded), false);
    currentProjectURL.set(path);
    QSet<QString> reverse;
    QSet<QString> unreliable;
    for (const auto& state : archive.variableStates) {
        if (state.isReverseCoded) reverse.insert(QString::fromStdString(state.name));
        if (state.isUnreliableFlagged) unreliable.insert(QString::fromStdString(state.name));
    }
    reverseCodedItemNames.set(std::move(reverse));
    unreliableItemNames.set(std::move(unreliable));
    resetAnalysisState();
    clearReport();
    classifyAndSeedScaleItems(false, std::move(project.classifications));
    QStringList log;
    for (const auto& entry : archive.transformationLog) log.append(QString::fromStdString(entry));
    transformationLog.set(std::move(log));

    QMap<QString, QString> settings;
    for (const auto& [key, value] : archive.settings) {
        settings.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    restoreProjectSettings(settings);
    if (settings.value(QStringLiteral("dataset_editable")) == QStringLiteral("1")) isDatasetEditable.set(true);
    if (settings.value(QStringLiteral("import_source_kind")) == QStringLiteral("blank")) {
        dataset.edit([](ImportedDataset& data) {
            data.importMetadata.sourceKind = ImportSourceKind::blank;
            data.importMetadata.worksheetName = "New dataset";
        });
    }
    if (path) {
        rememberRecentProject(*path);
        const QString message = QStringLiteral("Opened ") + fileNameOf(*path) + u'.';
        projectMessage.set(message);
        saveStatusMessage.set(message);
    }
    refreshAnalysisDefaults();
    // A project file holds this work now; a resumed autosave is the only copy and stays unsaved.
    if (path) {
        markWorkSaved();
        autosave();
    }
}

namespace {

// What a project file keeps, taken from the window as it stands. Taking it costs no cell: the
// data set's copy shares its columns, so a worker can turn it into a file while the user goes on.
struct ProjectSnapshot {
    ImportedDataset dataset;
    std::vector<std::string> transformationLog;
    std::map<std::string, std::string> settings;
    std::set<std::string> reverseCodedNames;
    std::set<std::string> unreliableNames;
    DateTime time;
};

ProjectSnapshot projectSnapshot(const StudioState& state, const QDateTime& now) {
    ProjectSnapshot snapshot{state.dataset().withoutImportReport(),
                             toStd(state.transformationLog()),
                             {},
                             toStd(state.reverseCodedItemNames()),
                             toStd(state.unreliableItemNames()),
                             toDateTime(now)};
    const auto dictionary = state.projectSettings();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        snapshot.settings.emplace(it.key().toStdString(), it.value().toStdString());
    }
    return snapshot;
}

// The archive of a snapshot: every cell as text, so this is the slow part. Touches nothing but
// the snapshot: safe on a worker thread.
std::optional<ProjectArchive> projectArchive(ProjectSnapshot snapshot) {
    try {
        return ProjectArchive::fromDataset(snapshot.dataset, std::move(snapshot.transformationLog),
                                           std::move(snapshot.settings), snapshot.reverseCodedNames,
                                           snapshot.unreliableNames, snapshot.time, snapshot.time);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ProjectArchive> projectArchive(const StudioState& state, const QDateTime& now) {
    return projectArchive(projectSnapshot(state, now));
}

// Touches nothing but the archive: safe on a worker thread.
std::optional<QByteArray> encodeArchive(const std::optional<ProjectArchive>& archive) {
    if (!archive) return std::nullopt;
    try {
        const std::string bytes = ProjectArchive::encode(*archive);
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> encodeProject(const StudioState& state, const QDateTime& now) {
    return encodeArchive(projectArchive(state, now));
}

}  // namespace

void StudioState::saveProject(bool saveAs) {
    flushReportEdits();
    const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
    const auto bytes = encodeProject(*this, now);
    if (!bytes) {
        const QString message = QStringLiteral("Could not encode the project.");
        projectMessage.set(message);
        saveStatusMessage.set(std::nullopt);
        importError.set(message);
        return;
    }

    QString target;
    const bool throughPanel = saveAs || !currentProjectURL();
    if (!throughPanel) {
        target = *currentProjectURL();
    } else {
        if (!services_.fileDialogs) return;
        const auto chosen = services_.fileDialogs->saveFile(
            QStringLiteral("Save Zentra Project"), untitledIfEmpty(suggestedBaseName(dataset().name)) + QStringLiteral(".vtq"),
            {kSaveProjectFilter});
        if (!chosen || chosen->isEmpty()) return;
        target = withExtension(*chosen, QStringLiteral("vtq"));
    }

    if (const auto reason = AtomicFile::write(target, *bytes)) {
        const QString message = QStringLiteral("Save failed: ") + *reason;
        projectMessage.set(message);
        saveStatusMessage.set(std::nullopt);
        importError.set(message);
        return;
    }
    if (throughPanel) currentProjectURL.set(QFileInfo(target).absoluteFilePath());
    rememberRecentProject(target);
    const QString message = QStringLiteral("Saved ") + fileNameOf(target) + u'.';
    projectMessage.set(message);
    saveStatusMessage.set(message);
    markWorkSaved();
    // The project holds all of the work now: no autosave is left to offer on the next start.
    autosave();
}

std::optional<QString> StudioState::exportDatasetCSV() {
    std::optional<QString> chosen;
    if (services_.fileDialogs) {
        chosen = services_.fileDialogs->saveFile(QStringLiteral("Export dataset"),
                                                 untitledIfEmpty(suggestedBaseName(dataset().name)) + QStringLiteral(".csv"),
                                                 {kCsvFilter});
    }
    if (!chosen || chosen->isEmpty()) {
        importError.set(QStringLiteral("Export cancelled."));
        return std::nullopt;
    }
    const QString target = withExtension(*chosen, QStringLiteral("csv"));
    if (const auto reason = AtomicFile::write(target, DatasetCsv::encode(dataset()))) {
        importError.set(*reason);
        return std::nullopt;
    }
    const QString name = fileNameOf(target);
    transformationLog.edit([&](QStringList& log) { log.append(QStringLiteral("Exported dataset to ") + name + u'.'); });
    const QString message = QStringLiteral("Exported CSV to ") + name + u'.';
    projectMessage.set(message);
    saveStatusMessage.set(message);
    return target;
}

void StudioState::openProject() {
    if (!services_.fileDialogs) return;
    const auto chosen = services_.fileDialogs->openFile(QStringLiteral("Open Project"), {kProjectFilter});
    if (!chosen || chosen->isEmpty()) return;
    openProject(*chosen);
}

void StudioState::openProject(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString name = fileNameOf(path);
    BackgroundRun run = loadDataRun(*this, QStringLiteral("Opening ") + name + QStringLiteral("…"),
                                    QStringLiteral("Opening ") + name + QStringLiteral(" was cancelled. Nothing was changed."));
    startBackgroundRun(std::move(run), [this, absolute, name](RunControl& control) -> RunWriteBack {
        // One message for every way of opening a file that cannot be read.
        const auto bytes = readWholeFile(absolute);
        if (!bytes) {
            return [this, name] { projectError.set(QStringLiteral("Could not read ") + name + u'.'); };
        }
        control.setProgress(0.2);
        try {
            auto project = decodeProject(*bytes, &control);
            if (!project) return nullptr;
            auto shared = std::make_shared<LoadedProject>(std::move(*project));
            return [this, shared, absolute] { adoptProject(std::move(*shared), absolute); };
        } catch (const std::exception&) {
            return [this, name] { projectError.set(damagedProjectMessage(name)); };
        }
    });
}

void StudioState::rememberRecentProject(const QString& path) {
    if (services_.settings) RecentProjects::remember(*services_.settings, QFileInfo(path).absoluteFilePath());
}

QStringList StudioState::recentProjects() const {
    if (!services_.settings) return {};
    return RecentProjects::existingPaths(*services_.settings);
}

// ---- Imports, the blank grid and the sample ----

void StudioState::importData(const QString& path) {
    const QString name = fileNameOf(path);
    BackgroundRun run = loadDataRun(*this, QStringLiteral("Importing ") + name + QStringLiteral("…"),
                                    QStringLiteral("Import of ") + name + QStringLiteral(" cancelled. Nothing was changed."));
    const std::string file = path.toStdString();
    startBackgroundRun(std::move(run), [this, file, name](RunControl&) -> RunWriteBack {
        try {
            SpreadsheetImporter importer;
            importer.numbersImporter.converter = NumbersScriptConverter::shared();
            auto imported = std::make_shared<ImportedDataset>(importer.importData(std::filesystem::path(file)));
            // Classified here too: on a million rows that takes seconds the window should not wait.
            auto classified = std::make_shared<std::vector<ScaleItemClassification>>(scaleClassificationsOf(*imported));
            return [this, imported, classified, name] {
                const QString log = QStringLiteral("Imported %1 with %2 row(s) and %3 variable(s).")
                                        .arg(name, QString::number(imported->rowCount()),
                                             QString::number(imported->columnCount()));
                adoptDataset(std::move(*imported), log, StudioScreen::instrumentMap, false, std::move(*classified));
            };
        } catch (const std::exception& error) {
            // Classifying the imported columns can run out of memory too: the importer's sentence.
            const QString reason = QString::fromUtf8(
                dynamic_cast<const std::bad_alloc*>(&error)
                    ? ImportFileError::outOfMemory(name.toStdString(), fileSize(file).value_or(0)).what()
                    : error.what());
            return [this, name, reason] {
                importError.set(QStringLiteral("Could not import ") + name + QStringLiteral(": ") + reason);
            };
        }
    });
}

void StudioState::importPastedData(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        importError.set(QStringLiteral("Paste some tabular data first."));
        return;
    }
    ImportedDataset imported;
    try {
        imported = CSVImporter{}.importCSV("Pasted data", trimmed.toStdString());
    } catch (const std::exception& error) {
        importError.set(QStringLiteral("Could not import pasted data: ") + QString::fromUtf8(error.what()));
        return;
    }
    const QString log = QStringLiteral("Imported pasted data with %1 row(s) and %2 variable(s).")
                            .arg(QString::number(imported.rowCount()), QString::number(imported.columnCount()));
    adoptDataset(std::move(imported), log, StudioScreen::instrumentMap, false);
}

void StudioState::beginBlankDataset() {
    syncDatasetDraftHeaders();
    createBlankDataset(datasetDraftName(), datasetDraftRows(), datasetDraftColumns(), datasetDraftHeaders());
    emit actionRequested(QStringLiteral("showInspector"));
}

ImportedDataset StudioState::loadBundledSample() const {
    std::optional<QString> path = services_.paths
                                      ? services_.paths->resourceFile(QStringLiteral("SampleEIStudy"), QStringLiteral("csv"))
                                      : AppResources::file(QStringLiteral("SampleEIStudy"), QStringLiteral("csv"));
    return AppResources::loadSample(path);
}

void StudioState::resetToSample() {
    const AnnouncementBatch batch(*this);
    replaceWorkingDataset(loadBundledSample(), false);
    resetAnalysisState();
    clearReport();
    reverseCodedItemNames.set({});
    unreliableItemNames.set({});
    // The sample starts the scale, computed-score and grouped-band cards over.
    scales.set(ScalesChoices{});
    computedVariableMessage.set(std::nullopt);
    computedVariableOutcome.set(std::nullopt);
    binningMessage.set(std::nullopt);
    binningOutcome.set(std::nullopt);
    scaleScoreCreationMessage.set(std::nullopt);
    scaleScoreCreationOutcome.set(std::nullopt);
    transformationLog.set({QStringLiteral("Loaded bundled sample dataset: ") + QString::fromStdString(dataset().name) +
                           u'.'});
    refreshAnalysisDefaults();
    importError.set(std::nullopt);
    selection.set(StudioScreen::scalesReliability);
    // The sample can always be loaded again: nothing of it is the user's yet.
    markWorkSaved();
}

// ---- Report drafts ----

void StudioState::openReport() {
    flushReportEdits();
    if (!services_.fileDialogs) return;
    const auto chosen = services_.fileDialogs->openFile(QStringLiteral("Open Report Draft"), {kReportFilter});
    if (!chosen || chosen->isEmpty()) return;
    QString reason;
    const auto bytes = readWholeFile(*chosen, &reason);
    if (!bytes) {
        projectError.set(QStringLiteral("Could not open the report: ") + reason);
        return;
    }
    if (!services_.reportDocuments || !services_.reportDocuments->isReadable(*bytes)) {
        projectError.set(QStringLiteral("That file is not a readable Veritrace Zentra report."));
        return;
    }
    reportRTFData.set(*bytes);
    reportEdited.set(true);
    if (const auto editor = reportEditor_.lock()) editor->showDocument(*bytes);
    selection.set(StudioScreen::findings);
    projectMessage.set(QStringLiteral("Opened ") + fileNameOf(*chosen) + u'.');
}

void StudioState::saveReport() {
    flushReportEdits();
    if (!reportRTFData() || reportRTFData()->isEmpty()) {
        projectError.set(QStringLiteral("Assemble a report first (Findings > Assemble), then save it."));
        return;
    }
    const QString name = suggestedBaseName(dataset().name);
    const QString base = name.isEmpty() ? QStringLiteral("Veritrace Zentra Report") : name + QStringLiteral(" Report");
    if (!services_.fileDialogs) return;
    const auto chosen = services_.fileDialogs->saveFile(QStringLiteral("Save Report Draft"),
                                                        base + QStringLiteral(".zentrareport"), {kReportFilter});
    if (!chosen || chosen->isEmpty()) return;
    const QString target = withExtension(*chosen, QStringLiteral("zentrareport"));
    if (const auto reason = AtomicFile::write(target, *reportRTFData())) {
        projectError.set(QStringLiteral("Save failed: ") + *reason);
        return;
    }
    projectMessage.set(QStringLiteral("Saved ") + fileNameOf(target) + u'.');
}

// ---- Autosave ----

std::optional<QString> StudioState::autosaveURL() {
    if (!services_.paths) return std::nullopt;
    const auto base = services_.paths->appDataFolder();
    if (!base || base->isEmpty()) return std::nullopt;
    const QString folder = QDir(*base).filePath(AppInfo::supportFolderName());
    // The autosave holds the user's data: its folder is readable by the user alone.
    AtomicFile::makePrivateFolder(folder);
    return QDir(folder).filePath(autosaveSlot_.fileName());
}

bool StudioState::hasAutosave() {
    const auto path = autosaveURL();
    return path && QFileInfo(*path).isFile();
}

StudioState::AutosaveStep StudioState::nextAutosaveStep() const {
    // Before anything is loaded (a new window, or one waiting for the resume question) an
    // autosave from an earlier session may still be wanted: it is left alone.
    if (dataset().headers.empty()) return AutosaveStep::none;
    const bool current = autosavedRevision_ == autosaveRevision_;
    if (currentProjectURL() && projectRevision_ == autosaveRevision_) {
        return current && autosaveDiscarded_ ? AutosaveStep::none : AutosaveStep::discard;
    }
    return current && !autosaveDiscarded_ ? AutosaveStep::none : AutosaveStep::write;
}

void StudioState::autosave() {
    flushReportEdits();
    const AutosaveStep step = nextAutosaveStep();
    if (step == AutosaveStep::none) return;
    const auto path = autosaveURL();
    if (!path) return;
    const std::uint64_t revision = autosaveRevision_;
    autosavedRevision_ = revision;
    autosaveDiscarded_ = step == AutosaveStep::discard;
    if (step == AutosaveStep::discard) {
        autosaveWriter_->discard(*path, revision);
        return;
    }
    const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
    autosaveWriter_->write(*path, revision, [&] { return encodeProject(*this, now); });
}

void StudioState::autosaveAfterChanges(std::chrono::milliseconds idle) {
    if (!autosaveTimer_) {
        autosaveTimer_ = new QTimer(this);
        autosaveTimer_->setSingleShot(true);
        connect(autosaveTimer_, &QTimer::timeout, this, &StudioState::autosaveInBackground);
    }
    autosaveTimer_->setInterval(idle);
}

void StudioState::autosaveInBackground() {
    flushReportEdits();
    // One write at a time; a change made meanwhile is written when the running one is done.
    if (autosaveRunning_) {
        autosaveAgain_ = true;
        return;
    }
    const AutosaveStep step = nextAutosaveStep();
    if (step != AutosaveStep::write || !services_.tasks) {
        autosave();
        return;
    }
    const auto path = autosaveURL();
    if (!path) return;
    const std::uint64_t revision = autosaveRevision_;
    autosavedRevision_ = revision;
    autosaveDiscarded_ = false;
    // The snapshot is taken here, so later edits cannot reach the worker; it shares the data
    // set's columns, so taking it costs no cell. Turning the cells into the archive's rows,
    // encoding the JSON and writing the file are the slow part and run off this thread. The
    // writer lets one write at a time reach the file, and each goes through a temporary file.
    const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
    auto snapshot = std::make_shared<ProjectSnapshot>(projectSnapshot(*this, now));
    autosaveRunning_ = true;
    services_.tasks->run(
        [writer = autosaveWriter_, path = *path, revision, snapshot] {
            writer->write(path, revision, [&] { return encodeArchive(projectArchive(std::move(*snapshot))); });
        },
        [self = QPointer<StudioState>(this)] {
            if (!self) return;
            self->autosaveRunning_ = false;
            if (std::exchange(self->autosaveAgain_, false)) self->autosaveInBackground();
        });
}

void StudioState::discardAutosave() {
    if (const auto path = autosaveURL()) {
        autosaveWriter_->discard(*path, autosaveRevision_);
        autosavedRevision_ = autosaveRevision_;
        autosaveDiscarded_ = true;
    }
}

bool StudioState::resumeAutosave() {
    const auto path = autosaveURL();
    const auto bytes = path ? readWholeFile(*path) : std::nullopt;
    if (!bytes) {
        projectError.set(QStringLiteral("Could not read ") +
                         (path ? fileNameOf(*path) : autosaveSlot_.fileName()) + u'.');
        return false;
    }
    projectError.set(std::nullopt);
    loadArchive(*bytes, std::nullopt);
    if (projectError()) return false;
    // The file holds exactly what was loaded: nothing to write until the next change.
    autosavedRevision_ = autosaveRevision_;
    autosaveDiscarded_ = false;
    projectMessage.set(QStringLiteral("Restored your last session."));
    return true;
}

}  // namespace zentra
