#pragma once

// Labels one staged finding for the tablet app from its text alone: what kind of finding it is,
// which test it reports, the statistic, the p value, the effect size with a size label, the 95%
// confidence interval and an evidence grade. Keyword lists and regular expressions read what the
// APA sentence says; nothing here sees the analysis that produced it. Pure and thread-safe.

#include <QString>

#include <optional>

namespace zentra::ReviewInference {

// Every part a finding does not state is the em dash alone.
struct Parsed {
    QString category;  // "predictiveModel", "groupDifference", "relationship" or "descriptive"
    QString testType;
    QString statistic;
    QString pValue;
    QString effectSize;
    QString effectLabel;  // "Negligible", "Small", "Moderate", "Large" or the em dash
    QString confidenceInterval;
    QString evidence;  // "strong", "moderate" or "caution"
    bool operator==(const Parsed&) const = default;
};

Parsed parse(const QString& title, const QString& apaSummary, const std::optional<QString>& caution);

// The steps, for tests.
QString inferCategory(const QString& text);
QString inferTestType(const QString& text, const QString& category);
QString extractStatistic(const QString& summary);
struct PValue {
    QString text;
    std::optional<double> number;
};
PValue extractPValue(const QString& summary);
bool cautionIsQualityConcern(const std::optional<QString>& caution);

}  // namespace zentra::ReviewInference
