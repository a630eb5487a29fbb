#include "core/import/text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "core/import/import_test_hooks.h"
#include "core/import/mapped_file.h"
#include "core/model/large_pages.h"
#include "core/model/parallel_work.h"
#include "core/model/usable_cores.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

namespace zentra {

namespace {

// Where the run of ASCII that starts at `i` ends: the first byte past ASCII from `i` on (with
// `orNul`, the first such byte or NUL), or `n`. Thirty-two bytes a step: most of a CSV file is ASCII.
template <bool orNul = false>
std::size_t asciiEnd(const unsigned char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    for (; i + 32 <= n; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        __m128i stops = _mm_or_si128(a, b);
        if constexpr (orNul) {
            const __m128i zero = _mm_setzero_si128();
            stops = _mm_or_si128(stops, _mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)));
        }
        if (_mm_movemask_epi8(stops) == 0) continue;
        __m128i stopA = a, stopB = b;
        if constexpr (orNul) {
            const __m128i zero = _mm_setzero_si128();
            stopA = _mm_or_si128(a, _mm_cmpeq_epi8(a, zero));
            stopB = _mm_or_si128(b, _mm_cmpeq_epi8(b, zero));
        }
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(stopA)) |
                          (static_cast<std::uint32_t>(_mm_movemask_epi8(stopB)) << 16);
        return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        std::uint64_t stops = word & 0x8080808080808080ULL;
        if constexpr (orNul) stops |= (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
        if (stops) break;
    }
    while (i < n && s[i] < 0x80 && (!orNul || s[i] != 0)) ++i;
    return i;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

[[noreturn]] void bytesChanged() { throw TextDecoding::BytesChanged(); }

// Looking at the watch every few MiB (passWatched): the text may be a mapped file's.
bool hasNul(std::string_view text) {
    return !passWatched(FileChangeWatch::innermost(), 0, text.size(), [&](std::size_t from, std::size_t to) {
        return std::memchr(text.data() + from, 0, to - from) == nullptr;
    }, bytesChanged);
}


struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Each byte's UTF-8 in a single-byte code page, as ICU converts it with the stop callback: a
// byte the code page leaves unassigned has none (length 0), and the text holding it is not in
// that code page. Single-byte converters keep no state between bytes, so a byte alone converts
// as it does inside a text.
struct ByteTable {
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<std::uint8_t, 256> length{};
    bool usable = false;
};

ByteTable makeByteTable(const char* codePage) {
    ByteTable table;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(codePage, &status));
    if (U_FAILURE(status) || !converter) return table;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return table;
    for (int b = 0; b < 256; ++b) {
        ucnv_reset(converter.get());
        const char byte = static_cast<char>(b);
        char out[8];
        status = U_ZERO_ERROR;
        const int32_t written = ucnv_toAlgorithmic(UCNV_UTF8, converter.get(), out, sizeof out, &byte, 1, &status);
        if (U_FAILURE(status) || written <= 0 || written > 4) continue;
        std::memcpy(table.utf8[b].data(), out, static_cast<std::size_t>(written));
        table.length[b] = static_cast<std::uint8_t>(written);
    }
    table.usable = true;
    return table;
}

const ByteTable& byteTable(const char* codePage) {
    static const ByteTable windows1252 = makeByteTable("windows-1252");
    static const ByteTable latin1 = makeByteTable("ISO-8859-1");
    return std::strcmp(codePage, "windows-1252") == 0 ? windows1252 : latin1;
}

// The UTF-8 bytes of a stretch, or nothing when it holds a byte the table has none for (with
// `refuseNul`, or a NUL: then `nul` is set). ASCII maps to itself (decodeSingleByte): only the
// bytes past it are looked up.
template <bool refuseNul>
std::optional<std::size_t> decodedLength(std::string_view bytes, const ByteTable& table, std::atomic<bool>& nul) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t length = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t run = asciiEnd<refuseNul>(s, i, n);
        length += run - i;
        if (run >= n) break;
        const unsigned char b = s[run];
        i = run + 1;
        if (refuseNul && b == 0) {
            nul.store(true, std::memory_order_relaxed);
            return std::nullopt;
        }
        const std::uint8_t extent = table.length[b];
        if (extent == 0) return std::nullopt;
        length += extent;
    }
    return length;
}

