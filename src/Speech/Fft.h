#pragma once
// An in-place radix-2 FFT for the audio front ends (filterbank and mel features).

#include <complex>
#include <vector>

namespace Fft {
/// Transforms `a` in place; its size must be a power of two.
void transform(std::vector<std::complex<float>>& a);
}
