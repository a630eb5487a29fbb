/*
 * Turns stratum and cluster labels into dense integer codes and does the counting and variance
 * work on those codes. layoutOf() makes one pass over the strata and, because clusters are nested,
 * a second over the clusters that uses the stratum codes just assigned. The finished layout then
 * serves the rest: PSU counts feed the cautions and the degrees of freedom, and scoreCovariance()
 * sums per-row scores by PSU and measures their spread within strata. The codes index the layout's
 * vectors directly, so a layout must be used with the rows it was built from.
 */
#include "core/survey/survey_layout.h"

#include "core/describe/category_text.h"
#include "core/model/missing_value.h"

#include <algorithm>
#include <unordered_map>

namespace zentra::SurveyLayout {

namespace {

// Codes of distinct labels: canonically equivalent spellings share one code. Each spelling is
// normalised once; views point into the design's own strings, which outlive the coder.
class SurveyLabelCoder {
public:
    // Looks up the exact spelling first and normalises only a spelling not seen before. Codes
    // count up from 0 in order of first appearance, so "A", "B", "A" gives 0, 1, 0, and each code
    // is also the index into labels_ and keys_.
    std::int32_t code(std::string_view spelling) {
        if (auto it = bySpelling_.find(spelling); it != bySpelling_.end()) return it->second;
        std::string key = CategoryText::canonicalKey(spelling);
        auto [slot, inserted] = byKey_.try_emplace(std::move(key), static_cast<std::int32_t>(labels_.size()));
        if (inserted) {
            // The first spelling met becomes the display label; later equivalents share its code
            // without replacing it.
            labels_.emplace_back(spelling);
            keys_.push_back(slot->first);
        }
        bySpelling_.emplace(spelling, slot->second);
        missing_.emplace(spelling, MissingValue::isMissing(spelling));
        return slot->second;
    }

    bool missing(std::string_view spelling) const { return missing_.at(spelling); }

    std::vector<std::string> labels_;
    std::vector<std::string> keys_;

private:
    std::unordered_map<std::string_view, std::int32_t> bySpelling_;
    std::unordered_map<std::string_view, bool> missing_;
    std::unordered_map<std::string, std::int32_t> byKey_;
};

}  // namespace

DesignLayout layoutOf(const SurveyDesign& design) { return layoutOf(design, design.observationCount()); }

// Label columns that are present must hold at least rows entries, as they are indexed without a
// check.
DesignLayout layoutOf(const SurveyDesign& design, std::int64_t rows) {
    DesignLayout layout;
    layout.rows = rows;
    layout.hasStrata = design.strata.has_value();
    layout.hasClusters = design.clusters.has_value();
    const auto n = static_cast<std::size_t>(rows);
    layout.stratumOf.assign(n, 0);
    layout.psuOf.resize(n);
    layout.labelMissing.assign(n, 0);

    if (layout.hasStrata) {
        SurveyLabelCoder coder;
        const std::vector<std::string>& strata = *design.strata;
        for (std::size_t i = 0; i < n; ++i) {
            // Sorted files repeat a label row after row: reuse the previous row's code.
            if (i > 0 && strata[i] == strata[i - 1]) {
                layout.stratumOf[i] = layout.stratumOf[i - 1];
                layout.labelMissing[i] = layout.labelMissing[i - 1];
                continue;
            }
            layout.stratumOf[i] = coder.code(strata[i]);
            layout.labelMissing[i] = coder.missing(strata[i]) ? 1 : 0;
        }
        layout.stratumLabels = std::move(coder.labels_);
        layout.stratumKeys = std::move(coder.keys_);
    } else if (n > 0) {
        // Without strata the zeros in stratumOf point to this single stratum. An empty sample gets
        // no entry here.
        layout.stratumLabels.emplace_back(kWholeSampleStratum);
        layout.stratumKeys.emplace_back(kWholeSampleStratum);
    }

    if (layout.hasClusters) {
        SurveyLabelCoder coder;
        const std::vector<std::string>& clusters = *design.clusters;
        std::unordered_map<std::uint64_t, std::int32_t> psuByKey;
        std::vector<char> clusterMissing(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            // The stratum must match too: the same cluster label in the next stratum is a
            // different PSU, and reusing the code would merge them.
            if (i > 0 && clusters[i] == clusters[i - 1] && layout.stratumOf[i] == layout.stratumOf[i - 1]) {
                layout.psuOf[i] = layout.psuOf[i - 1];
                clusterMissing[i] = clusterMissing[i - 1];
            } else {
                const std::int32_t cluster = coder.code(clusters[i]);
                clusterMissing[i] = coder.missing(clusters[i]) ? 1 : 0;
                // Packs the stratum into the high 32 bits and the cluster into the low 32, so each
                // pair has its own key: stratum 2 with cluster 5 gives 2 * 2^32 + 5.
                const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(layout.stratumOf[i])) << 32) |
                                          static_cast<std::uint32_t>(cluster);
                // The next PSU code is the current length of stratumOfPsu, which keeps that vector
                // indexed by PSU. Rows (A, 1), (B, 1), (A, 1) get PSUs 0, 1, 0.
                auto [slot, inserted] = psuByKey.try_emplace(key, static_cast<std::int32_t>(layout.stratumOfPsu.size()));
                if (inserted) layout.stratumOfPsu.push_back(layout.stratumOf[i]);
                layout.psuOf[i] = slot->second;
            }
            if (clusterMissing[i]) layout.labelMissing[i] = 1;
        }
    } else {
        layout.stratumOfPsu.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            layout.psuOf[i] = static_cast<std::int32_t>(i);
            layout.stratumOfPsu[i] = layout.stratumOf[i];
        }
    }
    return layout;
}

