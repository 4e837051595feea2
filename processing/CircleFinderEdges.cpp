#include "processing/CircleFinderEdges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace CircleFinder {
namespace Detail {

namespace {

// Thresholds on the gradient magnitude, in multiples of the gradient noise. The magnitude of pure
// noise has a Rayleigh distribution, P(m > k * sigma) = exp(-k^2 / 2): 4 sigma lets through about
// one pixel in 3000 as a seed, 2.5 sigma about one in 23 as a continuation of an edge that has one.
const float kHighNoiseMultiple = 4.0f;
const float kLowNoiseMultiple = 2.5f;
// Floors for clean images, as the height of a step edge in grey levels: a step of c levels blurred
// with variance v has a gradient peak of c / sqrt(2 pi v).
const float kHighStepFloor = 10.0f;
const float kLowStepFloor = 5.0f;
// tan(22.5 degrees): the border between an axis sector and a diagonal one.
const float kSectorSlope = 0.41421356f;

// Noise sigma by the robust form of Immerkaer's estimate: the median of |I * N| for the 3 x 3
// kernel N = [1 -2 1; -2 4 -2; 1 -2 1], whose response to a smooth image is small and to white
// noise of sigma s is normal with deviation 6 s. The median ignores the few pixels on edges.
float EstimateNoise(const std::vector<float>& grey, int width, int height) {
    if (width < 3 || height < 3) {
        return 0.0f;
    }
    const int kBinsPerLevel = 4;
    const int kBins = 4096 * kBinsPerLevel;
    std::vector<uint32_t> histogram(kBins, 0);
    uint64_t total = 0;
    // Every other pixel of every other row is plenty for a median.
    for (int y = 1; y + 1 < height; y += 2) {
        const float* up = &grey[size_t(y - 1) * size_t(width)];
        const float* row = up + width;
        const float* down = row + width;
        for (int x = 1; x + 1 < width; x += 2) {
            const float response = (up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]) -
                                   2.0f * (up[x] + down[x] + row[x - 1] + row[x + 1]) + 4.0f * row[x];
            int bin = int(std::fabs(response) * float(kBinsPerLevel));
            bin = bin < kBins ? bin : kBins - 1;
            ++histogram[size_t(bin)];
            ++total;
        }
    }
    const uint64_t half = (total + 1) / 2;
    uint64_t seen = 0;
    int median = 0;
    while (median < kBins && seen + histogram[size_t(median)] < half) {
        seen += histogram[size_t(median)];
        ++median;
    }
    const float medianValue = (float(median) + 0.5f) / float(kBinsPerLevel);
    return medianValue / (0.6745f * 6.0f);
}

// The smoothing grows with the noise: a clean image keeps sharp corners of small circles, a noisy
// one needs more averaging to give straight gradient directions.
float SmoothingSigma(float noiseSigma) {
    const float sigma = 0.8f + 0.055f * noiseSigma;
    return std::min(2.2f, std::max(1.0f, sigma));
}

std::vector<float> GaussianKernel(float sigma) {
    const int radius = int(std::ceil(2.5f * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double v = std::exp(-double(i) * double(i) / (2.0 * double(sigma) * double(sigma)));
        kernel[size_t(i + radius)] = float(v);
        sum += v;
    }
    for (float& v : kernel) {
        v = float(double(v) / sum);
    }
    return kernel;
}

// Separable smoothing of the image in place; samples beyond the border repeat the border pixel.
// scratch receives the row pass. The kernel is symmetric, so each pair of taps shares one
// multiplication, and every pass runs along whole rows, which the compiler turns into vector code.
void Smooth(std::vector<float>* image, int width, int height, const std::vector<float>& kernel,
            std::vector<float>* scratch) {
    const int radius = int(kernel.size() / 2);
    const float* k = kernel.data() + radius;
    scratch->resize(image->size());
    std::vector<float> padded(size_t(width + 2 * radius));
    for (int y = 0; y < height; ++y) {
        const float* in = &(*image)[size_t(y) * size_t(width)];
        for (int i = 0; i < radius; ++i) {
            padded[size_t(i)] = in[0];
            padded[size_t(radius + width + i)] = in[width - 1];
        }
        std::copy(in, in + width, padded.begin() + radius);
        const float* p = padded.data() + radius;
        float* out = &(*scratch)[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) {
            out[x] = k[0] * p[x];
        }
        for (int i = 1; i <= radius; ++i) {
            const float weight = k[i];
            const float* left = p - i;
            const float* right = p + i;
            for (int x = 0; x < width; ++x) {
                out[x] += weight * (left[x] + right[x]);
            }
        }
    }
    // Columns, back into the image, which the row pass no longer needs.
    for (int y = 0; y < height; ++y) {
        const float* centre = &(*scratch)[size_t(y) * size_t(width)];
        float* out = &(*image)[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) {
            out[x] = k[0] * centre[x];
        }
        for (int i = 1; i <= radius; ++i) {
            const float weight = k[i];
            const float* up = &(*scratch)[size_t(std::max(0, y - i)) * size_t(width)];
            const float* down = &(*scratch)[size_t(std::min(height - 1, y + i)) * size_t(width)];
            for (int x = 0; x < width; ++x) {
                out[x] += weight * (up[x] + down[x]);
            }
        }
    }
}

// Deviation of one Sobel component (scaled by 1/8, so that a unit ramp gives 1) of white noise of
// deviation 1 after the smoothing kernel.
float GradientNoiseGain(const std::vector<float>& kernel) {
    const int n = int(kernel.size());
    std::vector<double> derivative(size_t(n + 2), 0.0), smooth(size_t(n + 2), 0.0);
    for (int i = 0; i < n; ++i) {
        derivative[size_t(i)] -= 0.5 * kernel[size_t(i)];
        derivative[size_t(i + 2)] += 0.5 * kernel[size_t(i)];
        smooth[size_t(i)] += 0.25 * kernel[size_t(i)];
        smooth[size_t(i + 1)] += 0.5 * kernel[size_t(i)];
        smooth[size_t(i + 2)] += 0.25 * kernel[size_t(i)];
    }
    double d2 = 0.0, s2 = 0.0;
    for (int i = 0; i < n + 2; ++i) {
        d2 += derivative[size_t(i)] * derivative[size_t(i)];
        s2 += smooth[size_t(i)] * smooth[size_t(i)];
    }
    return float(std::sqrt(d2 * s2));
}

struct Axis {
    int dx;
    int dy;
};

inline Axis SectorAxis(float gx, float gy) {
    const float ax = std::fabs(gx), ay = std::fabs(gy);
    if (ay <= kSectorSlope * ax) {
        return {1, 0};
    }
    if (ax <= kSectorSlope * ay) {
        return {0, 1};
    }
    return (gx > 0.0f) == (gy > 0.0f) ? Axis{1, 1} : Axis{1, -1};
}

}  // namespace

void LuminanceGrey(const CImage8& image, std::vector<float>* grey) {
    const size_t n = size_t(image.width) * size_t(image.height);
    grey->resize(n);
    const uint8_t* p = image.pixels;
    if (image.type == CImage8::eGrayScale) {
        for (size_t i = 0; i < n; ++i) {
            (*grey)[i] = float(p[i]);
        }
    } else if (image.type == CImage8::eRGBInterleaved) {
        for (size_t i = 0; i < n; ++i) {
            (*grey)[i] =
                0.299f * float(p[3 * i]) + 0.587f * float(p[3 * i + 1]) + 0.114f * float(p[3 * i + 2]);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            (*grey)[i] = 0.299f * float(p[i]) + 0.587f * float(p[n + i]) + 0.114f * float(p[2 * n + i]);
        }
    }
}

void DetectEdges(std::vector<float>* grey, int width, int height, std::vector<EdgePoint>* points,
                 EdgeStats* stats) {
    points->clear();
    const size_t w = size_t(width);
    const size_t n = w * size_t(height);

    // Noise and smoothing.
    const float noise = EstimateNoise(*grey, width, height);
    const float sigma = SmoothingSigma(noise);
    const std::vector<float> kernel = GaussianKernel(sigma);
    std::vector<float> scratch;
    Smooth(grey, width, height, kernel, &scratch);
    const std::vector<float>& smooth = *grey;
    // Sobel adds about half a pixel squared of blur across and along the edge.
    const float blurVariance = sigma * sigma + 0.5f;
    stats->noiseSigma = noise;
    stats->blurVariance = blurVariance;

    // Thresholds.
    const float gradientNoise = noise * GradientNoiseGain(kernel);
    const float stepPeak = 1.0f / std::sqrt(2.0f * 3.14159265f * blurVariance);
    const float high = std::max(kHighNoiseMultiple * gradientNoise, kHighStepFloor * stepPeak);
    const float low = std::max(kLowNoiseMultiple * gradientNoise, kLowStepFloor * stepPeak);

    // Gradient magnitudes, inside a one-pixel frame. The components are computed again where they
    // are needed, for the few pixels above the low threshold: that is cheaper than two more
    // image-sized buffers.
    auto sobel = [&](size_t i, float* sx, float* sy) {
        const float* row = &smooth[i];
        const float* up = row - w;
        const float* down = row + w;
        *sx = 0.125f * ((up[1] + 2.0f * row[1] + down[1]) - (up[-1] + 2.0f * row[-1] + down[-1]));
        *sy = 0.125f * ((down[-1] + 2.0f * down[0] + down[1]) - (up[-1] + 2.0f * up[0] + up[1]));
    };
    // Squared magnitudes: the suppression and the thresholds compare them as well as the magnitudes,
    // and without the square root (which may set errno) the loop becomes vector code.
    // The smoothing's scratch becomes the magnitude image; only its frame needs clearing.
    std::vector<float> magnitude;
    magnitude.swap(scratch);
    for (int x = 0; x < width; ++x) {
        magnitude[size_t(x)] = 0.0f;
        magnitude[n - w + size_t(x)] = 0.0f;
    }
    for (int y = 0; y < height; ++y) {
        magnitude[size_t(y) * w] = 0.0f;
        magnitude[size_t(y) * w + w - 1] = 0.0f;
    }
    const float low2 = low * low, high2 = high * high;
    for (int y = 1; y + 1 < height; ++y) {
        const float* up = &smooth[size_t(y - 1) * w];
        const float* row = up + w;
        const float* down = row + w;
        float* m = &magnitude[size_t(y) * w];
        for (int x = 1; x + 1 < width; ++x) {
            const float sx = 0.125f * ((up[x + 1] + 2.0f * row[x + 1] + down[x + 1]) -
                                       (up[x - 1] + 2.0f * row[x - 1] + down[x - 1]));
            const float sy = 0.125f * ((down[x - 1] + 2.0f * down[x] + down[x + 1]) -
                                       (up[x - 1] + 2.0f * up[x] + up[x + 1]));
            m[x] = sx * sx + sy * sy;
        }
    }

    // Suppression: 0 none, 1 weak, 2 strong or accepted.
    std::vector<uint8_t> marks(n, 0);
    std::vector<int32_t> stack;
    for (int y = 2; y + 2 < height; ++y) {
        const size_t base = size_t(y) * w;
        for (int x = 2; x + 2 < width; ++x) {
            const size_t i = base + size_t(x);
            const float m = magnitude[i];
            if (m < low2) {
                continue;
            }
            float sx, sy;
            sobel(i, &sx, &sy);
            const Axis axis = SectorAxis(sx, sy);
            const ptrdiff_t step = ptrdiff_t(axis.dy) * ptrdiff_t(width) + axis.dx;
            const float before = magnitude[size_t(ptrdiff_t(i) - step)];
            const float after = magnitude[size_t(ptrdiff_t(i) + step)];
            if (m > before && m >= after) {
                marks[i] = m >= high2 ? 2 : 1;
                if (m >= high2) {
                    stack.push_back(int32_t(i));
                }
            }
        }
    }

    // Hysteresis: weak pixels 8-connected to a strong one are accepted.
    const ptrdiff_t neighbours[8] = {-ptrdiff_t(w) - 1, -ptrdiff_t(w), -ptrdiff_t(w) + 1, -1, 1,
                                     ptrdiff_t(w) - 1,  ptrdiff_t(w),  ptrdiff_t(w) + 1};
    while (!stack.empty()) {
        const ptrdiff_t p = stack.back();
        stack.pop_back();
        for (ptrdiff_t offset : neighbours) {
            const size_t q = size_t(p + offset);
            if (marks[q] == 1) {
                marks[q] = 2;
                stack.push_back(int32_t(q));
            }
        }
    }

    // Sub-pixel positions: the vertex of the parabola through the magnitudes along the sector axis.
    for (int y = 2; y + 2 < height; ++y) {
        const size_t base = size_t(y) * w;
        for (int x = 2; x + 2 < width; ++x) {
            const size_t i = base + size_t(x);
            if (marks[i] != 2) {
                continue;
            }
            float sx, sy;
            sobel(i, &sx, &sy);
            const Axis axis = SectorAxis(sx, sy);
            const ptrdiff_t step = ptrdiff_t(axis.dy) * ptrdiff_t(width) + axis.dx;
            const float a = std::sqrt(magnitude[size_t(ptrdiff_t(i) - step)]);
            const float b = std::sqrt(magnitude[i]);
            const float c = std::sqrt(magnitude[size_t(ptrdiff_t(i) + step)]);
            const float denominator = a - 2.0f * b + c;
            float t = denominator < 0.0f ? 0.5f * (a - c) / denominator : 0.0f;
            t = std::min(0.5f, std::max(-0.5f, t));
            EdgePoint point;
            point.x = float(x) + t * float(axis.dx);
            point.y = float(y) + t * float(axis.dy);
            point.ux = sx / b;
            point.uy = sy / b;
            points->push_back(point);
        }
    }
}

}  // namespace Detail
}  // namespace CircleFinder
