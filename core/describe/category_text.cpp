#include "core/describe/category_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/model/missing_value.h"

#include <cstdint>
#include <limits>
#include <unordered_map>

namespace zentra::CategoryText {
namespace {

bool isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string canonicalKey(std::string_view text) {
    // ASCII is already in composed form; most labels take this path.
    if (isAscii(text) || text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) || !isValidUtf8(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    const icu::UnicodeString composed = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

bool sameCategory(std::string_view a, std::string_view b) { return canonicalKey(a) == canonicalKey(b); }

bool categoryLess(std::string_view a, std::string_view b) { return canonicalKey(a) < canonicalKey(b); }

CategoryCodes categoryCodes(std::span<const std::string_view> labels) {
    CategoryCodes out;
    out.codes.resize(labels.size());
    // Columns repeat a few labels many times: each distinct spelling is tested and normalised
    // once, later rows only look their spelling up.
    std::unordered_map<std::string_view, std::int32_t> codeBySpelling;
    std::unordered_map<std::string, std::int32_t> codeByKey;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string_view label = labels[i];
        auto found = codeBySpelling.find(label);
        if (found == codeBySpelling.end()) {
            std::int32_t code = -1;
            if (!MissingValue::isMissing(label)) {
                auto [slot, inserted] =
                    codeByKey.try_emplace(canonicalKey(label), static_cast<std::int32_t>(out.labels.size()));
                if (inserted) out.labels.emplace_back(label);
                code = slot->second;
            }
            found = codeBySpelling.emplace(label, code).first;
        }
        out.codes[i] = found->second;
    }
    return out;
}

std::vector<std::string_view> views(std::span<const std::string> texts) {
    return std::vector<std::string_view>(texts.begin(), texts.end());
}

}  // namespace zentra::CategoryText
