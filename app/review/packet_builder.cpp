#include "app/review/packet_builder.h"

#include "app/report/sem_diagram_backfill.h"
#include "app/review/review_inference.h"
#include "app/state/studio_state.h"
#include "core/describe/reliability_analyzer.h"
#include "core/model/missing_value.h"
#include "core/model/variable_classifier.h"
#include "core/model/variable_kind.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace zentra::ReviewPacketBuilder {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QStringList qList(const std::vector<std::string>& list) {
    QStringList out;
    for (const auto& s : list) out << QString::fromStdString(s);
    return out;
}

// Trimmed of blanks and line breaks at both ends, as scale names are.
QString trimmedName(const QString& text) { return text.trimmed(); }

// The preview's rows travel to whoever pairs with the live link: columns that identify a
// respondent stay on this computer. Those are the ones set to Ignore, the administrative ones
// (identifiers, e-mail addresses, names, network addresses, dates of birth) except plain dates and
// times, which say when a response came in, and any whose name speaks of a phone or an address.
bool keptOutOfPreview(const std::string& header, const DataVariable* variable) {
    const QString lower = QString::fromStdString(header).toLower();
    if (lower.contains(QStringLiteral("phone")) || lower.contains(QStringLiteral("address"))) return true;
    if (!variable) return false;
    if (variable->assignedType == VariableKind::exclude) return true;
    if (variable->assignedType != VariableKind::administrative) return false;
    static const std::set<std::string> when{"date", "time", "timestamp", "datetime", "day", "month", "year"};
    static const std::set<std::string> who{"id", "identifier", "uuid", "email", "mail", "name", "ip", "birth", "dob"};
    bool isWhen = false;
    for (const std::string& token : VariableClassifier::tokenize(header)) {
        if (who.contains(token)) return true;
        if (when.contains(token)) isWhen = true;
    }
    return !isWhen;
}

// The name in lower case without accents ("Prénom" as "prenom", "Teléfono" as "telefono"),
// camel-case humps kept for the word split ("PrénomNom" as "prenomNom").
std::string withoutAccents(const std::string& header) {
    QString plain;
    for (const QChar ch : QString::fromStdString(header).normalized(QString::NormalizationForm_D))
        if (!ch.isMark()) plain += ch;
    return plain.toStdString();
}

// A name that says the column holds contact details or who someone is, whatever role the column
// was given: one of its words, or the whole name run together ("E-Mail", "LastName", "zip_code"),
// in English, German, French or Spanish, case and accents aside. Words of several ("date de
// naissance") count where they stand in a row. Short words that are parts of ordinary words in
// another language ("nom" of "nominal", "nombre" as "number") count only as the whole name.
bool namesSomeoneOrTheirContact(const std::string& header) {
    static const std::set<std::string> words{
        // English
        "email", "mail", "phone", "mobile", "tel", "fax", "address", "street", "zip", "postcode", "postal", "surname",
        "lastname", "firstname", "dob", "birth", "birthday", "ssn", "passport",
        // German
        "nachname", "vorname", "geburtsdatum", "straße", "strasse", "adresse", "plz", "telefon",
        // French
        "prenom", "rue", "telephone", "courriel",
        // Spanish
        "apellido", "calle", "direccion", "telefono", "correo"};
    static const std::vector<std::vector<std::string>> phrases{
        {"date", "de", "naissance"}, {"nom", "de", "famille"}, {"code", "postal"}, {"fecha", "de", "nacimiento"},
        {"codigo", "postal"}};
    static const std::set<std::string> wholeNames{"name", "ip", "nom", "nombre"};
    const std::string plain = withoutAccents(header);
    const std::vector<std::string> tokens = VariableClassifier::tokenize(plain);
    for (const std::string& token : tokens)
        if (words.contains(token)) return true;
    for (const auto& phrase : phrases)
        if (std::search(tokens.begin(), tokens.end(), phrase.begin(), phrase.end()) != tokens.end()) return true;
    QString joined;
    for (const QChar ch : QString::fromStdString(plain).toLower())
        if (ch.isLetterOrNumber()) joined += ch;
    const std::string whole = joined.toStdString();
    if (words.contains(whole) || wholeNames.contains(whole)) return true;
    return std::any_of(phrases.begin(), phrases.end(), [&](const std::vector<std::string>& phrase) {
        std::string run;
        for (const std::string& word : phrase) run += word;
        return run == whole;
    });
}

