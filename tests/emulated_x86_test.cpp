// SPDX-License-Identifier: BSD-2-Clause
// The intrinsics that the tests' SIMDe build defines itself, against the
// processor's own, on random lanes and masks: the emulated kernels mean
// something only if these do what the processor does.
#include "cpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#if defined(__x86_64__)
#define BIG5CNS_EMULATED_NO_ALIASES
#include "emulated_x86.h"

#include <immintrin.h>

// GCC 12 takes the _mm512_undefined_* inside its own intrinsics for
// uninitialized variables.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace big5cns {
namespace {

// The operands of one case, and what it gives, as bytes.
struct Operands {
    // The 64-byte alignment is required: _mm512_load_si512 faults on an address that is not a
    // multiple of 64.
    alignas(64) std::uint8_t a[64];
    alignas(64) std::uint8_t b[64];
    // Used whole for byte lanes and scalar cases. Cases with 16-bit lanes narrow it to its low 32
    // bits, one for each lane.
    std::uint64_t mask;
};

// The zero fill matters: a result narrower than 64 bytes leaves the rest untouched, and the
// comparison covers all 64. An 8-byte mask is thus compared along with 56 zero bytes on both
// sides.
struct Given {
    alignas(64) std::uint8_t bytes[64] = {};
    bool operator==(const Given& o) const { return std::memcmp(bytes, o.bytes, 64) == 0; }
};

// Takes the low bytes of from, as the processor's casts to a narrower vector do: a 16-byte To gets
// bytes 0 to 15 of a 64-byte operand. Copying avoids reading the array through a pointer of
// another type.
template <class To, class From> To as(const From& from) {
    static_assert(sizeof(To) <= sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The value may be a vector, a mask or an integer, but must not exceed 64 bytes, as nothing here
// checks its size before the copy.
template <class T> Given given(const T& value) {
    Given g;
    std::memcpy(g.bytes, &value, sizeof value);
    return g;
}

// Goes on the native half of BOTH only. Those functions may run only after avx512() has said yes.
#define NATIVE BIG5CNS_TARGET(BIG5CNS_AVX512_FEATURES)

using emulated::V512;

// Each case twice: the processor's intrinsic, and the definition, the same
// arithmetic on the same operands.
#define BOTH(name, native_body, emulated_body)                                                     \
    NATIVE Given native_##name(const Operands& x) {                                                \
        const __m512i a = _mm512_load_si512(x.a), b = _mm512_load_si512(x.b);                      \
        (void)a, (void)b;                                                                          \
        native_body                                                                                \
    }                                                                                              \
    Given emulated_##name(const Operands& x) {                                                     \
        using namespace emulated;                                                                  \
        const V512 a = as<V512>(x.a), b = as<V512>(x.b);                                           \
        (void)a, (void)b;                                                                          \
        emulated_body                                                                              \
    }

// A comma inside parentheses does not split macro arguments, so each body arrives whole, semicolon
// included. A bare comma in a body, as in a declaration of two variables, would break it in two.
BOTH(mulhi_epu16, return given(_mm512_mulhi_epu16(a, b));, return given(mm512_mulhi_epu16(a, b));)
BOTH(mask_sub_epi16, return given(_mm512_mask_sub_epi16(b, __mmask32(x.mask), a, b));
     , return given(mm512_mask_sub_epi16(b, std::uint32_t(x.mask), a, b));)
BOTH(cvtepu8_epi16, return given(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(a)));
     , return given(mm512_cvtepu8_epi16(as<simde__m256i>(x.a)));)
BOTH(cvtepu8_epi32, return given(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(a)));
     , return given(mm512_cvtepu8_epi32(as<simde__m128i>(x.a)));)
BOTH(maskz_compress_epi8, return given(_mm512_maskz_compress_epi8(x.mask, a));
     , return given(mm512_maskz_compress_epi8(x.mask, a));)
BOTH(mask_expand_epi8, return given(_mm512_mask_expand_epi8(b, x.mask, a));
     , return given(mm512_mask_expand_epi8(b, x.mask, a));)
BOTH(cmpeq_epi16_mask, return given(_mm512_cmpeq_epi16_mask(a, b));
     , return given(mm512_cmpeq_epi16_mask(a, b));)
