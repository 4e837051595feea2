// The toolkit's detection steps on an image file, called the way the demo calls them, with none of
// the Python module's code in between. The module's tests hold its results to these lines.
//
//   reference_detect FILE hough LOW HIGH MIN_RADIUS MAX_RADIUS COUNT MIN_VOTES  ->  x y r votes
//   reference_detect FILE canny LOW HIGH SMOOTH(0|1)                           ->  x y dx dy
//   reference_detect FILE finder                                               ->  x y r score support
//
// Floats are printed with 9 significant digits, which a float survives unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/Image8.h"
#include "processing/CircleFinder.h"
#include "processing/ImageProcessor.h"
#include "support/DynamicArray.h"

namespace {

int Arg(char** argv, int i) {
    return atoi(argv[i]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: reference_detect FILE hough|canny|finder ARGS...\n");
        return 2;
    }
    CImage8 frame;
    if (!frame.ReadImageFile(argv[1])) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    CImage8 gray(frame.width, frame.height, CImage8::eGrayScale, false);
    CImage8 smoothed(frame.width, frame.height, CImage8::eGrayScale, false);
    CDynamicArray<Vec2f> points(10000);
    CDynamicArray<Vec2f> directions(10000);
    ImageProcessor::ConvertImage(&frame, &gray, true);
    if (strcmp(argv[2], "hough") == 0 && argc == 9) {
        ImageProcessor::GaussianSmooth3x3(&gray, &smoothed);
        ImageProcessor::Canny(&smoothed, &points, &directions, Arg(argv, 3), Arg(argv, 4));
        CDynamicArray<Vec3f> circles(50);
        CDynamicArray<int32_t> votes(50);
        ImageProcessor::HoughTransformCircles(&points, &directions, frame.width, frame.height, Arg(argv, 5),
                                              Arg(argv, 6), Arg(argv, 7), Arg(argv, 8), &circles, &votes);
        for (int32_t i = 0; i < circles.count; ++i) {
            printf("%.9g %.9g %.9g %d\n", circles.items[i].x, circles.items[i].y, circles.items[i].z,
                   votes.items[i]);
        }
        return 0;
    }
    if (strcmp(argv[2], "canny") == 0 && argc == 6) {
        const CImage8* input = &gray;
        if (Arg(argv, 5) != 0) {
            ImageProcessor::GaussianSmooth3x3(&gray, &smoothed);
            input = &smoothed;
        }
        ImageProcessor::Canny(input, &points, &directions, Arg(argv, 3), Arg(argv, 4));
        for (int32_t i = 0; i < points.count; ++i) {
            printf("%.9g %.9g %.9g %.9g\n", points.items[i].x, points.items[i].y, directions.items[i].x,
                   directions.items[i].y);
        }
        return 0;
    }
    if (strcmp(argv[2], "finder") == 0 && argc == 3) {
        CDynamicArray<CircleFinder::Circle> circles(64);
        if (!CircleFinder::FindCircles(&frame, CircleFinder::Options(), &circles)) {
            return 1;
        }
        for (int32_t i = 0; i < circles.count; ++i) {
            const CircleFinder::Circle& c = circles.items[i];
            printf("%.9g %.9g %.9g %.9g %d\n", c.x, c.y, c.radius, c.score, c.support);
        }
        return 0;
    }
    fprintf(stderr, "reference_detect: bad arguments\n");
    return 2;
}