std::vector<std::int64_t> psusPerStratum(const DesignLayout& layout) {
    std::vector<std::int64_t> count(static_cast<std::size_t>(layout.stratumCount()), 0);
    for (const std::int32_t h : layout.stratumOfPsu) ++count[static_cast<std::size_t>(h)];
    return count;
}

std::vector<std::int32_t> singlePSUStrataCodes(const DesignLayout& layout) {
    const std::vector<std::int64_t> count = psusPerStratum(layout);
    std::vector<std::int32_t> codes;
    for (std::size_t h = 0; h < count.size(); ++h)
        if (count[h] == 1) codes.push_back(static_cast<std::int32_t>(h));
    std::sort(codes.begin(), codes.end(), [&](std::int32_t a, std::int32_t b) {
        return layout.stratumKeys[static_cast<std::size_t>(a)] < layout.stratumKeys[static_cast<std::size_t>(b)];
    });
    return codes;
}

std::vector<AnalysisReadinessIssue> readinessIssues(const SurveyDesign& design, const DesignLayout& layout) {
    std::vector<AnalysisReadinessIssue> issues;
    if (design.replicateWeights) return issues;
    const bool strata = design.strata.has_value();
    const bool clusters = design.clusters.has_value();
    if (!strata && !clusters)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No strata or clusters were supplied. Standard errors assume simple random sampling "
                          "with weights; supply strata and cluster (PSU) ids for design-based variance."});
    else if (!strata)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No strata were supplied; the sample is treated as a single stratum."});
    else if (!clusters)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No clusters (PSUs) were supplied; sampling is treated as element level within strata."});
    const auto single = static_cast<std::int64_t>(singlePSUStrataCodes(layout).size());
    if (single > 0)
        issues.push_back({AnalysisReadinessStatus::caution,
                          std::to_string(single) +
                              " stratum/strata contain a single sampled PSU; those strata contribute no between-PSU "
                              "variance and may understate the standard error."});
    return issues;
}

std::int64_t designDegreesOfFreedom(const SurveyDesign& design, const DesignLayout& layout) {
    // R replicates give R - 1, with R raised to at least 2 so that a single replicate still gives
    // 1.
    if (design.replicateWeights && !design.strata && !design.clusters)
        return std::max<std::int64_t>(design.replicateWeights->replicateCount(), 2) - 1;
    // 40 PSUs in 10 strata give 30. One PSU in each stratum would give 0 and is raised to 1, so a
    // t reference stays defined.
    return std::max<std::int64_t>(layout.psuCount() - layout.stratumCount(), 1);
}

