#include "search/fast_fourier.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace teroa::search {

FastFourier::FastFourier(std::size_t size) : size_(size), reversed_(size), cos_(size), sin_(size) {
    int bits = 0;
    while ((std::size_t{1} << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t r = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b) & 1) r |= std::uint32_t{1} << (bits - 1 - b);
        reversed_[i] = r;
    }
    // Each factor from the library's cosine and sine, not by recurrence: the sums it serves must
    // stay within a fraction of one of the exact integer.
    for (std::size_t half = 1; half < size; half <<= 1)
        for (std::size_t k = 0; k < half; ++k) {
            const double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half);
            cos_[half + k] = std::cos(angle);
            sin_[half + k] = std::sin(angle);
        }
}

void FastFourier::reorder(double* re, double* im) const {
    for (std::size_t i = 0; i < size_; ++i) {
        const std::size_t j = reversed_[i];
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
}

void FastFourier::forward(double* re, double* im) const {
    reorder(re, im);
    // The first stage, whose factor is one, on its own.
    for (std::size_t i = 0; i < size_; i += 2) {
        const double ar = re[i];
        const double ai = im[i];
        re[i] = ar + re[i + 1];
        im[i] = ai + im[i + 1];
        re[i + 1] = ar - re[i + 1];
        im[i + 1] = ai - im[i + 1];
    }
    // The others two lanes at a time (SSE2, which every x86-64 has).
    using Pair = double __attribute__((vector_size(16)));
    const auto load = [](const double* at) {
        Pair v;
        std::memcpy(&v, at, sizeof v);
        return v;
    };
    const auto store = [](double* at, Pair v) { std::memcpy(at, &v, sizeof v); };
    for (std::size_t half = 2; half < size_; half <<= 1) {
        const double* wr = cos_.data() + half;
        const double* wi = sin_.data() + half;
        for (std::size_t start = 0; start < size_; start += 2 * half) {
            double* ar = re + start;
            double* ai = im + start;
            double* br = re + start + half;
            double* bi = im + start + half;
            for (std::size_t k = 0; k < half; k += 2) {
                const Pair xr = load(br + k);
                const Pair xi = load(bi + k);
                const Pair cr = load(wr + k);
                const Pair ci = load(wi + k);
                const Pair vr = xr * cr - xi * ci;
                const Pair vi = xr * ci + xi * cr;
                const Pair ur = load(ar + k);
                const Pair ui = load(ai + k);
                store(br + k, ur - vr);
                store(bi + k, ui - vi);
                store(ar + k, ur + vr);
                store(ai + k, ui + vi);
            }
        }
    }
}

void FastFourier::inverse(double* re, double* im) const {
    // The inverse is the forward transform of the conjugate, conjugated and scaled.
    for (std::size_t i = 0; i < size_; ++i)
        im[i] = -im[i];
    forward(re, im);
    const double scale = 1.0 / static_cast<double>(size_);
    for (std::size_t i = 0; i < size_; ++i) {
        re[i] *= scale;
        im[i] = -im[i] * scale;
    }
}

}  // namespace teroa::search
