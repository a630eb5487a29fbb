#pragma once

// The finding record that result screens stage into the report, the project file stores and
// the presentation packet carries. Plain values with structural equality and one JSON form;
// that JSON form is read by older projects and by the tablet app, so its keys are fixed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <stdexcept>
#include <string>

namespace zentra {

// A spanning label above the header row of a table.
struct ReportGroupHeader {
    QString label;
    qint64 span = 0;

    bool operator==(const ReportGroupHeader&) const = default;
};

// One table in APA layout; every cell is finished text.
struct ReportTable {
    QStringList headers;
    QList<QStringList> rows;
    std::optional<QString> note;
    std::optional<QList<ReportGroupHeader>> groupHeaders;
    std::optional<QList<QList<bool>>> boldMask;
    std::optional<QString> title;

    bool operator==(const ReportTable&) const = default;

    // Columns the drawn table occupies: headers, the longest row and the group spans.
    int columnCount() const;
};

// Enough of a fitted structural-equation model to redraw its path diagram elsewhere.
struct SEMDiagramPayload {
    struct Param {
        QString lhs;
        QString op;  // "=~" loading, "~" regression, "~~" covariance or variance
        QString rhs;
        std::optional<double> std;  // standardized estimate

        bool operator==(const Param&) const = default;
    };

    QList<Param> parameters;
    QStringList latent;
    QStringList observed;
    std::optional<QString> fit;

    bool operator==(const SEMDiagramPayload&) const = default;
};

// One staged finding.
struct ReportItem {
    QUuid id = QUuid::createUuid();
    QString title;
    QString apaSummary;
    std::optional<ReportTable> table;
    std::optional<QList<ReportTable>> extraTables;
    std::optional<QString> caution;
    std::optional<QByteArray> figure;  // PNG bytes
    std::optional<QString> figureCaption;
    std::optional<SEMDiagramPayload> semDiagram;

    bool operator==(const ReportItem&) const = default;
};

// A finding's JSON that cannot be read; what() names the first problem found.
class ReportItemDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// JSON form of the records: keys in declaration order, no indentation, absent optionals left
// out (never null), present lists written even when empty. A standardized estimate that is not
// finite has no JSON number, so it is written as absent: encoding never fails and never drops
// a finding.
namespace ReportItemJson {

QByteArray encode(const ReportItem& item);
QByteArray encodeList(const QList<ReportItem>& items);
// Throw ReportItemDecodeError; a list is read whole or not at all.
ReportItem decode(const QByteArray& json);
QList<ReportItem> decodeList(const QByteArray& json);

// The id's 36-character text form with upper-case hexadecimal digits.
QString uuidText(const QUuid& id);

}  // namespace ReportItemJson

}  // namespace zentra
