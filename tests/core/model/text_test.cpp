#include "core/model/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

using namespace zentra;

namespace {

// Switches the C and C++ global locales to German for one scope, as a Qt application running
// under LC_ALL=de_DE.UTF-8 would, and restores them afterwards.
class GermanLocale {
public:
    GermanLocale() : previousCpp_(std::locale()) {
        previousC_ = std::setlocale(LC_ALL, nullptr);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (active_) std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~GermanLocale() {
        std::setlocale(LC_ALL, previousC_.c_str());
        std::locale::global(previousCpp_);
    }
    bool active() const { return active_; }

private:
    std::string previousC_;
    std::locale previousCpp_;
    bool active_ = false;
};

}  // namespace

TEST(Text, TrimRemovesUnicodeWhiteSpaceAndNewlinesAtBothEndsOnly) {
    // NBSP U+00A0, NEL U+0085, LINE SEPARATOR U+2028, PARAGRAPH SEPARATOR U+2029,
    // IDEOGRAPHIC SPACE U+3000 and the ASCII controls tab, LF, VT, FF, CR.
    EXPECT_EQ(Text::trimmed("\u00A0 4 \u00A0"), "4");
    EXPECT_EQ(Text::trimmed("\u2028N/A\u2028"), "N/A");
    EXPECT_EQ(Text::trimmed("\u0085x\u0085"), "x");
    EXPECT_EQ(Text::trimmed("\t\n\v\f\r\u2029\u3000a b\u3000"), "a b");
    EXPECT_EQ(Text::trimmed("a\u00A0b"), "a\u00A0b");  // inner characters stay
    EXPECT_EQ(Text::trimmed(" \u00A0\u2028\u0085 "), "");
    EXPECT_EQ(Text::trimmed(""), "");
    // Zero-width space is a format character, not white space: it stays.
    EXPECT_EQ(Text::trimmed("\u200Bx"), "\u200Bx");
    // Broken UTF-8 at an end is kept rather than misread.
    EXPECT_EQ(Text::trimmed(" \xC3"), "\xC3");
}

TEST(Text, LowercasingIsTheFullRootLocaleMapping) {
    EXPECT_EQ(Text::lowercased("MiXeD 123"), "mixed 123");
    EXPECT_EQ(Text::lowercased("ÄÖÜ"), "äöü");
    EXPECT_EQ(Text::lowercased("\u1E9E"), "ß");            // capital sharp s
    EXPECT_EQ(Text::lowercased("\u0130"), "i\u0307");      // dotted capital I: root, not Turkish
    EXPECT_EQ(Text::lowercased("\u212A"), "k");            // Kelvin sign
    EXPECT_EQ(Text::trimmedLowercased(" \u00A0NOT APPLICABLE\u2028"), "not applicable");
}

TEST(Text, GraphemeCountCountsUserPerceivedCharacters) {
    struct Case {
        const char* text;
        std::int64_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\r\n", 1},                                  // CR LF is one cluster
        {"a\r\nb", 3},
        {"cafe\u0301", 4},                            // e + combining acute
        {"caf\u00E9", 4},                             // precomposed é
        {"a\u0301\u0316\u0327", 1},                   // several combining marks on one base
        {"\U0001F44D\U0001F3FD", 1},                  // thumbs up + skin tone modifier
        {"\U0001F469\u200D\U0001F469\u200D\U0001F467", 1},  // family joined by ZWJ
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},    // two flags (regional indicator pairs)
        {"\u1100\u1161\u11A8", 1},                    // Hangul syllable from conjoining jamo
        {"x\u2764\uFE0Fy", 3},                        // heart + variation selector
        {"Gr\u00FC\u00DFe\r\n\u00DF\u2014\u20AC\u0085", 10},  // plain non-ASCII letters and NEL
        {"\uD55C\uAD6D\uC5B4", 3},                     // precomposed Hangul syllables
        {"\u0915\u094D\u0937", 1},                     // Devanagari conjunct: consonant + virama + consonant
    };
    Text::GraphemeCounter counter;
    for (const auto& c : cases) {
        EXPECT_EQ(Text::graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(counter.count(c.text), c.count) << c.text;
    }
}

TEST(Text, LowercaserAndDistinctTexts) {
    Text::Lowercaser lowercase;
    const std::string plain = "already lower";
    EXPECT_EQ(lowercase(plain).data(), plain.data());  // no copy when nothing changes
    EXPECT_EQ(lowercase("MiXeD"), "mixed");
    EXPECT_EQ(lowercase("\u00C4RGER"), "\u00E4rger");

    Text::DistinctTexts distinct;
    std::string scratch = "yes";
    EXPECT_TRUE(distinct.insert(scratch, false));
    scratch = "zzz";  // the set kept its own copy
    EXPECT_FALSE(distinct.insert("yes", true));
    EXPECT_TRUE(distinct.insert(plain, true));
    EXPECT_EQ(distinct.size(), 2);
    EXPECT_EQ(distinct.inOrder(), (std::vector<std::string_view>{"yes", "already lower"}));
}

TEST(Text, ParseNumberAcceptsExactlyWhatStrtodReadsInThePosixLocale) {
    struct Accepted {
        const char* text;
        double value;
    } accepted[] = {
        {"4", 4},         {"-99", -99},    {"+1.5", 1.5},     {".5", 0.5},      {"5.", 5},
        {"1e3", 1000},    {"1E-2", 0.01},  {"0x10", 16},      {"0x1p3", 8},     {"-0X1.8P1", -3},
        {"007", 7},       {"1e-400", 0},
    };
    for (const auto& a : accepted) {
        const auto value = Text::parseNumber(a.text);
        ASSERT_TRUE(value.has_value()) << a.text;
        EXPECT_DOUBLE_EQ(*value, a.value) << a.text;
    }
    EXPECT_EQ(Text::parseNumber("inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Text::parseNumber("-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Text::parseNumber("1e400"), std::numeric_limits<double>::infinity());
    ASSERT_TRUE(Text::parseNumber("NaN").has_value());
    EXPECT_TRUE(std::isnan(*Text::parseNumber("NaN")));

    const char* rejected[] = {"",     "abc",  "1,5",  "1 000", "4 5",  " 4",   "4 ",   "1e",
                              "e5",   "--1",  "1.2.3", "0x",   "infinit", "$5", "5%",  "\u0661\u0662",
                              "1\xC2\xA0"};
    for (const char* text : rejected) EXPECT_FALSE(Text::parseNumber(text).has_value()) << text;
    EXPECT_FALSE(Text::parseNumber(std::string_view("1\0" "2", 3)).has_value());
}

// Plain decimals are read without strtod; the double must be the very one strtod returns in
// the C locale, bit for bit (sign of zero included), whatever the digits.
TEST(Text, PlainDecimalsReadToTheSameDoubleAsStrtod) {
    std::vector<std::string> texts = {"0",      "-0",       "-0.0",   "-.0",    "0.1",   "0.30000000000000004",
                                      "2.675",  "1.005",    "9007199254740993",   "9007199254740992.5",
                                      "123456789012345678901234", "0.1234567890123456789012345", "00012.50",
                                      "-999.999", "1e5",    "2024-01-05", "1-2",  "-",     ".",      "5.", ".5",
                                      "1.7976931348623157", "4.9406564584124654e-324", "100000000000000000000000"};
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        text += std::to_string(random() % 1000000000000ULL);
        if (random() % 3) text += "." + std::to_string(random() % 100000000000ULL);
        texts.push_back(text);
    }
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    for (const std::string& text : texts) {
        char* end = nullptr;
        const double expected = strtod_l(text.c_str(), &end, c);
        const auto value = Text::parseNumber(text);
        if (end != text.c_str() + text.size()) {
            EXPECT_FALSE(value.has_value()) << text;
            continue;
        }
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(std::memcmp(&*value, &expected, sizeof expected), 0) << text;
    }
    freelocale(c);
}

TEST(Text, ParseFiniteNumberRejectsInfinitiesAndNaN) {
    EXPECT_EQ(Text::parseFiniteNumber("2.5"), 2.5);
    for (const char* text : {"inf", "-INF", "infinity", "1e400", "-1e400", "nan", "-nan", "nan(0x1)"}) {
        EXPECT_FALSE(Text::parseFiniteNumber(text).has_value()) << text;
    }
}

TEST(Text, FixedDecimalsMatchPrintfInTheCLocale) {
    // glibc's printf in the C locale is the reference for "%.Nf", except that printf keeps the
    // sign of a negative value that rounds to zero ("-0.00") and a number in text never does.
    std::mt19937_64 generator(20261213);
    std::uniform_real_distribution<double> mantissa(-1000.0, 1000.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 2000; ++i) {
        const double value = mantissa(generator) * std::pow(10.0, exponent(generator));
        for (int decimals : {0, 2, 3}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            std::string wanted = expected;
            if (wanted.starts_with('-') && wanted.find_first_not_of("0.", 1) == std::string::npos) wanted.erase(0, 1);
            ASSERT_EQ(Text::formatFixed(value, decimals), wanted) << value;
        }
    }
    // Values on a decimal half that binary cannot hold exactly (Python's '%.2f' % 2.675 == '2.67').
    EXPECT_EQ(Text::formatFixed(2.675, 2), "2.67");
    EXPECT_EQ(Text::formatFixed(0.125, 2), "0.12");
    for (const double nearZero : {-0.0004, -0.0, -4e-300}) EXPECT_EQ(Text::formatFixed(nearZero, 3), "0.000");
    EXPECT_EQ(Text::formatFixed(-0.0005001, 3), "-0.001");
    EXPECT_EQ(Text::formatFixed(1e300, 2).size(), 304u);
}

TEST(Text, NumberTextIsTheSameUnderAGermanLocale) {
    GermanLocale german;
    if (!german.active()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.2f", 3.5);
    ASSERT_STREQ(probe, "3,50") << "the German locale must really be in force for this test";

    EXPECT_EQ(Text::formatFixed(3.14159, 2), "3.14");
    EXPECT_EQ(Text::formatFixed(-1234567.5, 3), "-1234567.500");
    EXPECT_EQ(Text::formatNumber(0.1), "0.1");
    EXPECT_EQ(Text::formatNumber(1234.5), "1234.5");
    EXPECT_EQ(Text::formatInteger(-1234567), "-1234567");
    EXPECT_EQ(Text::parseNumber("1.5"), 1.5);
    EXPECT_FALSE(Text::parseNumber("1,5").has_value());
}

TEST(Text, ShortestFormReadsBackExactly) {
    for (double value : {0.1, 1.0 / 3.0, 1e300, -2.5e-8, 123456789.125}) {
        EXPECT_EQ(Text::parseNumber(Text::formatNumber(value)), value);
    }
    EXPECT_EQ(Text::formatNumber(5.0), "5");
    EXPECT_EQ(Text::formatNumber(std::numeric_limits<double>::infinity()), "inf");
}

TEST(Text, HeaderTokensSplitCamelCaseAndNonWordCharacters) {
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(Text::headerTokens("itemScore"), (Tokens{"item", "score"}));
    EXPECT_EQ(Text::headerTokens("studentID"), (Tokens{"student", "id"}));
    EXPECT_EQ(Text::headerTokens("Participant ID"), (Tokens{"participant", "id"}));
    EXPECT_EQ(Text::headerTokens("Q1"), (Tokens{"q1"}));
    EXPECT_EQ(Text::headerTokens("record_id"), (Tokens{"record", "id"}));
    EXPECT_EQ(Text::headerTokens("a-b a"), (Tokens{"a", "b"}));
    EXPECT_EQ(Text::headerTokens("Größe_Kind"), (Tokens{"größe", "kind"}));
    EXPECT_EQ(Text::headerTokens("cafe\u0301 x"), (Tokens{"cafe\u0301", "x"}));  // marks stay in words
    EXPECT_EQ(Text::headerTokens("ABC"), (Tokens{"abc"}));
    EXPECT_TRUE(Text::headerTokens(" _- ").empty());
}