// One '@' with text before it and a dot somewhere after it, in any word of the cell: "Ann
// <ann@example.org>" and "ann@example.org, ben@example.net" are addresses as well.
bool looksLikeEmail(QStringView cell) {
    static const QRegularExpression between(QStringLiteral("[\\s,;<>()\"']+"));
    for (const QString& word : cell.toString().split(between, Qt::SkipEmptyParts)) {
        const qsizetype at = word.indexOf(u'@');
        if (at > 0 && word.count(u'@') == 1 && word.sliced(at + 1).contains(u'.')) return true;
    }
    return false;
}

// A number as tables write it rather than a phone number: digits with one decimal mark
// ("0.1234567"), a leading minus ("-1234567"), or thousands in groups of three after a first
// group of one to three digits that does not begin with 0 ("1.234.567", "1,234,567.5").
bool looksLikeOrdinaryNumber(QStringView cell) {
    static const QRegularExpression number(QStringLiteral(
        R"(^(?:\d+[.,]\d+|-\d+(?:[.,]\d+)?|[1-9]\d{0,2}(?:(?:,\d{3})+(?:\.\d+)?|(?:\.\d{3})+(?:,\d+)?))$)"));
    return number.match(cell.toString()).hasMatch();
}

// 7 to 15 digits after an optional '+', once blanks, '-', '/', '.' and brackets are taken out;
// the cell must have held one of those or begin with '+' or '0', so a plain count is no number,
// nor is a number as tables write it.
bool looksLikePhoneNumber(QStringView cell) {
    if (looksLikeOrdinaryNumber(cell)) return false;
    static const QString separators = QStringLiteral(" \t-/.()");
    bool separated = false;
    QString digits;
    for (const QChar ch : cell) {
        if (separators.contains(ch)) separated = true;
        else digits += ch;
    }
    if (!separated && !cell.startsWith(u'+') && !cell.startsWith(u'0')) return false;
    const QStringView number = digits.startsWith(u'+') ? QStringView(digits).sliced(1) : QStringView(digits);
    return number.size() >= 7 && number.size() <= 15 &&
           std::all_of(number.begin(), number.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
}

// Four numbers from 0 to 255 joined by dots, and nothing else.
bool looksLikeIPv4(QStringView cell) {
    const QList<QStringView> parts = cell.split(u'.');
    if (parts.size() != 4) return false;
    return std::all_of(parts.begin(), parts.end(), [](QStringView part) {
        if (part.isEmpty() || part.size() > 3) return false;
        if (!std::all_of(part.begin(), part.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; })) return false;
        return part.toInt() <= 255;
    });
}

// Eight groups of one to four hexadecimal digits joined by colons, or fewer around one "::"
// ("fe80::1", "::1"); the last two groups may be written as an IPv4 address ("::ffff:10.0.0.1"),
// a zone ("%eth0") may follow. A time ("10:30:00") has neither eight groups nor a "::".
bool looksLikeIPv6(QStringView cell) {
    if (const qsizetype zone = cell.indexOf(u'%'); zone > 0) cell = cell.first(zone);
    const qsizetype gap = cell.indexOf(QStringLiteral("::"));
    if (gap >= 0 && cell.indexOf(QStringLiteral("::"), gap + 1) >= 0) return false;
    const auto groupsIn = [](QStringView side) -> int {
        if (side.isEmpty()) return 0;
        int count = 0;
        const QList<QStringView> groups = side.split(u':');
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const QStringView group = groups[i];
            if (i == groups.size() - 1 && group.contains(u'.')) {
                if (!looksLikeIPv4(group)) return -1;
                count += 2;
                continue;
            }
            if (group.isEmpty() || group.size() > 4) return -1;
            for (const QChar ch : group)
                if (!((ch >= u'0' && ch <= u'9') || (ch.toLower() >= u'a' && ch.toLower() <= u'f'))) return -1;
            ++count;
        }
        return count;
    };
    if (gap < 0) return groupsIn(cell) == 8;
    const int before = groupsIn(cell.first(gap));
    const int after = groupsIn(cell.sliced(gap + 2));
    // An IPv4 tail belongs at the end only.
    if (before < 0 || after < 0 || cell.first(gap).contains(u'.')) return false;
    return before + after <= 7;
}

// A calendar date at the start of the cell (year-month-day, or day and month before the year),
// with a time after it or not: "2024-03-05", "05.03.2024", "3/5/24 10:30".
bool beginsWithDate(QStringView cell) {
    static const QRegularExpression date(
        QStringLiteral(R"(^(\d{4}[-/.]\d{1,2}[-/.]\d{1,2}|\d{1,2}[-/.]\d{1,2}[-/.](\d{4}|\d{2}))(?!\d|[-/.]\d))"));
    return date.match(cell.toString()).hasMatch();
}

