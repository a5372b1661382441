// Small loops over float sample blocks that run for every channel on every audio block, written
// with SSE2 (always present on x86-64) and a plain fallback, so they cost the same whatever the
// compiler decides about vectorising.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavik {

// True when every sample is zero (either sign). A sounding block is told from its first samples.
inline bool AllZero(const float* x, std::uint32_t n) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
  for (; i + 16 <= n; i += 16) {
    __m128 a = _mm_or_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(x + i + 4));
    __m128 b = _mm_or_ps(_mm_loadu_ps(x + i + 8), _mm_loadu_ps(x + i + 12));
    __m128i bits = _mm_and_si128(_mm_castps_si128(_mm_or_ps(a, b)), magnitude);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) != 0xFFFF) return false;
  }
#endif
  std::uint32_t bits = 0;
  for (; i < n; ++i) bits |= std::bit_cast<std::uint32_t>(x[i]);
  return (bits & 0x7FFFFFFFu) == 0;
}

// The gains of a ramp: sample i (counted from `first`) gets g0 + dg * (first + i + 1), the same
// expression in the vector and the plain loops, so both give the same results.
#if defined(__SSE2__)
inline __m128 RampGains(__m128 g0v, __m128 dgv, std::uint32_t index) {
  const __m128i k = _mm_setr_epi32(1, 2, 3, 4);
  const __m128 idx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(index)), k));
  return _mm_add_ps(g0v, _mm_mul_ps(dgv, idx));
}
#endif

// out (interleaved stereo) := left and right at a gain moving from g0 + dg to g0 + dg * n.
inline void InterleaveScaled(float* __restrict out, const float* __restrict left,
                             const float* __restrict right, float g0, float dg, std::uint32_t n,
                             std::uint32_t first = 0) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 g0v = _mm_set1_ps(g0), dgv = _mm_set1_ps(dg);
  if (dg == 0.0f) {  // a steady gain, the usual case
    for (; i + 4 <= n; i += 4) {
      const __m128 l = _mm_mul_ps(_mm_loadu_ps(left + i), g0v);
      const __m128 r = _mm_mul_ps(_mm_loadu_ps(right + i), g0v);
      _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
      _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
    }
  }
  for (; i + 4 <= n; i += 4) {
    const __m128 g = RampGains(g0v, dgv, first + i);
    const __m128 l = _mm_mul_ps(_mm_loadu_ps(left + i), g);
    const __m128 r = _mm_mul_ps(_mm_loadu_ps(right + i), g);
    _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
#endif
  for (; i < n; ++i) {
    const float g = g0 + dg * static_cast<float>(first + i + 1);
    out[2 * i] = left[i] * g;
    out[2 * i + 1] = right[i] * g;
  }
}

// left += in's left samples, right += its right samples, at the ramp's gains (in: interleaved).
inline void AddDeinterleavedScaled(float* __restrict left, float* __restrict right,
                                   const float* __restrict in, float g0, float dg, std::uint32_t n,
                                   std::uint32_t first = 0) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 g0v = _mm_set1_ps(g0), dgv = _mm_set1_ps(dg);
  for (; i + 4 <= n; i += 4) {
    const __m128 g = RampGains(g0v, dgv, first + i);
    const __m128 a = _mm_loadu_ps(in + 2 * i), b = _mm_loadu_ps(in + 2 * i + 4);
    const __m128 l = _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), g);
    const __m128 r = _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), g);
    _mm_storeu_ps(left + i, _mm_add_ps(_mm_loadu_ps(left + i), l));
    _mm_storeu_ps(right + i, _mm_add_ps(_mm_loadu_ps(right + i), r));
  }
#endif
  for (; i < n; ++i) {
    const float g = g0 + dg * static_cast<float>(first + i + 1);
    left[i] += in[2 * i] * g;
    right[i] += in[2 * i + 1] * g;
  }
}

// out := in at the ramp's gains (both interleaved stereo).
inline void CopyScaled(float* __restrict out, const float* __restrict in, float g0, float dg,
                       std::uint32_t n, std::uint32_t first = 0) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 g0v = _mm_set1_ps(g0), dgv = _mm_set1_ps(dg);
  for (; i + 4 <= n; i += 4) {
    const __m128 g = RampGains(g0v, dgv, first + i);
    _mm_storeu_ps(out + 2 * i, _mm_mul_ps(_mm_loadu_ps(in + 2 * i), _mm_unpacklo_ps(g, g)));
    _mm_storeu_ps(out + 2 * i + 4, _mm_mul_ps(_mm_loadu_ps(in + 2 * i + 4), _mm_unpackhi_ps(g, g)));
  }
#endif
  for (; i < n; ++i) {
    const float g = g0 + dg * static_cast<float>(first + i + 1);
    out[2 * i] = in[2 * i] * g;
    out[2 * i + 1] = in[2 * i + 1] * g;
  }
}

// left += in's left samples, right += its right samples (in: interleaved stereo).
inline void AddDeinterleaved(float* __restrict left, float* __restrict right,
                             const float* __restrict in, std::uint32_t n) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_loadu_ps(in + 2 * i), b = _mm_loadu_ps(in + 2 * i + 4);
    const __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(left + i, _mm_add_ps(_mm_loadu_ps(left + i), l));
    _mm_storeu_ps(right + i, _mm_add_ps(_mm_loadu_ps(right + i), r));
  }
#endif
  for (; i < n; ++i) {
    left[i] += in[2 * i];
    right[i] += in[2 * i + 1];
  }
}

// out := in * 32768 rounded to the nearest 16-bit value (ties to even), clipped at full scale.
inline void ToInt16(std::int16_t* __restrict out, const float* __restrict in, std::uint32_t n) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f),
               hi = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    // Clamped before the conversion, as below: out-of-range floats must not wrap.
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i), scale), lo), hi);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale), lo), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < n; ++i) {
    const float v = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
    out[i] = static_cast<std::int16_t>(std::lrint(v));
  }
}

}  // namespace tavik