bool hasBlockingIssue(const std::vector<AnalysisReadinessIssue>& issues) {
    return std::any_of(issues.begin(), issues.end(),
                       [](const AnalysisReadinessIssue& issue) { return issue.status == AnalysisReadinessStatus::blocked; });
}

// Returns the most severe status: a block ends the search, while a caution is remembered in case a
// block follows. An empty list is ready.
AnalysisReadinessStatus statusOf(const std::vector<AnalysisReadinessIssue>& issues) {
    AnalysisReadinessStatus status = AnalysisReadinessStatus::ready;
    for (const AnalysisReadinessIssue& issue : issues) {
        if (issue.status == AnalysisReadinessStatus::blocked) return AnalysisReadinessStatus::blocked;
        if (issue.status == AnalysisReadinessStatus::caution) status = AnalysisReadinessStatus::caution;
    }
    return status;
}

bool labelIsMissing(std::string_view label) { return MissingValue::isMissing(label); }

// u holds layout.rows rows of p scores, row-major; the result is a full symmetric p by p matrix.
// Each stratum adds n / (n - 1) times the cross-products of its PSU totals around their mean, n
// being its PSU count. With p = 1 and PSU totals 1 and 3 in one stratum, the mean is 2, the
// deviations are -1 and 1, and the result is 2 * (1 + 1) = 4.
std::vector<double> scoreCovariance(std::span<const double> u, std::int64_t p, const DesignLayout& layout) {
    const auto q = static_cast<std::size_t>(std::max<std::int64_t>(p, 0));
    std::vector<double> result(q * q, 0.0);
    if (q == 0) return result;
    const auto psus = static_cast<std::size_t>(layout.psuCount());
    const auto strata = static_cast<std::size_t>(layout.stratumCount());
    const auto rows = static_cast<std::size_t>(layout.rows);
    std::vector<double> totals(psus * q, 0.0);
    std::vector<char> seen(psus, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        const auto psu = static_cast<std::size_t>(layout.psuOf[i]);
        seen[psu] = 1;
        double* t = &totals[psu * q];
        const double* row = &u[i * q];
        for (std::size_t a = 0; a < q; ++a) t[a] += row[a];
    }
    std::vector<double> mean(strata * q, 0.0);
    std::vector<std::int64_t> count(strata, 0);
    for (std::size_t psu = 0; psu < psus; ++psu) {
        // A PSU without rows is left out of the count and the mean, where its zero total would
        // otherwise act as an observed value.
        if (!seen[psu]) continue;
        const auto h = static_cast<std::size_t>(layout.stratumOfPsu[psu]);
        ++count[h];
        for (std::size_t a = 0; a < q; ++a) mean[h * q + a] += totals[psu * q + a];
    }
    for (std::size_t h = 0; h < strata; ++h)
        if (count[h] > 0)
            for (std::size_t a = 0; a < q; ++a) mean[h * q + a] /= static_cast<double>(count[h]);
    std::vector<double> d(q);
    for (std::size_t psu = 0; psu < psus; ++psu) {
        if (!seen[psu]) continue;
        const auto h = static_cast<std::size_t>(layout.stratumOfPsu[psu]);
        // A lone PSU has no spread to measure, and the factor below would divide by zero.
        if (count[h] < 2) continue;
        const double factor = static_cast<double>(count[h]) / static_cast<double>(count[h] - 1);
        for (std::size_t a = 0; a < q; ++a) d[a] = totals[psu * q + a] - mean[h * q + a];
        // Fills the upper triangle only; the lower one is copied from it at the end, which makes
        // the result exactly symmetric.
        for (std::size_t a = 0; a < q; ++a) {
            const double fa = factor * d[a];
            for (std::size_t b = a; b < q; ++b) result[a * q + b] += fa * d[b];
        }
    }
    for (std::size_t a = 0; a < q; ++a)
        for (std::size_t b = 0; b < a; ++b) result[a * q + b] = result[b * q + a];
    return result;
}

}  // namespace zentra::SurveyLayout
