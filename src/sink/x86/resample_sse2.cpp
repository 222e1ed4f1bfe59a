// SSE2 resamplers. The line is widened once into G phase planes of 16-bit samples (plane
// r holds x[G*i + r]), so that tap t of eight consecutive groups m..m+7 is one vector
// load from plane (t mod G) at m + floor(t / G). Taps are taken in pairs and summed with
// pmaddwd into 32-bit sums, exactly as the scalar twin sums them; the filter is a
// compile-time constant, so every tap loop unrolls.
#include <emmintrin.h>

#include <utility>

#include "sink/resample.h"

namespace difkit {

namespace {

constexpr int kMaxGroups = 1920 / 2;  // longest supported line: 1920 samples
constexpr int kPad = 8;               // plane entries kept before group 0

constexpr int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

template <const DVResampleFilter& F>
struct Kernel {
    static constexpr int G = F.groupIn;
    static constexpr int P = F.groupOut;

    static constexpr int minOffset() {
        int q = 0;
        for (int p = 0; p < P; ++p) q = floorDiv(F.firstTap[p], G) < q ? floorDiv(F.firstTap[p], G) : q;
        return q;
    }
    static constexpr int maxOffset() {
        int q = 0;
        for (int p = 0; p < P; ++p) {
            int last = floorDiv(F.firstTap[p] + F.tapCount[p] - 1, G);
            q = last > q ? last : q;
        }
        return q;
    }

    // (w[t], w[t+1]) of phase p, pair j, as a 32-bit lane pattern.
    static int pairWeight(int p, int j) {
        int16_t a = F.taps[p][2 * j];
        int16_t b = 2 * j + 1 < F.tapCount[p] ? F.taps[p][2 * j + 1] : 0;
        return static_cast<int>(static_cast<uint16_t>(a) | (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
    }

    template <int p, int j>
    static inline void pair(const int16_t* const* planes, int m, __m128i& lo, __m128i& hi) {
        constexpr int ta = F.firstTap[p] + 2 * j;
        constexpr int tb = ta + 1;
        constexpr int qa = floorDiv(ta, G), ra = ta - qa * G;
        constexpr int qb = floorDiv(tb, G), rb = tb - qb * G;
        static const __m128i w = _mm_set1_epi32(pairWeight(p, j));
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[ra] + m + qa));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[rb] + m + qb));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), w));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), w));
    }

    template <int p, int... js>
    static inline __m128i phase(const int16_t* const* planes, int m, std::integer_sequence<int, js...>) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        (pair<p, js>(planes, m, lo, hi), ...);
        const __m128i bias = _mm_set1_epi32(1023);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, bias), 11);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, bias), 11);
        return _mm_packs_epi32(lo, hi);  // the final clamp to 0..255 is packus below
    }

    template <int p>
    static inline __m128i phase(const int16_t* const* planes, int m) {
        return phase<p>(planes, m, std::make_integer_sequence<int, (F.tapCount[p] + 1) / 2>());
    }

    static void run(uint8_t* line, int n, uint8_t* out) {
        DVResampleExtendEdges(line, n);
        const int groups = n / G;
        // Lines longer than the plane storage (never passed by the sinks) take the scalar path.
        const int vecGroups = groups <= kMaxGroups ? groups / 8 * 8 : 0;
        alignas(16) int16_t storage[G][kPad + kMaxGroups + 16];
        const int16_t* planes[G];
        for (int r = 0; r < G; ++r) {
            int16_t* pl = storage[r] + kPad;
            planes[r] = pl;
            // Exactly the span the taps of the vector blocks reach; it stays inside the
            // line's 16-byte mirror margins.
            if (vecGroups)
                for (int i = minOffset(); i < vecGroups + maxOffset(); ++i) pl[i] = line[G * i + r];
        }
        for (int m = 0; m < vecGroups; m += 8) {
            uint8_t* o = out + P * m;
            if constexpr (P == 4) {
                __m128i p0 = phase<0>(planes, m), p1 = phase<1>(planes, m);
                __m128i p2 = phase<2>(planes, m), p3 = phase<3>(planes, m);
                __m128i a = _mm_unpacklo_epi16(p0, p1), c = _mm_unpackhi_epi16(p0, p1);
                __m128i b = _mm_unpacklo_epi16(p2, p3), d = _mm_unpackhi_epi16(p2, p3);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_packus_epi16(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                                 _mm_packus_epi16(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d)));
            } else {
                alignas(16) uint8_t t[3][16];
                _mm_store_si128(reinterpret_cast<__m128i*>(t[0]), _mm_packus_epi16(phase<0>(planes, m), _mm_setzero_si128()));
                _mm_store_si128(reinterpret_cast<__m128i*>(t[1]), _mm_packus_epi16(phase<1>(planes, m), _mm_setzero_si128()));
                _mm_store_si128(reinterpret_cast<__m128i*>(t[2]), _mm_packus_epi16(phase<2>(planes, m), _mm_setzero_si128()));
                for (int i = 0; i < 8; ++i) {
                    o[3 * i] = t[0][i];
                    o[3 * i + 1] = t[1][i];
                    o[3 * i + 2] = t[2][i];
                }
            }
        }
        for (int m = vecGroups; m < groups; ++m) {
            const uint8_t* x = line + G * m;
            for (int p = 0; p < P; ++p) {
                int32_t s = 0;
                for (int t = 0; t < F.tapCount[p]; ++t) s += F.taps[p][t] * x[F.firstTap[p] + t];
                int32_t v = (s + 1023) >> 11;
                out[P * m + p] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
};

void resample_3to4_sse2(uint8_t* line, int n, uint8_t* out) { Kernel<DVFilter3to4>::run(line, n, out); }
void resample_2to3_sse2(uint8_t* line, int n, uint8_t* out) { Kernel<DVFilter2to3>::run(line, n, out); }

}  // namespace

void DVResampleDspInitSSE2(DVResampleDsp* dsp) {
    dsp->resample3to4 = resample_3to4_sse2;
    dsp->resample2to3 = resample_2to3_sse2;
}

}  // namespace difkit