// Writes a stretch's UTF-8 into [out, end), ASCII sixteen or eight bytes at a time; whether it
// filled that exactly. Bytes that lie in a mapped file may have been rewritten since they were
// measured (decodedLength): no write passes `end`, and a stretch that no longer decodes to its
// measured length fails.
bool decodeInto(std::string_view bytes, const ByteTable& table, char* out, char* const end) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // While a block and a character's four bytes fit, a step writes sixteen bytes and keeps those
    // before the first past ASCII, which is then looked up from the copy written (the bytes may
    // be a mapped file's, which another program can rewrite between two reads).
    while (i + 16 <= n && end - out >= 20) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (high == 0) {
            out += 16;
            i += 16;
            continue;
        }
        const auto ascii = static_cast<std::size_t>(std::countr_zero(high));
        out += ascii;
        i += ascii + 1;
        const auto b = static_cast<unsigned char>(*out);
        const std::uint8_t length = table.length[b];
        if (length == 0) return false;
        std::memcpy(out, table.utf8[b].data(), 4);
        out += length;
    }
#endif
    while (i < n) {
        // Runs of ASCII, each word written from the copy that was tested.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL) break;
            if (end - out < 8) return false;
            std::memcpy(out, &word, 8);
            out += 8;
            i += 8;
        }
        if (i >= n) break;
        // Only the character's own bytes: the parts are written side by side, and a byte past
        // this part's end is the next part's first.
        const unsigned char b = s[i++];
        const std::uint8_t length = table.length[b];
        if (length == 0 || length > static_cast<std::size_t>(end - out)) return false;
        if (length == 1) {
            *out = table.utf8[b][0];
        } else {
            std::memcpy(out, table.utf8[b].data(), length);
        }
        out += length;
    }
    return out == end;
}

// Texts from this size on are decoded in parts side by side.
constexpr std::size_t kPartsFrom = std::size_t{4} << 20;

// The decoded text's room, every byte of which the decoder writes: a string (filled with zeros
// first) where the caller wants one, else a block left unwritten.
template <class Out>
Out roomFor(std::size_t size) {
    if constexpr (std::is_same_v<Out, std::string>) {
        return std::string(size, '\0');
    } else {
        return DecodedString::forOverwrite(size);
    }
}