BOTH(cmpgt_epi16_mask, return given(_mm512_cmpgt_epi16_mask(a, b));
     , return given(mm512_cmpgt_epi16_mask(a, b));)
BOTH(cmplt_epi16_mask, return given(_mm512_cmplt_epi16_mask(a, b));
     , return given(mm512_cmplt_epi16_mask(a, b));)
BOTH(alignr_epi64_4, return given(_mm512_alignr_epi64(a, b, 4));
     , return given(mm512_alignr_epi64(a, b, 4));)
BOTH(alignr_epi64_6, return given(_mm512_alignr_epi64(a, b, 6));
     , return given(mm512_alignr_epi64(a, b, 6));)
BOTH(alignr_epi64_7, return given(_mm512_alignr_epi64(a, b, 7));
     , return given(mm512_alignr_epi64(a, b, 7));)
BOTH(maskz_loadu_epi16, return given(_mm512_maskz_loadu_epi16(__mmask32(x.mask), x.a + 1));
     , return given(mm512_maskz_loadu_epi16(std::uint32_t(x.mask), x.a + 1));)
BOTH(mask_storeu_epi16, Given g = given(b); _mm512_mask_storeu_epi16(g.bytes, __mmask32(x.mask), a);
     return g;, Given g = given(b); mm512_mask_storeu_epi16(g.bytes, std::uint32_t(x.mask), a);
     return g;)
// BMI1, BMI2 and POPCNT, which this processor may have without AVX-512.
#define SCALAR __attribute__((target("bmi,bmi2,popcnt")))
#define BOTH_SCALAR(name, native_body, emulated_body)                                              \
    SCALAR Given native_##name(const Operands& x){native_body} Given emulated_##name(              \
        const Operands& x) {                                                                       \
        using namespace emulated;                                                                  \
        emulated_body                                                                              \
    }

BOTH_SCALAR(bzhi_u64, return given(_bzhi_u64(x.mask, x.a[0] & 0x7F));
            , return given(bzhi_u64(x.mask, x.a[0] & 0x7F));)
BOTH_SCALAR(bzhi_u32, return given(_bzhi_u32(std::uint32_t(x.mask), x.a[0] & 0x3F));
            , return given(bzhi_u32(std::uint32_t(x.mask), x.a[0] & 0x3F));)
BOTH_SCALAR(tzcnt_u64, return given(_tzcnt_u64(x.mask >> (x.a[0] & 0x3F) << (x.a[0] & 0x3F)));
            , return given(tzcnt_u64(x.mask >> (x.a[0] & 0x3F) << (x.a[0] & 0x3F)));)
BOTH_SCALAR(tzcnt_u32, return given(_tzcnt_u32(std::uint32_t(x.mask) & 0xFFFF0000u));
            , return given(tzcnt_u32(std::uint32_t(x.mask) & 0xFFFF0000u));)
BOTH_SCALAR(blsr_u64, return given(_blsr_u64(x.mask));, return given(blsr_u64(x.mask));)
BOTH_SCALAR(popcnt_u64, return given(_mm_popcnt_u64(x.mask));, return given(popcnt_u64(x.mask));)
BOTH_SCALAR(pdep_u64, return given(_pdep_u64(as<std::uint64_t>(x.a), x.mask));
            , return given(pdep_u64(as<std::uint64_t>(x.a), x.mask));)
BOTH_SCALAR(pext_u64, return given(_pext_u64(as<std::uint64_t>(x.a), x.mask));
            , return given(pext_u64(as<std::uint64_t>(x.a), x.mask));)

bool avx512() {
    return have_avx512();
}

// All three are asked for together because SCALAR builds each native function for all three, so
// the compiler may use an instruction of one in a function that tests another.
bool bmi() {
    return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}

// Both functions take the same operands and give the same type, so one loop can run vector and
// scalar cases alike. here must be asked before native is called, since an instruction the
// processor lacks ends the process.
struct Case {
    const char* name;
    bool (*here)(); // whether the processor has the intrinsic
    Given (*native)(const Operands&);
    Given (*emulated)(const Operands&);
};

