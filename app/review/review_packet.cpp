/*
 * Turns a review record into JSON bytes in two layouts that share one intermediate document. Both
 * public forms call document(), which copies the record field by field into an ordered JSON value
 * and gives nothing back when a float in it is NaN or infinite. The live form dumps that value as
 * it stands; the file form parses the dump again into a sorted type and indents it. No state is
 * kept between calls, so they can come in any order.
 */
#include "app/review/review_packet.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace zentra {

namespace {

using Ordered = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }

Ordered strings(const QStringList& list) {
    Ordered array = Ordered::array();
    for (const QString& s : list) array.push_back(utf8(s));
    return array;
}

// Recurses through arrays and objects. Integers, strings, booleans and null pass, because only a
// float can hold NaN or infinity. Without this check nlohmann's dump would write such a number as
// null and report nothing.
bool allFinite(const Ordered& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& element : value)
            if (!allFinite(element)) return false;
    }
    return true;
}

// The document in declaration order; nothing when a number is not finite.
std::optional<Ordered> document(const ReviewBundlePayload& p) {
    // ordered_json keeps keys in the order they are first assigned, so the order of the statements
    // below is the key order of the live form. Moving one changes the live bytes but not the
    // sorted file form.
    Ordered j;
    j["schemaVersion"] = utf8(p.schemaVersion);
    j["zentraVersion"] = utf8(p.zentraVersion);
    j["exportedAt"] = utf8(ReviewPacketJson::dateText(p.exportedAt));
    j["datasetName"] = utf8(p.datasetName);
    j["rowCount"] = p.rowCount;
    j["columnCount"] = p.columnCount;
    Ordered variables = Ordered::array();
    for (const auto& v : p.variables) {
        Ordered e;
        e["name"] = utf8(v.name);
        e["role"] = utf8(v.role);
        if (v.construct) e["construct"] = utf8(*v.construct);
        e["isReverseCoded"] = v.isReverseCoded;
        e["includeInReliability"] = v.includeInReliability;
        variables.push_back(std::move(e));
    }
    j["variables"] = std::move(variables);
    j["constructs"] = strings(p.constructs);
    Ordered survey;
    survey["isActive"] = p.surveyDesign.isActive;
    survey["weight"] = utf8(p.surveyDesign.weight);
    survey["strata"] = utf8(p.surveyDesign.strata);
    survey["cluster"] = utf8(p.surveyDesign.cluster);
    survey["estimand"] = utf8(p.surveyDesign.estimand);
    j["surveyDesign"] = std::move(survey);
    // Findings keep the report item's own coding (which already leaves a non-finite estimate out).
    j["findings"] = Ordered::parse(ReportItemJson::encodeList(p.findings).toStdString());
    j["transformationLog"] = strings(p.transformationLog);
    // Headers and rows go out as a pair: when only one of them is set, neither key is written.
    if (p.previewHeaders && p.previewRows) {
        j["previewHeaders"] = strings(*p.previewHeaders);
        Ordered rows = Ordered::array();
        for (const QStringList& row : *p.previewRows) rows.push_back(strings(row));
        j["previewRows"] = std::move(rows);
    }
    // The test is on the optional, not on its length: a vector that is set but empty still writes
    // "reviewFindings": [], and only an unset one drops the key. Reliability below follows the
    // same rule.
    if (p.reviewFindings) {
        Ordered hints = Ordered::array();
        for (const auto& h : *p.reviewFindings) {
            Ordered e;
            e["id"] = utf8(h.id);
            e["category"] = utf8(h.category);
            e["testType"] = utf8(h.testType);
            e["evidence"] = utf8(h.evidence);
            e["effectLabel"] = utf8(h.effectLabel);
            e["statistic"] = utf8(h.statistic);
            e["pValue"] = utf8(h.pValue);
            e["effectSize"] = utf8(h.effectSize);
            e["confidenceInterval"] = utf8(h.confidenceInterval);
            if (h.plainLanguage) e["plainLanguage"] = utf8(*h.plainLanguage);
            if (h.practicalMeaning) e["practicalMeaning"] = utf8(*h.practicalMeaning);
            if (h.decisionNote) e["decisionNote"] = utf8(*h.decisionNote);
            hints.push_back(std::move(e));
        }
        j["reviewFindings"] = std::move(hints);
    }
    if (p.reliability) {
        Ordered scales = Ordered::array();
        for (const auto& s : *p.reliability) {
            Ordered e;
            e["constructName"] = utf8(s.constructName);
            e["itemNames"] = strings(s.itemNames);
            e["itemCount"] = s.itemCount;
            e["casesUsed"] = s.casesUsed;
            if (s.alpha) e["alpha"] = *s.alpha;
            if (s.averageInterItemCorrelation) e["averageInterItemCorrelation"] = *s.averageInterItemCorrelation;
            e["qualityLabel"] = utf8(s.qualityLabel);
            e["interpretation"] = utf8(s.interpretation);
            e["recommendedAction"] = utf8(s.recommendedAction);
            e["warnings"] = strings(s.warnings);
            scales.push_back(std::move(e));
        }
        j["reliability"] = std::move(scales);
    }
    // Runs last, over the finished tree, so one NaN alpha in a single scale refuses the whole
    // packet.
    if (!allFinite(j)) return std::nullopt;
    return j;
}

// The constructor with pointer and length copies the bytes, so the result stays valid after the
// temporary string from dump() is gone.
QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

namespace ReviewPacketJson {

QString dateText(const QDateTime& moment) {
    // The conversion to UTC has to come first, because the quoted 'Z' is plain text and would
    // otherwise label a local time as UTC. A moment of 14:30:05.900 at two hours ahead of UTC
    // gives 12:30:05Z: the fraction is dropped, not rounded.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QByteArray> fileForm(const ReviewBundlePayload& payload) {
    const auto j = document(payload);
    if (!j) return std::nullopt;
    // nlohmann::json keeps its members in a sorted map: re-reading the document sorts the keys at
    // every level, report items included.
    const nlohmann::json sorted = nlohmann::json::parse(j->dump());
    return bytes(sorted.dump(2));
}

std::optional<QByteArray> liveForm(const ReviewBundlePayload& payload) {
    const auto j = document(payload);
    if (!j) return std::nullopt;
    return bytes(j->dump());
}

}  // namespace ReviewPacketJson

}  // namespace zentra
