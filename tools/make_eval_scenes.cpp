// Draws the synthetic scenes of the circle evaluation, with their ground truth.
//
// Each scene is a background with discs, rings (annuli) and concentric targets in random colours,
// drawn one over the other, so that circles overlap, touch, hide each other in part and leave the
// frame. The scenes then get a lighting gradient, blur and Gaussian noise as their set asks; JPEG
// artefacts are asked for in the truth file and applied by the evaluation with its JPEG encoder.
// Every choice comes from a std::mt19937 with a fixed seed per scene and every pixel is the mean of
// 4 x 4 samples, so the files are the same on every machine with IEEE doubles.
//
// Truth: one line per circle edge (a disc's rim, a ring's outer and inner edge), with the share of
// its circumference that shows (inside the frame, not covered, with a luminance step of at least
// kVisibleStep on it). Edges that show on less than kRequiredShare of their circumference are
// marked optional: finding them is neither required nor counted as a false detection.
//
// Usage: make_eval_scenes OUTPUT_FOLDER   (writes sNN.ppm files and truth.csv)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kRequiredShare = 0.6;
const double kVisibleStep = 20.0;

struct Rgb {
    double r, g, b;
};

double Luma(const Rgb& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// A disc (inner 0) or an annulus between inner and outer.
struct Shape {
    double x, y, outer, inner;
    Rgb colour;
};

struct SceneSet {
    const char* set;
    int width, height;
    double noise;    // Gaussian noise sigma, grey levels, per channel
    double blur;     // Gaussian blur sigma, pixels (0: none)
    bool lighting;   // a left-to-right illumination gradient from 55 % to 100 %
    int jpeg;        // JPEG quality the evaluation applies (0: none)
    double minStep;  // the least luminance step between a shape and its background
    bool grey;       // grey shapes only
};

struct TruthEdge {
    double x, y, r;
    int polarity;  // 1 bright on dark, 2 dark on bright
    double shown;
};

class CScene {
public:
    CScene(const SceneSet& sceneSet, uint32_t seed) : set_(sceneSet), random_(seed) {}

    void Compose() {
        const double shorter = std::min(set_.width, set_.height);
        const double maxRadius = std::min(200.0, 0.42 * shorter);
        background_ = RandomColour();
        const int count = 4 + int(Uniform(0, 7));
        for (int i = 0; i < count; ++i) {
            const double kind = Uniform(0, 1);
            // Radii log-uniform from 5 to maxRadius.
            const double r = 5.0 * std::exp(Uniform(0, 1) * std::log(maxRadius / 5.0));
            double x = Uniform(0.05, 0.95) * set_.width, y = Uniform(0.05, 0.95) * set_.height;
            if (kind < 0.12 && !shapes_.empty()) {
                // Touching the previous shape from outside.
                const Shape& p = shapes_.back();
                const double a = Uniform(0, 2 * kPi);
                x = p.x + (p.outer + r) * std::cos(a);
                y = p.y + (p.outer + r) * std::sin(a);
            }
            const Rgb colour = ContrastingColour(background_);
            if (kind < 0.55) {
                shapes_.push_back({x, y, r, 0.0, colour});
            } else if (kind < 0.8 && r >= 12.0) {
                // A ring at least 15 % of its radius wide, so that its edges differ in overlap.
                const double width = r * Uniform(0.15, 0.5);
                shapes_.push_back({x, y, r, r - width, colour});
            } else if (r >= 25.0) {
                // A target: nested discs, each edge 25 to 40 % inside the last.
                double rr = r;
                Rgb c = colour;
                for (int k = 0; k < 3 && rr >= 6.0; ++k) {
                    shapes_.push_back({x, y, rr, 0.0, c});
                    rr *= Uniform(0.6, 0.75);
                    c = ContrastingColour(c);
                }
            } else {
                shapes_.push_back({x, y, r, 0.0, colour});
            }
        }
    }

    void Render(std::vector<uint8_t>* rgb) {
        const int w = set_.width, h = set_.height;
        std::vector<double> image(size_t(w) * size_t(h) * 3);
        const double offsets[4] = {-0.375, -0.125, 0.125, 0.375};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Rgb sum = {0, 0, 0};
                for (double oy : offsets) {
                    for (double ox : offsets) {
                        const Rgb c = ColourAt(x + ox, y + oy);
                        sum.r += c.r;
                        sum.g += c.g;
                        sum.b += c.b;
                    }
                }
                const double light = set_.lighting ? 0.55 + 0.45 * double(x) / double(w - 1) : 1.0;
                double* p = &image[(size_t(y) * size_t(w) + size_t(x)) * 3];
                p[0] = light * sum.r / 16.0;
                p[1] = light * sum.g / 16.0;
                p[2] = light * sum.b / 16.0;
            }
        }
        if (set_.blur > 0.0) {
            Blur(&image);
        }
        rgb->resize(image.size());
        for (size_t i = 0; i < image.size(); ++i) {
            double v = image[i];
            if (set_.noise > 0.0) {
                v += set_.noise * Gaussian();
            }
            v = std::floor(v + 0.5);
            (*rgb)[i] = uint8_t(std::min(255.0, std::max(0.0, v)));
        }
    }

    // Every edge with the share of it that shows.
    std::vector<TruthEdge> Truth() {
        std::vector<TruthEdge> edges;
        for (size_t i = 0; i < shapes_.size(); ++i) {
            const Shape& s = shapes_[i];
            AddEdge(int(i), s.outer, &edges);
            if (s.inner > 0.0) {
                AddEdge(int(i), s.inner, &edges);
            }
        }
        return edges;
    }