// The name is pasted onto native_ and emulated_, so it must be one that BOTH has defined. A name
// from BOTH_SCALAR belongs in SCALAR_CASE instead, or it would be skipped on processors with BMI
// but no AVX-512.
#define CASE(name)                                                                                 \
    { #name, avx512, native_##name, emulated_##name }
#define SCALAR_CASE(name)                                                                          \
    { #name, bmi, native_##name, emulated_##name }

// A pair defined above is compared only if it is listed here.
const Case CASES[] = {
    CASE(mulhi_epu16),       CASE(mask_sub_epi16),      CASE(cvtepu8_epi16),
    CASE(cvtepu8_epi32),     CASE(maskz_compress_epi8), CASE(mask_expand_epi8),
    CASE(cmpeq_epi16_mask),  CASE(cmpgt_epi16_mask),    CASE(cmplt_epi16_mask),
    CASE(alignr_epi64_4),    CASE(alignr_epi64_6),      CASE(alignr_epi64_7),
    CASE(maskz_loadu_epi16), CASE(mask_storeu_epi16),   SCALAR_CASE(bzhi_u64),
    SCALAR_CASE(bzhi_u32),   SCALAR_CASE(tzcnt_u64),    SCALAR_CASE(tzcnt_u32),
    SCALAR_CASE(blsr_u64),   SCALAR_CASE(popcnt_u64),   SCALAR_CASE(pdep_u64),
    SCALAR_CASE(pext_u64),
};

// Operands whose lanes are equal, near and far apart, around 0 and the
// sign, with masks sparse, dense and empty.
Operands operands(std::mt19937_64& rng, int round) {
    Operands x;
    for (auto& byte : x.a) byte = static_cast<std::uint8_t>(rng());
    // Every third round b equals a. Otherwise each byte differs by -1, 0 or 1, so that lanes
    // compare equal, just above and just below. The sum is unsigned and wraps before the cast: for
    // a byte of 0 and a remainder of 0 it gives 0xFF.
    for (int k = 0; k < 64; ++k)
        x.b[k] = round % 3 == 0 ? x.a[k] : static_cast<std::uint8_t>(x.a[k] + rng() % 3 - 1);
    // Replaces the b made above: round 0 fills it with 0, round 5 with 0x80, round 10 with 0
    // again. With 0x80 each 16-bit lane is 0x8080, negative when signed.
    if (round % 5 == 0) std::memset(x.b, round % 2 ? 0x80 : 0, 64);
    // ANDing three draws leaves about one bit in eight set, and ORing two about three in four. All
    // the draws are made each round, whichever mask is then chosen.
    const std::uint64_t masks[] = {rng(), rng() & rng() & rng(), rng() | rng(), 0, ~0ull};
    // Rounds 1 to 4 take the sparse, dense, empty and full masks, and round 5 starts again with
    // the plain one. As 5 and 3 share no factor, each of these four meets both equal and differing
    // operands within 15 rounds.
    x.mask = masks[round % 5];
    return x;
}

TEST(EmulatedIntrinsics, DoWhatTheProcessorDoes) {
    std::string missing;
    for (const Case& c : CASES) {
        // A case that cannot run is noted and passed over, so the others are still compared.
        if (!c.here()) {
            missing += std::string(" ") + c.name;
            continue;
        }
        // Seeded afresh for each case, so every case sees the same 2000 operands, and the name and
        // round in a failure are enough to repeat it, whatever cases come before.
        std::mt19937_64 rng(29);
        for (int round = 0; round < 2000; ++round) {
            const Operands x = operands(rng, round);
            ASSERT_TRUE(c.native(x) == c.emulated(x)) << c.name << ", round " << round;
        }
    }
    // Skips only after the loop, when every case that can run has been compared. A mismatch has
    // already ended the test as a failure by then.
    if (!missing.empty()) GTEST_SKIP() << "not on this processor, so not checked:" << missing;
}

} // namespace
} // namespace big5cns
#else
TEST(EmulatedIntrinsics, DoWhatTheProcessorDoes) {
    GTEST_SKIP() << "not x86-64: no processor's intrinsics to check SIMDe's build against";
}
#endif
