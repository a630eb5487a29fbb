#include "core/describe/category_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/model/missing_value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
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

// Codes of the spellings met so far, by open addressing: columns repeat a few spellings
// millions of times, and a lookup here is a cheap hash and one compare.
class SpellingCodes {
public:
    SpellingCodes() : slots_(64) {}

    // The code of the spelling, or nothing when it is new.
    std::optional<std::int32_t> find(std::string_view spelling, std::uint64_t hash) const {
        for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (!slot.used) return std::nullopt;
            if (slot.hash == hash && slot.spelling == spelling) return slot.code;
        }
    }

    void insert(std::string_view spelling, std::uint64_t hash, std::int32_t code) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(Slot{spelling, hash, code, true});
        ++count_;
    }

    // Short spellings (most labels) are hashed from all their bytes at once; longer ones by the
    // library's string hash, so that labels differing only in the middle do not collide.
    static std::uint64_t hashOf(std::string_view text) {
        const std::size_t n = text.size();
        if (n > 16) return std::hash<std::string_view>{}(text);
        std::uint64_t head = 0, tail = 0;
        if (n > 0) std::memcpy(&head, text.data(), std::min<std::size_t>(n, 8));
        if (n > 8) std::memcpy(&tail, text.data() + 8, n - 8);
        std::uint64_t h = (head ^ (tail * 0x9e3779b97f4a7c15ull) ^ n) * 0xbf58476d1ce4e5b9ull;
        return h ^ (h >> 31);
    }

private:
    struct Slot {
        std::string_view spelling;
        std::uint64_t hash = 0;
        std::int32_t code = 0;
        bool used = false;
    };

    void place(const Slot& slot) {
        std::size_t i = slot.hash & (slots_.size() - 1);
        while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = slot;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.used) place(slot);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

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
    // Each distinct spelling is tested and normalised once; later rows only look it up.
    SpellingCodes codeBySpelling;
    std::unordered_map<std::string, std::int32_t> codeByKey;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string_view label = labels[i];
        const std::uint64_t hash = SpellingCodes::hashOf(label);
        std::optional<std::int32_t> code = codeBySpelling.find(label, hash);
        if (!code) {
            code = -1;
            if (!MissingValue::isMissing(label)) {
                auto [slot, inserted] =
                    codeByKey.try_emplace(canonicalKey(label), static_cast<std::int32_t>(out.labels.size()));
                if (inserted) out.labels.emplace_back(label);
                code = slot->second;
            }
            codeBySpelling.insert(label, hash, *code);
        }
        out.codes[i] = *code;
    }
    return out;
}

std::vector<std::string_view> views(std::span<const std::string> texts) {
    return std::vector<std::string_view>(texts.begin(), texts.end());
}

}  // namespace zentra::CategoryText