private:
    double Uniform(double lo, double hi) {
        // 53 random bits, independent of the library's distribution code.
        const uint64_t a = random_() >> 5, b = random_() >> 6;
        const double u = (double(a) * 67108864.0 + double(b)) / 9007199254740992.0;
        return lo + (hi - lo) * u;
    }

    double Gaussian() {
        // Box-Muller.
        const double u1 = std::max(1e-300, Uniform(0, 1)), u2 = Uniform(0, 1);
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

    Rgb RandomColour() {
        if (set_.grey) {
            const double v = Uniform(20, 235);
            return {v, v, v};
        }
        return {Uniform(10, 245), Uniform(10, 245), Uniform(10, 245)};
    }

    Rgb ContrastingColour(const Rgb& other) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const Rgb c = RandomColour();
            const double step = std::fabs(Luma(c) - Luma(other));
            if (step >= set_.minStep && step <= set_.minStep + 120.0) {
                return c;
            }
        }
        const double v = Luma(other) < 128.0 ? 240.0 : 15.0;
        return {v, v, v};
    }

    // The topmost shape at a point, or -1 for the background.
    int ShapeAt(double x, double y) const {
        for (int i = int(shapes_.size()) - 1; i >= 0; --i) {
            const Shape& s = shapes_[size_t(i)];
            const double d2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
            if (d2 <= s.outer * s.outer && d2 >= s.inner * s.inner) {
                return i;
            }
        }
        return -1;
    }

    Rgb ColourAt(double x, double y) const {
        const int i = ShapeAt(x, y);
        return i < 0 ? background_ : shapes_[size_t(i)].colour;
    }

    void AddEdge(int index, double r, std::vector<TruthEdge>* edges) const {
        const Shape& s = shapes_[size_t(index)];
        const int samples = 720;
        int shown = 0, bright = 0;
        for (int k = 0; k < samples; ++k) {
            const double a = 2.0 * kPi * (k + 0.5) / samples;
            const double c = std::cos(a), sn = std::sin(a);
            const double x = s.x + r * c, y = s.y + r * sn;
            if (x < 1.0 || y < 1.0 || x > set_.width - 2.0 || y > set_.height - 2.0) {
                continue;
            }
            const double xi = s.x + (r - 0.75) * c, yi = s.y + (r - 0.75) * sn;
            const double xo = s.x + (r + 0.75) * c, yo = s.y + (r + 0.75) * sn;
            const int in = ShapeAt(xi, yi), out = ShapeAt(xo, yo);
            // The edge belongs to this shape where the shape is on its own side of it.
            const bool own = (r == s.outer) ? in == index : out == index;
            if (!own || in == out) {
                continue;
            }
            const double li = Luma(ColourAt(xi, yi)), lo = Luma(ColourAt(xo, yo));
            if (std::fabs(li - lo) >= kVisibleStep) {
                ++shown;
                bright += li > lo ? 1 : 0;
            }
        }
        if (shown == 0) {
            return;
        }
        edges->push_back({s.x, s.y, r, 2 * bright >= shown ? 1 : 2, double(shown) / samples});
    }

    void Blur(std::vector<double>* image) const {
        const int w = set_.width, h = set_.height;
        const int radius = int(std::ceil(3.0 * set_.blur));
        std::vector<double> kernel(size_t(2 * radius + 1));
        double sum = 0.0;
        for (int i = -radius; i <= radius; ++i) {
            kernel[size_t(i + radius)] = std::exp(-0.5 * i * i / (set_.blur * set_.blur));
            sum += kernel[size_t(i + radius)];
        }
        for (double& k : kernel) {
            k /= sum;
        }
        std::vector<double> tmp(image->size());
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<double>& in = pass == 0 ? *image : tmp;
            std::vector<double>& out = pass == 0 ? tmp : *image;
            std::vector<double> result(in.size());
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int ch = 0; ch < 3; ++ch) {
                        double v = 0.0;
                        for (int i = -radius; i <= radius; ++i) {
                            const int xx = pass == 0 ? std::min(w - 1, std::max(0, x + i)) : x;
                            const int yy = pass == 1 ? std::min(h - 1, std::max(0, y + i)) : y;
                            v += kernel[size_t(i + radius)] *
                                 in[(size_t(yy) * size_t(w) + size_t(xx)) * 3 + size_t(ch)];
                        }
                        result[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(ch)] = v;
                    }
                }
            }
            out = result;
        }
    }

    SceneSet set_;
    std::mt19937 random_;
    Rgb background_ = {0, 0, 0};
    std::vector<Shape> shapes_;
};

