/*
 * Converts the mixed-model choices to their stored texts and back. The read-back functions share
 * one template that walks the array of cases and compares each case's rawValue text with the
 * input, so the texts are spelled out in one place only. A text that matches no case gives
 * nullopt.
 */
#include "core/multilevel/multilevel_result.h"

namespace zentra {

namespace {

// A case left out of its array would still be written but could not be read back, so a new
// enumerator belongs in both the switch and the array.
template <typename E, std::size_t N>
std::optional<E> caseFromRawValue(const std::array<E, N>& cases, std::string_view text) {
    for (E value : cases) {
        if (rawValue(value) == text) return value;
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(MultilevelFamily family) {
    switch (family) {
        case MultilevelFamily::gaussian: return "gaussian";
        case MultilevelFamily::binomial: return "binomial";
        case MultilevelFamily::poisson: return "poisson";
        case MultilevelFamily::ordinal: return "ordinal";
    }
    return "gaussian";
}

std::string_view rawValue(MultilevelEstimator estimator) {
    return estimator == MultilevelEstimator::ml ? "ml" : "reml";
}

std::string_view rawValue(MultilevelDFMethod method) {
    switch (method) {
        case MultilevelDFMethod::wald: return "wald";
        case MultilevelDFMethod::containment: return "containment";
        case MultilevelDFMethod::satterthwaite: return "satterthwaite";
        case MultilevelDFMethod::kenwardRoger: return "kenwardRoger";
    }
    return "wald";
}

std::optional<MultilevelFamily> multilevelFamilyFromRawValue(std::string_view text) {
    return caseFromRawValue(allMultilevelFamilies, text);
}
std::optional<MultilevelEstimator> multilevelEstimatorFromRawValue(std::string_view text) {
    return caseFromRawValue(allMultilevelEstimators, text);
}
std::optional<MultilevelDFMethod> multilevelDFMethodFromRawValue(std::string_view text) {
    return caseFromRawValue(allMultilevelDFMethods, text);
}

}  // namespace zentra