// The cells that hold a value, trimmed: an empty cell and a missing-value marker ("-", "n/a",
// "NA", "." and the others the app reads as missing) hold none.
std::vector<QStringView> filledCells(const std::vector<QString>& cells) {
    std::vector<QStringView> filled;
    for (const QString& cell : cells) {
        const QStringView trimmed = QStringView(cell).trimmed();
        if (!MissingValue::isMissing(trimmed.toString().toStdString())) filled.push_back(trimmed);
    }
    return filled;
}

// Whether more than half of a column's filled preview cells are e-mail addresses, phone numbers
// or network addresses. A column of dates, whose digits and dashes read like a phone number's,
// is no phone list.
bool holdsContactDetails(const std::vector<QStringView>& filled) {
    if (filled.empty()) return false;
    const auto share = [&](auto&& looksLike) {
        return static_cast<double>(std::count_if(filled.begin(), filled.end(), looksLike)) / static_cast<double>(filled.size());
    };
    const bool dates = share(beginsWithDate) >= 0.8;
    return share([&](QStringView cell) {
               return looksLikeEmail(cell) || (!dates && looksLikePhoneNumber(cell)) || looksLikeIPv4(cell) || looksLikeIPv6(cell);
           }) > 0.5;
}

// A column named for the person who answered, as its whole name, that holds text (their names)
// rather than numbers alone.
bool namesTheRespondents(const std::string& header, const std::vector<QStringView>& filled) {
    const QString name = QString::fromStdString(header).trimmed().toLower();
    if (name != QStringLiteral("respondent") && name != QStringLiteral("participant")) return false;
    return std::any_of(filled.begin(), filled.end(),
                       [](QStringView cell) { return !MissingValue::numberIn(cell.toString().toStdString()); });
}

}  // namespace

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
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
        if (it == groups.end()) groups.push_back({name, {v}});
        else it->second.push_back(v);
    }

    const QSet<QString> reversed = state.reverseCodedItemNames();
    const auto rows = static_cast<std::size_t>(dataset.rowCount());
    std::vector<ReliabilityScalePayload> scales;
    for (const auto& [name, members] : groups) {
        if (members.size() < 2) continue;
        std::vector<std::string> itemNames;
        std::vector<std::vector<std::optional<double>>> columns;
        for (const DataVariable* m : members) {
            itemNames.push_back(m->name);
            auto values = dataset.numericValues(m->name);
            const auto& range = m->scaleRange;
            if (reversed.contains(QString::fromStdString(m->name)) && range && range->minimum && range->maximum) {
                const double sum = *range->minimum + *range->maximum;
                for (auto& x : values)
                    if (x) x = sum - *x;
            }
            columns.push_back(std::move(values));
        }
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
        const std::int64_t count = std::min<std::int64_t>(dataset.rowCount(), previewRowLimit);
        std::vector<std::int64_t> shown;
        for (std::int64_t c = 0; c < dataset.columnCount(); ++c) {
            const auto& header = dataset.headers[static_cast<std::size_t>(c)];
            const auto variable = std::find_if(dataset.variables.begin(), dataset.variables.end(),
                                               [&](const DataVariable& v) { return v.name == header; });
            if (keptOutOfPreview(header, variable != dataset.variables.end() ? &*variable : nullptr)) continue;
            if (namesSomeoneOrTheirContact(header)) continue;
            std::vector<QString> cells;
            for (std::int64_t r = 0; r < count; ++r) cells.push_back(q(dataset.cell(r, c)));
            const std::vector<QStringView> filled = filledCells(cells);
            if (holdsContactDetails(filled) || namesTheRespondents(header, filled)) continue;
            shown.push_back(c);
        }
        QStringList headers;
        for (std::int64_t c : shown) headers << QString::fromStdString(dataset.headers[static_cast<std::size_t>(c)]);
        std::vector<QStringList> rows;
        for (std::int64_t r = 0; r < count; ++r) {
            QStringList cells;
            for (std::int64_t c : shown) cells << q(dataset.cell(r, c));
            rows.push_back(std::move(cells));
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
    for (ReportItem copy : staged) {
        if (!copy.semDiagram) {
            if (auto diagram = SEMDiagramBackfill::payload(copy.table, copy.title)) copy.semDiagram = std::move(diagram);
        }
        p.findings.append(std::move(copy));
    }
    p.transformationLog = state.transformationLog();
    p.reviewFindings = buildHints(staged);
    p.reliability = buildReliability(state);
    return p;
}

ReviewBundlePayload build(const StudioState& state, bool includeDataPreview) { return build(PacketSource(state), includeDataPreview); }

}  // namespace zentra::ReviewPacketBuilder
