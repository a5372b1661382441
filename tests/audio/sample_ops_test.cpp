/*
 * Checks the block operations on float samples against scalar rules, at lengths that give whole
 * vectors as well as leftovers. Results are compared exactly, without a tolerance, so a change in
 * rounding or in the order of operations can fail a test. In the ramp test the interleaved output
 * of the first operation is the input of the other three, so an error there can show in all of
 * them.
 */
#include "audio/sample_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tavik {
namespace {

// Block lengths around the vector widths, and a whole block.
const std::uint32_t kLengths[] = {0, 1, 3, 4, 5, 15, 16, 17, 33, 256};

TEST(SampleOps, AllZeroSeesAnySampleAnywhere) {
  for (std::uint32_t n : kLengths) {
    std::vector<float> x(n, 0.0f);
    EXPECT_TRUE(AllZero(x.data(), n)) << n;
    for (std::uint32_t at = 0; at < n; ++at) {
      SCOPED_TRACE(testing::Message() << "n " << n << " at " << at);
      x[at] = -0.0f;  // negative zero is silence too
      EXPECT_TRUE(AllZero(x.data(), n));
      // The smallest positive float: a check against a threshold, or one that treats denormals as
      // zero, would miss it.
      x[at] = std::numeric_limits<float>::denorm_min();
      EXPECT_FALSE(AllZero(x.data(), n));
      x[at] = -1.0f;
      EXPECT_FALSE(AllZero(x.data(), n));
      // Back to silence, so that the next position is again the only one that can be nonzero.
      x[at] = 0.0f;
    }
  }
}

TEST(SampleOps, RampedCopiesAndSumsMatchTheSampleBySampleRule) {
  struct Ramp {
    // The gain of sample i is g0 + dg * (first + i + 1), so the first sample already has one step:
    // 1 - 6/17, about 0.65, in the ramp starting at 5.
    float g0, dg;
    std::uint32_t first;  // index of the first sample within the whole block
  };
  const Ramp ramps[] = {
      {1.0f, 0.0f, 0}, {0.3f, 0.7f / 256, 0}, {1.0f, -1.0f / 17, 5}, {0.5f, 0.001f, 250}};
  for (std::uint32_t n : kLengths)
    for (const Ramp& r : ramps) {
      SCOPED_TRACE(testing::Message()
                   << "n " << n << " g0 " << r.g0 << " dg " << r.dg << " first " << r.first);
      std::vector<float> L(n), R(n), out(2 * n, -9.0f);
      for (std::uint32_t i = 0; i < n; ++i) {
        L[i] = std::sin(0.1f * static_cast<float>(i));
        R[i] = std::cos(0.37f * static_cast<float>(i));
      }
      InterleaveScaled(out.data(), L.data(), R.data(), r.g0, r.dg, n, r.first);
      // The nonzero starting values show that the operation adds to its destination instead of
      // overwriting it.
      std::vector<float> sumL(n, 0.25f), sumR(n, -0.5f);
      AddDeinterleaved(sumL.data(), sumR.data(), out.data(), n);
      std::vector<float> scaledL(n, 0.25f), scaledR(n, -0.5f), copy(2 * n, -9.0f);
      // out already carries the gain once, so this call and CopyScaled apply it a second time.
      AddDeinterleavedScaled(scaledL.data(), scaledR.data(), out.data(), r.g0, r.dg, n, r.first);
      CopyScaled(copy.data(), out.data(), r.g0, r.dg, n, r.first);
      // Exactly: the same operations in the same order as these sample-by-sample ones.
      for (std::uint32_t i = 0; i < n; ++i) {
        // Worked out from the index for each sample; a gain summed step by step could round
        // differently and fail the exact comparison.
        const float g = r.g0 + r.dg * static_cast<float>(r.first + i + 1);
        const float l = L[i] * g, rr = R[i] * g;
        ASSERT_EQ(out[2 * i], l) << i;
        ASSERT_EQ(out[2 * i + 1], rr) << i;
        ASSERT_EQ(sumL[i], 0.25f + l) << i;
        ASSERT_EQ(sumR[i], -0.5f + rr) << i;
        ASSERT_EQ(scaledL[i], 0.25f + l * g) << i;
        ASSERT_EQ(scaledR[i], -0.5f + rr * g) << i;
        ASSERT_EQ(copy[2 * i], l * g) << i;
        ASSERT_EQ(copy[2 * i + 1], rr * g) << i;
      }
    }
}

TEST(SampleOps, ToInt16RoundsToEvenAndClipsLikeTheScalarRule) {
  const float values[] = {0.0f,
                          -0.0f,
                          0.5f / 32768,
                          1.5f / 32768,
                          -2.5f / 32768,
                          0.25f,
                          -0.75f,
                          32767.4f / 32768,
                          32767.6f / 32768,
                          1.0f,
                          -1.0f,
                          -1.00001f,
                          1e10f,
                          -1e10f,
                          0.999f,
                          -32768.6f / 32768};
  // Values are scaled by 32768 and halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2, -2.5
  // gives -2. 1.0 becomes 32768 and is clipped to 32767, while -1.0 just fits.
  const std::int16_t expected[] = {0,     0,     0,      2,      -2,    8192,   -24576, 32767,
                                   32767, 32767, -32768, -32768, 32767, -32768, 32735,  -32768};
  for (std::uint32_t n : kLengths) {
    SCOPED_TRACE(n);
    std::vector<float> in(n);
    for (std::uint32_t i = 0; i < n; ++i) in[i] = values[i % 16];
    // 123 is not among the expected values, so a sample left unwritten is noticed.
    std::vector<std::int16_t> out(n, 123);
    ToInt16(out.data(), in.data(), n);
    for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(out[i], expected[i % 16]) << i;
  }
}

}  // namespace
}  // namespace tavik