// With `refuseNul`, text holding a NUL gives nothing and sets `sawNul`.
template <class Out = std::string>
std::optional<Out> decodeSingleByte(std::string_view bytes, const char* codePage, bool refuseNul = false,
                                    bool* sawNul = nullptr, const TextDecoding::PartsCounted* counted = nullptr) {
    const ByteTable& table = byteTable(codePage);
    if (!table.usable) return std::nullopt;
    // A control byte in the ASCII range must map to itself for the eight-byte copy to hold.
    for (int b = 0; b < 0x80; ++b) {
        if (table.length[b] != 1 || table.utf8[b][0] != static_cast<char>(b)) return std::nullopt;
    }
    const std::size_t threads = bytes.size() >= kPartsFrom ? usableCores() : 1;
    const std::size_t partCount = threads > 1 ? threads * 4 : 1;
    std::vector<std::size_t> starts(partCount + 1);
    for (std::size_t k = 0; k <= partCount; ++k) starts[k] = bytes.size() / partCount * k;
    starts[partCount] = bytes.size();
    std::vector<std::size_t> lengths(partCount, 0);
    std::atomic<bool> unmapped{false};
    std::atomic<bool> nul{false};
    const FileChangeWatch* const watch = FileChangeWatch::innermost();
    // Counts of these very parts taken in an earlier pass size the text without a pass of its own.
    const bool useCounts = counted && counted->size == bytes.size() && counted->starts == starts &&
                           counted->counts.size() == partCount;
    if (useCounts) {
        if (refuseNul && counted->nul) {
            nul.store(true);
            unmapped.store(true);
        }
        for (std::size_t k = 0; k < partCount && !unmapped.load(); ++k) {
            std::size_t length = starts[k + 1] - starts[k];
            for (std::size_t j = 0; j < 128; ++j) {
                const std::size_t times = counted->counts[k][j];
                if (times == 0) continue;
                const std::uint8_t extent = table.length[0x80 + j];
                if (extent == 0) {
                    unmapped.store(true);
                    break;
                }
                length += times * (extent - std::size_t{1});
            }
            lengths[k] = length;
        }
    } else ParallelWork::forEach(partCount, threads, [&](std::size_t k) {
        passWatched(watch, starts[k], starts[k + 1], [&](std::size_t from, std::size_t to) {
            if (unmapped.load(std::memory_order_relaxed)) return false;
            const std::string_view stretch = bytes.substr(from, to - from);
            const auto length = refuseNul ? decodedLength<true>(stretch, table, nul)
                                          : decodedLength<false>(stretch, table, nul);
            if (!length) {
                unmapped.store(true);
                return false;
            }
            lengths[k] += *length;
            return true;
        }, bytesChanged);
    });
    if (unmapped.load()) {
        if (sawNul && nul.load()) *sawNul = true;
        return std::nullopt;
    }
    std::vector<std::size_t> at(partCount + 1, 0);
    for (std::size_t k = 0; k < partCount; ++k) at[k + 1] = at[k] + lengths[k];
    // A mapped file that changed while it was measured, such as one being added to, is not
    // decoded at all.
    if (FileChangeWatch::active()) {
        importWatchLooked(0);
        if (FileChangeWatch::changedSoFar()) throw TextDecoding::BytesChanged();
    }
    Out out = roomFor<Out>(at[partCount]);
    // Large pages for the decoded text, written whole at once: its first touch otherwise takes a
    // fault every 4 KiB (some 11,000 for a 48 MB text).
    if constexpr (!std::is_same_v<Out, std::string>) adviseLargePages(out.data(), out.size());
    betweenImportPasses();
    std::atomic<bool> changed{false};
    ParallelWork::forEach(partCount, threads, [&](std::size_t k) {
        if (!decodeInto(bytes.substr(starts[k], starts[k + 1] - starts[k]), table, out.data() + at[k],
                        out.data() + at[k + 1])) {
            changed.store(true);
        }
    });
    if (changed.load()) throw TextDecoding::BytesChanged();
    return out;
}

// The bytes past ASCII of one stretch: thirty-two at a time from their top bits, then eight at a
// time, each byte's top bit moved to its lowest and the eight summed by one multiplication.
std::size_t countPastAscii(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 32 <= n; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) == 0) continue;
        count += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(a))) +
                                          std::popcount(static_cast<unsigned>(_mm_movemask_epi8(b))));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        count += static_cast<std::size_t>((((word >> 7) & 0x0101010101010101ULL) * 0x0101010101010101ULL) >> 56);
    }
    for (; i < n; ++i) count += s[i] >> 7;
    return count;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const DecodedString& text) { return out << text.view(); }

