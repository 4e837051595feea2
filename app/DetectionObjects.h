#pragma once

#include <cstdint>

#include "image/Image8.h"
#include "support/DynamicArray.h"
#include "support/Vec2f.h"
#include "support/Vec3f.h"

// The working objects that the demo creates once at start-up and the detection refills on every
// frame. The record owns none of them.
struct DetectionObjects {
    // The frame just captured, in the capture's width, height and type.
    const CImage8* frameImage;
    // Interleaved colour copy of the frame; the circles found are drawn into it.
    CImage8* resultImage;
    // Grey version of the frame.
    CImage8* grayImage;
    // Smoothed grey frame; the edge view turns it into the edge image.
    CImage8* smoothedImage;
    CDynamicArray<Vec2f>* edgePoints;
    CDynamicArray<Vec2f>* edgeDirections;
    CDynamicArray<Vec3f>* circles;
    CDynamicArray<int32_t>* circleVotes;
    // Frame size as the capture reported it at start-up.
    int width;
    int height;
};
