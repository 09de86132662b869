// Fourier coefficients of the Mao inversion pulses: one cosine and one sine table of 20
// harmonics per lobe count, numbered by (lobes + 1) / 2.
#pragma once

namespace orv {

inline constexpr int kMaoHarmonics = 20;

extern const double kMaoC4[kMaoHarmonics];
extern const double kMaoS4[kMaoHarmonics];
extern const double kMaoC5[kMaoHarmonics];
extern const double kMaoS5[kMaoHarmonics];
extern const double kMaoC6[kMaoHarmonics];
extern const double kMaoS6[kMaoHarmonics];
extern const double kMaoC7[kMaoHarmonics];
extern const double kMaoS7[kMaoHarmonics];

// The tables of an adjusted lobe count (7, 9, 11 or 13) and its inversion time-bandwidth
// product; false for any other count.
bool maoTables(int lobes, const double*& cosines, const double*& sines, double& invertWidth);

}  // namespace orv