namespace TextDecoding {

std::size_t bytesPastAscii(std::string_view bytes) {
    // On the threads the decoding after it runs on: on one, the count over the whole file held
    // up every import of a file not in UTF-8.
    // Each part looks at the watch every few MiB: the bytes may be a mapped file's.
    const std::size_t threads = bytes.size() >= kPartsFrom ? usableCores() : 1;
    const std::size_t partCount = threads > 1 ? threads * 4 : 1;
    const FileChangeWatch* const watch = FileChangeWatch::innermost();
    std::atomic<std::size_t> total{0};
    ParallelWork::forEach(partCount, threads, [&](std::size_t k) {
        const std::size_t begin = bytes.size() / partCount * k;
        const std::size_t end = k + 1 == partCount ? bytes.size() : bytes.size() / partCount * (k + 1);
        passWatched(watch, begin, end, [&](std::size_t from, std::size_t to) {
            total.fetch_add(countPastAscii(bytes.substr(from, to - from)), std::memory_order_relaxed);
            return true;
        }, bytesChanged);
    });
    return total.load();
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

template <bool withoutNul>
bool validUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are the common case.
        i = asciiEnd<withoutNul>(s, i, n);
        if (i >= n) break;
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (withoutNul && b == 0) return false;
            ++i;
            continue;
        }
        auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
        };
        if (b >= 0xC2 && b <= 0xDF) {
            if (!cont(1)) return false;
            i += 2;
        } else if (b == 0xE0) {
            if (!cont(1, 0xA0, 0xBF) || !cont(2)) return false;  // overlong
            i += 3;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            if (!cont(1) || !cont(2)) return false;
            i += 3;
        } else if (b == 0xED) {
            if (!cont(1, 0x80, 0x9F) || !cont(2)) return false;  // surrogates
            i += 3;
        } else if (b == 0xF0) {
            if (!cont(1, 0x90, 0xBF) || !cont(2) || !cont(3)) return false;  // overlong
            i += 4;
        } else if (b >= 0xF1 && b <= 0xF3) {
            if (!cont(1) || !cont(2) || !cont(3)) return false;
            i += 4;
        } else if (b == 0xF4) {
            if (!cont(1, 0x80, 0x8F) || !cont(2) || !cont(3)) return false;  // above U+10FFFF
            i += 4;
        } else {
            return false;  // stray continuation byte, C0/C1 overlong lead, or F5..FF
        }
    }
    return true;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) { return validUtf8<false>(bytes); }

bool isValidUtf8WithoutNul(std::string_view bytes) { return validUtf8<true>(bytes); }

namespace {

// Whether a well-formed sequence of two or more bytes starts at some byte of [begin, end); its
// later bytes may lie past `end`.
bool holdsUtf8SequenceStarting(std::string_view bytes, std::size_t begin, std::size_t end) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto cont = [&](std::size_t at, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return at < n && s[at] >= lo && s[at] <= hi;
    };
    for (std::size_t i = begin; i < end; ++i) {
        // Runs of ASCII skipped whole (a byte at a time, this pass took a fifth of the decoding
        // of a large file).
        i = asciiEnd(s, i, end);
        if (i >= end) break;
        const unsigned char b = s[i];
        if (b < 0xC2) continue;
        bool sequence = false;
        if (b <= 0xDF) sequence = cont(i + 1);
        else if (b == 0xE0) sequence = cont(i + 1, 0xA0, 0xBF) && cont(i + 2);
        else if (b == 0xED) sequence = cont(i + 1, 0x80, 0x9F) && cont(i + 2);
        else if (b <= 0xEF) sequence = cont(i + 1) && cont(i + 2);
        else if (b == 0xF0) sequence = cont(i + 1, 0x90, 0xBF) && cont(i + 2) && cont(i + 3);
        else if (b <= 0xF3) sequence = cont(i + 1) && cont(i + 2) && cont(i + 3);
        else if (b == 0xF4) sequence = cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3);
        if (sequence) return true;
    }
    return false;
}

}  // namespace

bool holdsUtf8Sequence(std::string_view bytes) {
    // Whether a sequence starts at a byte does not depend on the bytes before it: a large text is
    // looked at in stretches side by side, each reading past its end for the sequence's rest.
    // Each stretch looks at the watch first, every few MiB: the bytes may be a mapped file's.
    const std::size_t threads = bytes.size() >= kPartsFrom ? usableCores() : 1;
    const std::size_t partCount = threads > 1 ? threads * 4 : 1;
    const FileChangeWatch* const watch = FileChangeWatch::innermost();
    std::atomic<bool> found{false};
    ParallelWork::forEach(partCount, threads, [&](std::size_t k) {
        const std::size_t begin = bytes.size() / partCount * k;
        const std::size_t end = k + 1 == partCount ? bytes.size() : bytes.size() / partCount * (k + 1);
        passWatched(watch, begin, end, [&](std::size_t from, std::size_t to) {
            if (found.load(std::memory_order_relaxed)) return false;
            if (!holdsUtf8SequenceStarting(bytes, from, to)) return true;
            found.store(true, std::memory_order_relaxed);
            return false;
        }, bytesChanged);
    });
    return found.load();
}

