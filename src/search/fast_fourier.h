#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An in-place complex fast Fourier transform of one power-of-two size, its tables made once.
namespace teroa::search {

class FastFourier {
public:
    // `size` is a power of two, at least 4.
    explicit FastFourier(std::size_t size);

    std::size_t size() const { return size_; }

    // The transform of (re, im), each of size() values, in place.
    void forward(double* re, double* im) const;
    // The inverse transform, scaled by 1 / size(), so that inverse(forward(x)) is x.
    void inverse(double* re, double* im) const;

private:
    void reorder(double* re, double* im) const;

    std::size_t size_;
    std::vector<std::uint32_t> reversed_;
    // For each stage of half-length h, the factors e^(-i pi k / h) at [h + k], k < h.
    std::vector<double> cos_;
    std::vector<double> sin_;
};

}  // namespace teroa::search
