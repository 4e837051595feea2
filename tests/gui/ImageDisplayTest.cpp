// Image display: the display layout, the selection outline, and what the window shows.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "gui/win32/ImageWidget.h"
#include "gui/win32/WidgetRecords.h"
#include "tests/gui/GuiFixture.h"

namespace {

const unsigned kBlue = 0x0000FF;

// Pixels (x, y) of a display-layout picture that hold the outline colour.
std::set<std::pair<int, int>> OutlinePixels(const std::vector<uint8_t>& pixels, int w, int h) {
    std::set<std::pair<int, int>> out;
    size_t stride = DisplayStride(w);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const uint8_t* p = &pixels[static_cast<size_t>(h - 1 - y) * stride + 3u * x];
            if (p[0] == 255 && p[1] == 0 && p[2] == 0) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

std::set<std::pair<int, int>> BoxOutline(int left, int top, int right, int bottom) {
    std::set<std::pair<int, int>> out;
    for (int x = left; x < right; x++) {
        out.insert({x, top});
        out.insert({x, bottom - 1});
    }
    for (int y = top; y < bottom; y++) {
        out.insert({left, y});
        out.insert({right - 1, y});
    }
    return out;
}

}  // namespace

TEST(DisplayLayout, GreyRowsGoBottomUpWithFillBytes) {
    CImage8 image(2, 2, CImage8::eGrayScale, false);
    const uint8_t grey[] = {10, 20, 30, 40};
    memcpy(image.pixels, grey, sizeof(grey));
    ASSERT_EQ(DisplayStride(2), 8u);
    std::vector<uint8_t> out(16, 0xEE);
    ConvertToDisplayLayout(image, out.data());
    const uint8_t expected[] = {30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20};
    for (int row = 0; row < 2; row++) {
        EXPECT_EQ(0, memcmp(&out[row * 8], &expected[row * 6], 6)) << row;
    }
}

TEST(DisplayLayout, ColourPixelsAreStoredBlueGreenRed) {
    for (CImage8::ImageType type : {CImage8::eRGBInterleaved, CImage8::eRGBPlanar}) {
        CImage8 image(1, 1, type, false);
        image.pixels[0] = 1;
        image.pixels[1] = 2;
        image.pixels[2] = 3;
        ASSERT_EQ(DisplayStride(1), 4u);
        uint8_t out[4] = {0, 0, 0, 0};
        ConvertToDisplayLayout(image, out);
        EXPECT_EQ(out[0], 3);
        EXPECT_EQ(out[1], 2);
        EXPECT_EQ(out[2], 1);
    }
}

TEST(DisplayLayout, RowsOfWidthsThatFitHaveNoFillBytes) {
    EXPECT_EQ(DisplayStride(640), 1920u);
    EXPECT_EQ(DisplayStride(4), 12u);
    EXPECT_EQ(DisplayStride(3), 12u);
    EXPECT_EQ(DisplayStride(5), 16u);
}

TEST(SelectionOutline, BoxOutlineCases) {
    struct Case {
        int left, top, right, bottom;
        std::set<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        // The pixels x 2..5, y 3..6: rows 3 and 6 from x 2 to 5, columns 2 and 5 from y 4 to 6.
        {2, 3, 6, 7, BoxOutline(2, 3, 6, 7)},
        // A drag along the top row paints only row 0.
        {1, 0, 5, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        // One pixel wide: no horizontal edge, the vertical ones on columns left and left - 1.
        {4, 2, 4, 5, {{4, 3}, {4, 4}, {3, 3}, {3, 4}}},
        // A drag's box beyond a smaller picture set during the drag: right is cut to w - 1, and
        // the column at left lies outside the picture, so nothing is written there.
        {12, 0, 15, 3, {{8, 1}, {8, 2}}},
    };
    for (const Case& c : cases) {
        const int w = 10;
        const int h = 8;
        std::vector<uint8_t> pixels(DisplayStride(w) * h, 0);
        DrawSelectionRectangle(pixels.data(), w, h, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(OutlinePixels(pixels, w, h), c.expected)
            << c.left << " " << c.top << " " << c.right << " " << c.bottom;
        // Nothing else is written: each outline pixel sets its one blue byte, fill bytes stay 0.
        EXPECT_EQ(static_cast<size_t>(
                      std::count_if(pixels.begin(), pixels.end(), [](uint8_t b) { return b != 0; })),
                  c.expected.size())
            << c.left << " " << c.top << " " << c.right << " " << c.bottom;
    }
}

class ImageDisplayTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        w = Open(300, 200);
        view = w->AddImageWidget(10, 20, 100, 80);
        top = Top();
    }

    // A colour picture whose pixel (x, y) is (x * 10, y * 10, seed).
    static void Fill(CImage8& image, int seed) {
        for (int y = 0; y < image.height; y++) {
            for (int x = 0; x < image.width; x++) {
                uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 3;
                p[0] = static_cast<uint8_t>(x * 10);
                p[1] = static_cast<uint8_t>(y * 10);
                p[2] = static_cast<uint8_t>(seed);
            }
        }
    }

    static unsigned Expected(int x, int y, int seed) {
        return (static_cast<unsigned>(x * 10) << 16) | (static_cast<unsigned>(y * 10) << 8) | seed;
    }

    // Checks the picture at the widget's place, with the outline of the box where given.
    void ExpectShown(int seed, const std::set<std::pair<int, int>>& outline) {
        for (int y = 0; y < 6; y++) {
            for (int x = 0; x < 8; x++) {
                unsigned want = outline.count({x, y}) ? kBlue : Expected(x, y, seed);
                EXPECT_EQ(PixelAt(top, 10 + x, 20 + y), want) << x << ", " << y;
            }
        }
    }

    CMainWindowInterface* w = nullptr;
    WidgetHandle view = nullptr;
    HWND top = nullptr;
};

TEST_F(ImageDisplayTest, TheWindowShowsTheImageAtTheWidgetsPlace) {
    CImage8 image(8, 6, CImage8::eRGBInterleaved, false);
    Fill(image, 7);
    ASSERT_TRUE(w->SetImage(view, &image));
    w->Show(nullptr);
    Pump();
    ExpectShown(7, {});
    COLORREF face = GetSysColor(COLOR_BTNFACE);  // the main window's background beside it
    EXPECT_EQ(PixelAt(top, 9, 20), (GetRValue(face) << 16u) | (GetGValue(face) << 8u) | GetBValue(face));
    EXPECT_EQ(TestTakeMessageBoxes(), "");
}

TEST_F(ImageDisplayTest, GreyImagesAreShownGrey) {
    CImage8 image(3, 2, CImage8::eGrayScale, false);
    const uint8_t grey[] = {0, 100, 200, 50, 150, 250};
    memcpy(image.pixels, grey, sizeof(grey));
    w->SetImage(view, &image);
    w->Show(nullptr);
    Pump();
    for (int i = 0; i < 6; i++) {
        unsigned v = grey[i];
        EXPECT_EQ(PixelAt(top, 10 + i % 3, 20 + i / 3), (v << 16) | (v << 8) | v) << i;
    }
}

TEST_F(ImageDisplayTest, ASameSizeImageKeepsTheDibSectionAndAnotherSizeReplacesIt) {
    CImage8 first(8, 6, CImage8::eRGBInterleaved, false);
    CImage8 second(8, 6, CImage8::eRGBInterleaved, false);
    CImage8 bigger(9, 6, CImage8::eRGBInterleaved, false);
    Fill(first, 1);
    Fill(second, 2);
    Fill(bigger, 3);
    ImageWidgetRecord* record = static_cast<ImageWidgetRecord*>(view);
    w->Show(nullptr);
    w->SetImage(view, &first);
    HBITMAP dib = record->dibSection;
    ASSERT_NE(dib, nullptr);
    w->SetImage(view, &second);
    EXPECT_EQ(record->dibSection, dib);
    EXPECT_EQ(record->lastImage, &second);
    Pump();
    ExpectShown(2, {});
    w->SetImage(view, &bigger);
    EXPECT_EQ(record->width, 9);
    Pump();
    ExpectShown(3, {});
}

TEST_F(ImageDisplayTest, TheOutlineIsShownWhileDraggingAndGoneAfterRelease) {
    CImage8 image(8, 6, CImage8::eRGBInterleaved, false);
    Fill(image, 5);
    w->SetImage(view, &image);
    w->Show(nullptr);
    Pump();
    TestMousePress(top, 10 + 1, 20 + 1);
    TestMouseMove(top, 10 + 6, 20 + 4);
    Pump();
    ExpectShown(5, BoxOutline(1, 1, 6, 4));
    // Back towards the anchor: the old outline is wiped where the new one does not lie.
    TestMouseMove(top, 10 + 3, 20 + 2);
    Pump();
    ExpectShown(5, BoxOutline(1, 1, 3, 2));
    // A new picture during the drag gets the outline drawn over it.
    CImage8 next(8, 6, CImage8::eRGBInterleaved, false);
    Fill(next, 9);
    w->SetImage(view, &next);
    Pump();
    ExpectShown(9, BoxOutline(1, 1, 3, 2));
    TestMouseRelease(top, 10 + 3, 20 + 2);
    Pump();
    ExpectShown(9, {});
}

TEST_F(ImageDisplayTest, SelectionWorksWithoutAHandler) {
    w->SetEventHandler(nullptr);
    CImage8 image(8, 6, CImage8::eRGBInterleaved, false);
    Fill(image, 4);
    w->SetImage(view, &image);
    w->Show(nullptr);
    TestMousePress(top, 10 + 7, 20 + 5);
    TestMouseMove(top, 10 + 2, 20 + 1);
    Pump();
    ExpectShown(4, BoxOutline(2, 1, 7, 5));
    TestMouseRelease(top, 10 + 2, 20 + 1);
    Pump();
    ExpectShown(4, {});
}