PastAscii pastAscii(std::string_view bytes) {
    // As holdsUtf8Sequence: stretches side by side, each reading past its end for a sequence's
    // rest, and each looking at the watch every few MiB.
    const std::size_t threads = bytes.size() >= kPartsFrom ? usableCores() : 1;
    const std::size_t partCount = threads > 1 ? threads * 4 : 1;
    const FileChangeWatch* const watch = FileChangeWatch::innermost();
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    PastAscii result;
    PartsCounted& parts = result.parts;
    parts.size = bytes.size();
    parts.starts.resize(partCount + 1);
    for (std::size_t k = 0; k <= partCount; ++k) parts.starts[k] = bytes.size() / partCount * k;
    parts.starts[partCount] = bytes.size();
    parts.counts.assign(partCount, {});
    std::atomic<bool> found{false};
    std::atomic<bool> nul{false};
    ParallelWork::forEach(partCount, threads, [&](std::size_t k) {
        std::array<std::size_t, 128>& counts = parts.counts[k];
        passWatched(watch, parts.starts[k], parts.starts[k + 1], [&](std::size_t from, std::size_t to) {
            bool sequence = found.load(std::memory_order_relaxed);
            bool sawNul = false;
            for (std::size_t i = asciiEnd<true>(s, from, to); i < to; i = asciiEnd<true>(s, i + 1, to)) {
                if (s[i] == 0) {
                    sawNul = true;
                    continue;
                }
                ++counts[s[i] - 0x80];
                // Once one is found, the rest are only counted; a sequence's second byte is a
                // continuation byte, which a lead byte of text in a single-byte code page is
                // seldom followed by.
                if (!sequence && s[i] >= 0xC2 && i + 1 < bytes.size() && (s[i + 1] & 0xC0) == 0x80) {
                    sequence = holdsUtf8SequenceStarting(bytes, i, i + 1);
                }
            }
            if (sequence) found.store(true, std::memory_order_relaxed);
            if (sawNul) nul.store(true, std::memory_order_relaxed);
            return true;
        }, bytesChanged);
    });
    for (const auto& counts : parts.counts) {
        for (const std::size_t times : counts) result.bytes += times;
    }
    result.holdsUtf8Sequence = found.load();
    parts.nul = nul.load();
    return result;
}

std::optional<std::string> decodeUtf8(std::string bytes) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    if (bytes.starts_with(kUtf8Bom)) bytes.erase(0, kUtf8Bom.size());
    return bytes;
}

std::optional<std::string> decodeUtf16(std::string_view bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) -> char16_t {
        const unsigned lo = littleEndian ? s[2 * k] : s[2 * k + 1];
        const unsigned hi = littleEndian ? s[2 * k + 1] : s[2 * k];
        return static_cast<char16_t>(lo | (hi << 8));
    };
    std::string out;
    out.reserve(units + units / 2);
    std::size_t k = (units > 0 && unit(0) == 0xFEFF) ? 1 : 0;
    for (; k < units; ++k) {
        const char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 >= units) return std::nullopt;
            const char16_t low = unit(k + 1);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::optional<bool> utf16ByteOrder(std::string_view bytes) {
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) return true;
        if (b0 == 0xFE && b1 == 0xFF) return false;
    }
    if (bytes.size() < 4 || bytes.size() % 2 != 0) return std::nullopt;
    // Without a mark, only text whose zero bytes sit on one side of the 16-bit units counts:
    // that is what Latin-script UTF-16 looks like, and single-byte text never has zero bytes.
    const std::size_t sampleUnits = std::min<std::size_t>(bytes.size() / 2, 4096);
    std::size_t zeroEven = 0, zeroOdd = 0;
    for (std::size_t k = 0; k < sampleUnits; ++k) {
        if (bytes[2 * k] == 0) ++zeroEven;
        if (bytes[2 * k + 1] == 0) ++zeroOdd;
    }
    const std::size_t needed = (sampleUnits + 1) / 2;  // at least half the units look like ASCII
    if (zeroOdd >= needed && zeroEven == 0) return true;
    if (zeroEven >= needed && zeroOdd == 0) return false;
    return std::nullopt;
}

