// Number texts of the view kit, as tables, checked once in the C locale and once under German
// (decimal comma) to prove they never follow the process locale.
#include "app/kit/bayes_factor_line.h"
#include "app/kit/formatters.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace zentra {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct FmtCase {
    std::optional<double> value;
    int decimals;
    const char* plain;
    const char* bounded;
};

// Expected texts are C printf "%.Nf" output (checked with python3: '%.3f' % x), with the
// leading zero dropped for the bounded form.
const FmtCase fmtCases[] = {
    {std::nullopt, 2, "--", "--"},
    {nan, 3, "--", "--"},
    {inf, 3, "--", "--"},
    {-inf, 3, "--", "--"},
    {0.5, 3, "0.500", ".500"},
    {-0.25, 2, "-0.25", "-.25"},
    {1.0, 3, "1.000", "1.000"},
    {-1.0, 3, "-1.000", "-1.000"},
    {0.0004, 3, "0.000", ".000"},
    {-0.0004, 3, "0.000", ".000"},   // no negative zero: printf would write "-0.000"
    {-0.0, 2, "0.00", ".00"},
    {-0.004, 2, "0.00", ".00"},
    {12.3456, 0, "12", "12"},
    {0.7, 0, "1", "1"},
    {12.34, 2, "12.34", "12.34"},
    {0.125, 2, "0.12", ".12"},     // binary 0.125 is exact: round-half-even as printf does
    {2.675, 2, "2.67", "2.67"},    // 2.675 is stored just below
    {1234567.891, 1, "1234567.9", "1234567.9"},  // no grouping separators
};

void checkFormatterTable() {
    for (const auto& c : fmtCases) {
        SCOPED_TRACE(std::string(c.plain) + " / " + std::to_string(c.decimals));
        EXPECT_EQ(vtFmt(c.value, c.decimals), QString::fromLatin1(c.plain));
        EXPECT_EQ(vtFmtBounded(c.value, c.decimals), QString::fromLatin1(c.bounded));
    }
}

struct BfCase {
    double bf10;
    const char* text;
};

// Tiers are decided on the unrounded factor.
const BfCase bfCases[] = {
    {100.0, "BF10 = 100"},      {0.01, "BF10 = 0.01"},       {0.004, "BF10 = 0.0040"},
    {250.0, "BF10 = 250"},      {99.996, "BF10 = 100.00"},   {0.00999, "BF10 = 0.0100"},
    {3.2, "BF10 = 3.20"},       {nan, "BF10 not available"},
};

void checkBayesTable() {
    for (const auto& c : bfCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bayesFactorText(c.bf10, std::log(c.bf10)), QString::fromLatin1(c.text));
    }
    // ln BF = 20 is log10 8.686; ln BF = -16.1 is log10 -6.992.
    EXPECT_EQ(bayesFactorText(std::exp(20.0), 20.0), QStringLiteral("BF10 = 10^8.7"));
    EXPECT_EQ(bayesFactorText(std::exp(-16.1), -16.1), QStringLiteral("BF10 = 10^-7.0"));
}

void checkStatisticTable() {
    const QString w = QStringLiteral("W");
    EXPECT_EQ(assumptionStatisticText(w, 0.98765, std::nullopt), QStringLiteral("W = 0.988"));
    EXPECT_EQ(assumptionStatisticText(w, 0.9, 0.0004), QStringLiteral("W = 0.900, p < .001"));
    EXPECT_EQ(assumptionStatisticText(w, 0.9, 0.045), QStringLiteral("W = 0.900, p = .045"));
    EXPECT_EQ(assumptionStatisticText(w, 0.9, 0.9996), QStringLiteral("W = 0.900, p = 1.000"));
}

TEST(Formatters, TablesInTheCLocale) {
    checkFormatterTable();
    checkBayesTable();
    checkStatisticTable();
}

TEST(Formatters, TablesUnderGermanLocaleAreIdentical) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 locale missing";
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    checkFormatterTable();
    checkBayesTable();
    checkStatisticTable();
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, before.c_str());
}

TEST(BayesFactorLine, EvidencePhrasesAndTheNotAvailableReading) {
    const QString alt = QStringLiteral("a difference between the groups");
    const QString null = QStringLiteral("no difference");
    struct Case {
        double bf10;
        const char* detailStart;
    } cases[] = {
        {1.0, "Anecdotal evidence for a difference"},
        {0.05, "Strong evidence for no difference"},
        {100.0, "Extreme evidence for a difference"},
        {0.0, "Extreme evidence for no difference"},
        {5.0, "Moderate evidence for a difference"},
        {50.0, "Very strong evidence for a difference"},
    };
    for (const auto& c : cases) {
        const auto text = bayesFactorLineText({c.bf10, std::log(c.bf10), 0.707}, alt, null, QStringLiteral("prior"));
        EXPECT_TRUE(text.detail.startsWith(QString::fromLatin1(c.detailStart))) << text.detail.toStdString();
    }
    // A NaN factor is not extreme evidence for the null.
    const auto missing = bayesFactorLineText({nan, nan, 0.707}, alt, null, QStringLiteral("JZS prior"));
    EXPECT_EQ(missing.title, QStringLiteral("Bayes factor BF10 not available"));
    EXPECT_EQ(missing.detail, QStringLiteral("Not available. JZS prior."));
    // The line adds its own full stop after the note, also after one that ends in a full stop.
    const auto doubled = bayesFactorLineText({3.2, std::log(3.2), 0.707}, alt, null, QStringLiteral("r scale 0.71."));
    EXPECT_EQ(doubled.title, QStringLiteral("Bayes factor BF10 = 3.20"));
    EXPECT_EQ(doubled.detail, QStringLiteral("Moderate evidence for a difference between the groups. r scale 0.71.."));
}

}  // namespace
}  // namespace zentra