bool WritePpm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    const bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_eval_scenes OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Eight scenes per set.
    const SceneSet sets[] = {
        {"noise0", 640, 480, 0.0, 0.0, false, 0, 40.0, false},
        {"noise5", 640, 480, 5.0, 0.0, false, 0, 40.0, false},
        {"noise10", 640, 480, 10.0, 0.0, false, 0, 40.0, false},
        {"noise20", 640, 480, 20.0, 0.0, false, 0, 40.0, false},
        {"noise30", 640, 480, 30.0, 0.0, false, 0, 40.0, false},
        {"blur-light-jpeg", 640, 480, 5.0, 1.5, true, 60, 40.0, false},
        {"low-contrast", 640, 480, 2.0, 0.0, false, 0, 20.0, false},
        {"large", 1920, 1080, 8.0, 1.0, false, 0, 40.0, false},
    };
    FILE* truth = fopen((folder + "/truth.csv").c_str(), "w");
    if (truth == nullptr) {
        fprintf(stderr, "cannot write %s/truth.csv\n", folder.c_str());
        return 1;
    }
    fprintf(truth, "# image,set,jpeg,x,y,r,polarity,required\n");
    int index = 0;
    for (const SceneSet& sceneSet : sets) {
        const int perSet = sceneSet.width > 640 ? 4 : 8;
        for (int k = 0; k < perSet; ++k, ++index) {
            CScene scene(sceneSet, 1000u + uint32_t(index));
            scene.Compose();
            std::vector<uint8_t> rgb;
            scene.Render(&rgb);
            char name[32];
            snprintf(name, sizeof(name), "s%02d.ppm", index);
            if (!WritePpm(folder + "/" + name, sceneSet.width, sceneSet.height, rgb)) {
                fprintf(stderr, "cannot write %s\n", name);
                return 1;
            }
            for (const TruthEdge& e : scene.Truth()) {
                fprintf(truth, "%s,%s,%d,%.3f,%.3f,%.3f,%d,%d\n", name, sceneSet.set, sceneSet.jpeg, e.x, e.y,
                        e.r, e.polarity, e.shown >= kRequiredShare ? 1 : 0);
            }
        }
    }
    return fclose(truth) == 0 ? 0 : 1;
}
