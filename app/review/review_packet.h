#pragma once

// The presentation packet: one JSON document describing the window's data set and staged
// findings for the companion tablet app. The same record is saved as a ".zpk" file (file form:
// pretty-printed, keys sorted at every level) and served over the live link (live form: compact,
// keys in declaration order). Optional fields are left out when they hold nothing, never
// written as null.

#include "app/report/report_item.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

struct ReviewVariableSummaryPayload {
    QString name;
    QString role;  // the variable kind's stored raw value
    std::optional<QString> construct;
    bool isReverseCoded = false;
    bool includeInReliability = false;
};

struct SurveyDesignPayload {
    bool isActive = false;
    QString weight;
    QString strata;
    QString cluster;
    QString estimand;
};

struct ReviewFindingHintPayload {
    QString id;
    QString category;
    QString testType;
    QString evidence;
    QString effectLabel;
    QString statistic;
    QString pValue;
    QString effectSize;
    QString confidenceInterval;
    std::optional<QString> plainLanguage;
    std::optional<QString> practicalMeaning;
    std::optional<QString> decisionNote;
};

struct ReliabilityScalePayload {
    QString constructName;
    QStringList itemNames;
    std::int64_t itemCount = 0;
    std::int64_t casesUsed = 0;
    std::optional<double> alpha;
    std::optional<double> averageInterItemCorrelation;
    QString qualityLabel;
    QString interpretation;
    QString recommendedAction;
    QStringList warnings;
};

struct ReviewBundlePayload {
    QString schemaVersion = QStringLiteral("1.4");
    QString zentraVersion = QStringLiteral("0.9.92");
    QDateTime exportedAt;
    QString datasetName;
    std::int64_t rowCount = 0;
    std::int64_t columnCount = 0;
    std::vector<ReviewVariableSummaryPayload> variables;
    QStringList constructs;
    SurveyDesignPayload surveyDesign;
    QList<ReportItem> findings;
    QStringList transformationLog;
    std::optional<QStringList> previewHeaders;
    std::optional<std::vector<QStringList>> previewRows;
    std::optional<std::vector<ReviewFindingHintPayload>> reviewFindings;
    std::optional<std::vector<ReliabilityScalePayload>> reliability;
};

namespace ReviewPacketJson {

// The two forms. Nothing when a number anywhere in the record is not finite: JSON has no form
// for it, and the packet is refused rather than written with a hole.
std::optional<QByteArray> fileForm(const ReviewBundlePayload& payload);
std::optional<QByteArray> liveForm(const ReviewBundlePayload& payload);

// exportedAt as ISO-8601 in UTC with whole seconds and "Z".
QString dateText(const QDateTime& moment);

}  // namespace ReviewPacketJson

}  // namespace zentra
