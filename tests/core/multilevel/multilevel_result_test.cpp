/*
 * Checks that the multilevel choices survive the trip to their raw strings and back, and that
 * strings in the wrong case are refused.
 */
#include <gtest/gtest.h>

#include "core/multilevel/multilevel_result.h"

namespace {

using zentra::MultilevelDFMethod;

TEST(MultilevelChoices, RawValuesRoundTripExactlyAndInOrder) {
    for (auto family : zentra::allMultilevelFamilies)
        EXPECT_EQ(zentra::multilevelFamilyFromRawValue(zentra::rawValue(family)), family);
    for (auto estimator : zentra::allMultilevelEstimators)
        EXPECT_EQ(zentra::multilevelEstimatorFromRawValue(zentra::rawValue(estimator)), estimator);
    // Gathered in the order of the list, so the comparison below pins both spelling and order: a
    // renamed, moved or added method fails it, which the round trip alone would not notice.
    std::vector<std::string> methods;
    for (auto method : zentra::allMultilevelDFMethods) {
        methods.emplace_back(zentra::rawValue(method));
        EXPECT_EQ(zentra::multilevelDFMethodFromRawValue(zentra::rawValue(method)), method);
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"wald", "containment", "satterthwaite", "kenwardRoger"}));
    // The match is case-sensitive.
    EXPECT_FALSE(zentra::multilevelEstimatorFromRawValue("REML").has_value());
    EXPECT_FALSE(zentra::multilevelFamilyFromRawValue("Gaussian").has_value());
    EXPECT_FALSE(zentra::multilevelDFMethodFromRawValue("kenwardroger").has_value());
}

}  // namespace