std::optional<std::string> decodeWindows1252(std::string_view bytes) {
    return decodeSingleByte(bytes, "windows-1252");
}

std::optional<std::string> decodeLatin1(std::string_view bytes) { return decodeSingleByte(bytes, "ISO-8859-1"); }

namespace {

// The cascade past UTF-8, for bytes already found not to be UTF-8 (or to hold a NUL byte).
std::optional<DecodedText> decodeOtherThanUtf8(std::string_view bytes, const PartsCounted* counted = nullptr);

}  // namespace

namespace {

// Well-formed UTF-8 without a NUL, in one pass that looks at the watch every few MiB (the bytes
// may be a mapped file's), its stretches beginning where characters begin.
bool utf8WithoutNul(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto characterStart = [&](std::size_t at) {
        while (at < bytes.size() && (s[at] & 0xC0) == 0x80) ++at;
        return at;
    };
    return passWatched(FileChangeWatch::innermost(), 0, bytes.size(), [&](std::size_t from, std::size_t to) {
        return validUtf8<true>(bytes.substr(from, to - from));
    }, bytesChanged, characterStart);
}

}  // namespace

std::optional<DecodedText> decode(std::string bytes) {
    if (utf8WithoutNul(bytes)) {
        if (auto text = decodeUtf8(std::move(bytes))) return DecodedText{DecodedString(std::move(*text)), TextEncodingKind::utf8};
        return std::nullopt;  // unreachable: the bytes were just validated
    }
    return decodeOtherThanUtf8(bytes);
}

std::optional<DecodedText> decodeBytes(std::string_view bytes, const PartsCounted* counted) {
    if (utf8WithoutNul(bytes)) {
        if (auto text = decodeUtf8(std::string(bytes))) return DecodedText{DecodedString(std::move(*text)), TextEncodingKind::utf8};
        return std::nullopt;  // unreachable: the bytes were just validated
    }
    return decodeOtherThanUtf8(bytes, counted);
}

namespace {

std::optional<DecodedText> decodeOtherThanUtf8(std::string_view bytes, const PartsCounted* counted) {
    // A UTF-8 mark on bytes that are not UTF-8 is no character of the text: read in a single-byte
    // encoding it would become three letters glued to the first field (and unquote it).
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    if (const auto littleEndian = utf16ByteOrder(bytes)) {
        if (auto text = decodeUtf16(bytes, *littleEndian); text && !hasNul(*text)) {
            return DecodedText{DecodedString(std::move(*text)), *littleEndian ? TextEncodingKind::utf16LittleEndian
                                                               : TextEncodingKind::utf16BigEndian};
        }
    }
    // The single-byte decoders look for a NUL as they measure the text.
    bool nul = false;
    if (auto text = decodeSingleByte<DecodedString>(bytes, "windows-1252", true, &nul, counted)) {
        return DecodedText{std::move(*text), TextEncodingKind::windows1252};
    }
    if (nul) return std::nullopt;
    if (auto text = decodeSingleByte<DecodedString>(bytes, "ISO-8859-1", true, nullptr, counted)) {
        return DecodedText{std::move(*text), TextEncodingKind::latin1};
    }
    return std::nullopt;
}

}  // namespace

}  // namespace TextDecoding

}  // namespace zentra
