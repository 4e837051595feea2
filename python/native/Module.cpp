// The compiled half of the houghcircles package: NumPy arrays in and out, the work in Detection.
//
// Every argument is checked here or in Detection's checks before the toolkit runs, so that the
// toolkit never prints an error line of its own: a bad call raises TypeError or ValueError, a
// failed allocation MemoryError, an unreadable file OSError. The GIL is released while the
// toolkit works; it keeps no state between calls that two threads could disturb (its angle tables
// are filled once, under std::call_once, and its processor-feature answers are function statics).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "python/native/Detection.h"

namespace py = pybind11;

namespace {

// One element of the structured array that find_circles returns. NumPy reads these bytes in place,
// so a changed field must also change in the dtype registration at the bottom, in the braces of
// FindCircles and in the doc string.
struct FinderRow {
    float x;
    float y;
    float r;
    float score;
    int32_t support;
};

// One element of the hough_circles result, under the same rule as FinderRow: the registration, the
// braces in HoughCircles and the doc string follow its fields.
struct HoughRow {
    float x;
    float y;
    float r;
    int32_t votes;
};

// An image argument as Detection reads it, with the array that holds its pixels: the caller's own
// array when it is C-contiguous, else one contiguous copy.
struct ImageArgument {
    // Holds a reference to the array that view.pixels points into, so the struct must outlive any
    // toolkit call made on the view.
    py::array array;
    Detection::PixelView view;
};

// Gives the bare class name, such as "list", for the error texts below.
std::string TypeName(const py::handle& object) {
    return py::str(py::type::handle_of(object).attr("__name__"));
}

// pybind11 turns the C++ exception into a Python ValueError at the module's boundary. Being
// noreturn, it lets the parsers go on after a failed check without an else branch.
[[noreturn]] void RaiseValue(const std::string& message) {
    throw py::value_error(message);
}

[[noreturn]] void RaiseType(const std::string& message) {
    throw py::type_error(message);
}

// Checks go from type to dtype to shape to size, and the pixel pointer is taken last, once it is
// settled which array holds the pixels.
ImageArgument ParseImage(const py::object& image) {
    if (!py::isinstance<py::array>(image)) {
        RaiseType("image must be a numpy.ndarray, not " + TypeName(image));
    }
    py::array array = py::reinterpret_borrow<py::array>(image);
    const py::dtype dtype = array.dtype();
    // Kind 'u' with one byte is uint8 alone: bool has kind 'b' and int8 has kind 'i'. Nothing is
    // converted, so a float image raises instead of being silently truncated.
    if (dtype.kind() != 'u' || dtype.itemsize() != 1) {
        RaiseType("image must have dtype uint8, not " + std::string(py::str(py::handle(dtype))));
    }
    const py::ssize_t ndim = array.ndim();
    const bool grey = ndim == 2;
    // The ndim test must come first, since shape(2) throws on a 2-D array. A shape of (H, W, 4) is
    // refused, while (H, 3) is a grey image three pixels wide.
    const bool rgb = ndim == 3 && array.shape(2) == 3;
    if (!grey && !rgb) {
        RaiseValue("image must be 2-D (H, W) grey or 3-D (H, W, 3) RGB, not shape " +
                   std::string(py::str(py::tuple(array.attr("shape")))));
    }
    Detection::PixelView view;
    // CheckPixels looks at the sizes and the channel count alone, so the pointer can stay null
    // until the array is final.
    view.pixels = nullptr;
    // NumPy's first axis is the rows: an array of shape (480, 640) has height 480 and width 640.
    view.height = array.shape(0);
    view.width = array.shape(1);
    view.channels = grey ? 1 : 3;
    // Size checks before any copy: an image above the cap is refused, not copied.
    std::string message;
    if (Detection::CheckPixels(view, &message) != Detection::eOk) {
        RaiseValue(message);
    }
    // A view has no stride, so rows must follow each other without gaps. Slices such as a[:, ::2]
    // and most transposed arrays fail this test and are copied into row order.
    if (!(array.flags() & py::array::c_style)) {
        array = py::array_t<uint8_t, py::array::c_style>::ensure(array);
        if (!array) {
            throw py::error_already_set();
        }
    }
    // Read after the possible copy, because the copy lives at another address than the caller's
    // array.
    view.pixels = static_cast<const uint8_t*>(array.data());
    return ImageArgument{array, view};
}

// Integer options: Python ints and anything with __index__ (NumPy integers); not floats or str.
int64_t ParseInt(const py::handle& value, const char* name) {
    // Python's bool is a subclass of int and would pass the index test, so it is refused by name;
    // otherwise count=True would mean 1.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
        RaiseType(std::string(name) + " must be an integer, not " + TypeName(value));
    }
    // PyNumber_Index returns a new reference, which reinterpret_steal takes over without counting
    // it again. It is null, with a Python error pending, when the object's __index__ raises.
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) {
        throw py::error_already_set();
    }
    int overflow = 0;
    // A value beyond 64 bits, such as 2**70, sets overflow and leaves no Python error pending, so
    // it becomes a ValueError that names the option. A plain -1 arrives with overflow 0 and is
    // returned as it is.
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        RaiseValue(std::string(name) + " is out of range");
    }
    return int64_t(result);
}

// Number options: ints and floats (and NumPy scalars of either); not bool or str.
double ParseNumber(const py::handle& value, const char* name) {
    // The cheap tests come first: PyFloat_Check takes floats and NumPy's float64, PyIndex_Check
    // takes integers. The numbers module is imported just for what is left, such as NumPy's
    // float32, which is registered as a Real.
    if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
                                       py::isinstance(value, py::module_::import("numbers").attr("Real")))) {
        RaiseType(std::string(name) + " must be a number, not " + TypeName(value));
    }
    const double result = PyFloat_AsDouble(value.ptr());
    // -1.0 doubles as the error result, so a pending Python error is what tells a failure from a
    // genuine -1.0. Infinities and not-a-number pass through here and are refused by CheckFinder.
    if (result == -1.0 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return result;
}

// Turns a status into the matching Python exception and returns quietly on eOk. It touches the
// interpreter's error state, so it must run with the GIL held, after the block that released it.
void Raise(Detection::Status status, const std::string& message) {
    switch (status) {
        case Detection::eOk:
            return;
        case Detection::eNoMemory:
            PyErr_SetString(PyExc_MemoryError, message.c_str());
            // error_already_set picks up the error that PyErr_SetString has just left pending, so
            // the two calls must stay together and in this order.
            throw py::error_already_set();
        case Detection::eUnreadable:
            PyErr_SetString(PyExc_OSError, message.c_str());
            throw py::error_already_set();
        // eBadArgument lands here.
        default:
            RaiseValue(message);
    }
}

// Settles just the types; ranges are checked by Detection::HoughCircles and come back as a status.
// The settings stay 64 bits wide until then, so low=2**40 is reported as out of range and not cut
// down to 0.
Detection::HoughSettings ParseHough(const py::object& low, const py::object& high,
                                    const py::object& minRadius, const py::object& maxRadius,
                                    const py::object& count, const py::object& minVotes) {
    Detection::HoughSettings s;
    s.low = ParseInt(low, "low");
    s.high = ParseInt(high, "high");
    s.minRadius = ParseInt(minRadius, "min_radius");
    s.maxRadius = ParseInt(maxRadius, "max_radius");
    s.count = ParseInt(count, "count");
    s.minVotes = ParseInt(minVotes, "min_votes");
    return s;
}

CircleFinder::Options ParseFinder(const py::object& minRadius, const py::object& maxRadius,
                                  const py::object& maxCount, const py::object& sensitivity,
                                  const py::object& polarity) {
    Detection::FinderSettings s;
    // None leaves the has flag false, and CheckFinder then keeps the finder's own default for that
    // setting.
    if (!minRadius.is_none()) {
        s.hasMinRadius = true;
        s.minRadius = ParseNumber(minRadius, "min_radius");
    }
    if (!maxRadius.is_none()) {
        s.hasMaxRadius = true;
        s.maxRadius = ParseNumber(maxRadius, "max_radius");
    }
    if (!maxCount.is_none()) {
        s.hasMaxCount = true;
        s.maxCount = ParseInt(maxCount, "max_count");
    }
    if (!sensitivity.is_none()) {
        s.hasSensitivity = true;
        s.sensitivity = ParseNumber(sensitivity, "sensitivity");
    }
    // Unlike the other options, polarity has no None form: its default is the string "any".
    if (!py::isinstance<py::str>(polarity)) {
        RaiseType("polarity must be a str, not " + TypeName(polarity));
    }
    const std::string name = py::str(polarity);
    if (name == "any") {
        s.polarity = CircleFinder::eAnyPolarity;
    } else if (name == "bright") {
        s.polarity = CircleFinder::eBrightOnDark;
    } else if (name == "dark") {
        s.polarity = CircleFinder::eDarkOnBright;
    } else {
        RaiseValue("polarity must be 'any', 'bright' or 'dark', not '" + name + "'");
    }
    CircleFinder::Options options;
    std::string message;
    // Raise takes message by reference, so it sees the text CheckFinder writes whichever argument
    // is evaluated first. Bad options are thus refused before the finder starts.
    Raise(Detection::CheckFinder(s, &options, &message), message);
    return options;
}

// Parses under the GIL, works without it, then copies the circles into a new structured array in
// the order the finder gave them.
py::array FindCircles(const py::object& image, const py::object& minRadius, const py::object& maxRadius,
                      const py::object& maxCount, const py::object& sensitivity, const py::object& polarity) {
    const ImageArgument input = ParseImage(image);
    const CircleFinder::Options options = ParseFinder(minRadius, maxRadius, maxCount, sensitivity, polarity);
    std::vector<CircleFinder::Circle> circles;
    std::string message;
    Detection::Status status;
    {
        // Nothing inside this block may touch a Python object. The view is plain memory kept alive
        // by input, and the closing brace takes the GIL back before Raise and the array allocation
        // need it. Other Python threads run meanwhile and must not write to the image.
        py::gil_scoped_release release;
        status = Detection::FindCircles(input.view, options, &circles, &message);
    }
    Raise(status, message);
    py::array_t<FinderRow> rows(py::ssize_t(circles.size()));
    FinderRow* out = rows.mutable_data();
    for (size_t i = 0; i < circles.size(); ++i) {
        out[i] =
            FinderRow{circles[i].x, circles[i].y, circles[i].radius, circles[i].score, circles[i].support};
    }
    // The return type is the base class py::array, so the move hands over the reference instead of
    // counting a second one.
    return std::move(rows);
}

py::array HoughCircles(const py::object& image, const py::object& low, const py::object& high,
                       const py::object& minRadius, const py::object& maxRadius, const py::object& count,
                       const py::object& minVotes) {
    const ImageArgument input = ParseImage(image);
    const Detection::HoughSettings settings = ParseHough(low, high, minRadius, maxRadius, count, minVotes);
    Detection::HoughResult result;
    std::string message;
    Detection::Status status;
    {
        py::gil_scoped_release release;
        status = Detection::HoughCircles(input.view, settings, &result, &message);
    }
    Raise(status, message);
    py::array_t<HoughRow> rows(py::ssize_t(result.circles.size()));
    HoughRow* out = rows.mutable_data();
    for (size_t i = 0; i < result.circles.size(); ++i) {
        // The Vec3f carries the radius in z. The votes are parallel to the circles, so one index
        // serves both vectors.
        const Vec3f& c = result.circles[i];
        out[i] = HoughRow{c.x, c.y, c.z, result.votes[i]};
    }
    return std::move(rows);
}

// Copies the points into an (N, 2) array. A new array is contiguous in row order, so flat indexing
// works: point 3 fills out[6] and out[7]. No points give shape (0, 2).
py::array_t<float> PointArray(const std::vector<Vec2f>& points) {
    py::array_t<float> array({py::ssize_t(points.size()), py::ssize_t(2)});
    float* out = array.mutable_data();
    for (size_t i = 0; i < points.size(); ++i) {
        out[2 * i] = points[i].x;
        out[2 * i + 1] = points[i].y;
    }
    return array;
}

py::tuple CannyPoints(const py::object& image, const py::object& low, const py::object& high, bool smooth) {
    const ImageArgument input = ParseImage(image);
    // Parsed here because it needs the interpreter; the ranges are checked by
    // Detection::CannyPoints after the GIL is released.
    const int64_t lowValue = ParseInt(low, "low");
    const int64_t highValue = ParseInt(high, "high");
    Detection::EdgePoints result;
    std::string message;
    Detection::Status status;
    {
        py::gil_scoped_release release;
        status = Detection::CannyPoints(input.view, lowValue, highValue, smooth, &result, &message);
    }
    Raise(status, message);
    return py::make_tuple(PointArray(result.points), PointArray(result.directions));
}

py::array ReadImage(const py::object& path) {
    // os.fsencode takes str, bytes and path objects and raises TypeError for anything else, so no
    // type check is needed here.
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    const std::string name = encoded;
    // The path goes on as a C string, which ends at the first null byte: "a.png\0b" would open
    // a.png.
    if (name.find('\0') != std::string::npos) {
        RaiseValue("path must not contain a null byte");
    }
    Detection::ReadResult result;
    std::string message;
    Detection::Status status;
    {
        py::gil_scoped_release release;
        status = Detection::ReadImage(name.c_str(), &result, &message);
    }
    // Handled before Raise, which knows neither the file name nor the errno and could give just a
    // plain OSError.
    if (status == Detection::eUnreadable) {
        const py::object filename = py::module_::import("os").attr("fsdecode")(encoded);
        // A non-zero errno means that opening failed. Given errno, text and file name, Python's
        // OSError constructor picks the subclass itself, so ENOENT gives a FileNotFoundError. An
        // errno of 0 means the file opened but was not decoded, and the message alone tells why.
        const py::object error =
            result.errorNumber != 0
                ? py::module_::import("builtins").attr("OSError")(result.errorNumber, message, filename)
                : py::module_::import("builtins")
                      .attr("OSError")("cannot read " + std::string(py::repr(filename)) + ": " + message);
        // The type is taken from the object, not fixed to OSError, so that the chosen subclass
        // reaches the caller.
        PyErr_SetObject(py::type::handle_of(error).ptr(), error.ptr());
        throw py::error_already_set();
    }
    Raise(status, message);
    // Rows come first, as in ParseImage, so a returned array can be passed straight back in. Grey
    // files get no third axis.
    std::vector<py::ssize_t> shape = {result.height, result.width};
    if (result.channels == 3) {
        shape.push_back(3);
    }
    py::array_t<uint8_t> array(shape);
    if (!result.pixels.empty()) {
        // Both sides hold height * width * channels bytes without gaps: a colour image 4 wide and
        // 2 high has shape (2, 4, 3) and 24 bytes.
        memcpy(array.mutable_data(), result.pixels.data(), result.pixels.size());
    }
    return std::move(array);
}

// For the tests: where the toolkit would read the image's pixels.
uintptr_t PixelAddress(const py::object& image) {
    // For a contiguous array this is the array's own data address, which shows that no copy was
    // made. The parsed argument is gone on return, so the number is for comparing, not for reading
    // through.
    return reinterpret_cast<uintptr_t>(ParseImage(image).view.pixels);
}

// For the benchmark: the mean seconds per call of the toolkit's work alone, timed in C++ on the
// image exactly as the functions above hand it over.
double TimeHough(const py::object& image, int repeats, const py::object& low, const py::object& high,
                 const py::object& minRadius, const py::object& maxRadius, const py::object& count,
                 const py::object& minVotes) {
    const ImageArgument input = ParseImage(image);
    const Detection::HoughSettings settings = ParseHough(low, high, minRadius, maxRadius, count, minVotes);
    // Declared after input, so it is destroyed first: the GIL is held again when input drops its
    // reference to the array. The rest of the body uses C++ values alone.
    py::gil_scoped_release release;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
        // Built anew in each round, so the timing includes allocating and freeing the result, as a
        // real call does.
        Detection::HoughResult result;
        std::string message;
        Detection::HoughCircles(input.view, settings, &result, &message);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // With repeats at 0 or below the loop does not run, and dividing by 1 avoids a division by
    // zero.
    return elapsed.count() / (repeats > 0 ? repeats : 1);
}

double TimeFinder(const py::object& image, int repeats) {
    const ImageArgument input = ParseImage(image);
    // The finder's defaults, as find_circles uses them when no option is given.
    const CircleFinder::Options options;
    py::gil_scoped_release release;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
        std::vector<CircleFinder::Circle> circles;
        std::string message;
        Detection::FindCircles(input.view, options, &circles, &message);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (repeats > 0 ? repeats : 1);
}

// Shown by Python's help. The defaults it quotes belong to the finder, so a change there must be
// repeated here.
const char kFindCirclesDoc[] = R"doc(Find circles with the toolkit's circle finder.

image: a 2-D uint8 array (grey) or an (H, W, 3) uint8 array (RGB). A C-contiguous array is read
in place; any other is copied once.
min_radius, max_radius: the radius range in pixels; None keeps the finder's defaults (4, and half
    the image's shorter side).
max_count: the most circles to return, the best first; None returns every circle found.
sensitivity: 0 to 1, higher keeps weaker circles; None keeps the finder's default (0.5).
polarity: 'any', 'bright' (bright discs on a darker background) or 'dark' (the other way round).

Returns a structured array with the fields x, y, r, score (float32) and support (int32, the edge
points that support the circle), sorted by score, best first. Centres are in pixel coordinates
with pixel centres at whole numbers.

Raises TypeError for an image that is not a uint8 ndarray or an option of the wrong type, and
ValueError for a wrong shape, an empty image, one above the toolkit's pixel cap or an option out
of range.)doc";

// The upper bound on count repeats Detection::kMaxHoughCount, which is 1 << 20.
const char kHoughCirclesDoc[] =
    R"doc(Run the demo's detection pipeline: grey conversion, 3 x 3 Gaussian smoothing, Canny edge
points with thresholds low and high, and the circle Hough transform over the radii min_radius to
max_radius (whole pixels), taking up to count circles with at least min_votes votes each.

image: a 2-D uint8 array (grey) or an (H, W, 3) uint8 array (RGB), read in place when
C-contiguous.

Returns a structured array with the fields x, y, r (float32, whole numbers) and votes (int32), in
the order the transform found them, exactly as the C++ toolkit gives them.

Raises TypeError for a wrong type, ValueError for a wrong shape, an empty image, one above the
pixel cap, negative thresholds or radii, min_radius above max_radius, or a count outside
0 .. 2**20.)doc";

const char kCannyPointsDoc[] =
    R"doc(Canny edge points of the image with sub-pixel positions and unit gradient directions.

The image is converted to grey and, with smooth true (the default, as in hough_circles), smoothed
with the 3 x 3 Gaussian before the edges are found; with smooth false the grey image is used as
it is.

Returns (points, directions): two float32 arrays of shape (N, 2), x then y. A direction is
not-a-number where the edge pixel's central differences are both zero.)doc";

const char kReadImageDoc[] = R"doc(Read an image file with the toolkit's readers (BMP, PGM, PPM, PNG, JPEG).

Returns a uint8 array: (H, W) for a grey file, (H, W, 3) RGB for a colour one. Raises OSError when
the file cannot be opened or is not an image the readers take.)doc";

}  // namespace

// The name must match the file name of the built extension, since Python looks for the init
// function PyInit__native. The body runs once, at import.
PYBIND11_MODULE(_native, m) {
    m.doc() = "The compiled part of houghcircles; use the functions of the houghcircles package.";
    // Must run before the first array_t of the row type is made, which would otherwise fail for
    // want of a dtype. The member names become the field names that Python sees.
    PYBIND11_NUMPY_DTYPE(FinderRow, x, y, r, score, support);
    PYBIND11_NUMPY_DTYPE(HoughRow, x, y, r, votes);

    // The options arrive as plain objects, so the parsers above produce the error texts instead of
    // pybind11's signature mismatch. After kw_only they cannot be passed by position.
    m.def("find_circles", &FindCircles, kFindCirclesDoc, py::arg("image"), py::kw_only(),
          py::arg("min_radius") = py::none(), py::arg("max_radius") = py::none(),
          py::arg("max_count") = py::none(), py::arg("sensitivity") = py::none(),
          py::arg("polarity") = "any");
    // These defaults repeat the initialisers of HoughSettings. ParseHough overwrites each field,
    // so the values here are the ones in force for Python callers; change both together, and
    // _time_hough below.
    m.def("hough_circles", &HoughCircles, kHoughCirclesDoc, py::arg("image"), py::kw_only(),
          py::arg("low") = 50, py::arg("high") = 200, py::arg("min_radius") = 105,
          py::arg("max_radius") = 115, py::arg("count") = 1, py::arg("min_votes") = 1);
    // Here low and high may also be passed by position; smooth must be named.
    m.def("canny_points", &CannyPoints, kCannyPointsDoc, py::arg("image"), py::arg("low") = 50,
          py::arg("high") = 200, py::kw_only(), py::arg("smooth") = true);
    m.def("read_image", &ReadImage, kReadImageDoc, py::arg("path"));

    m.def("_pixel_address", &PixelAddress, py::arg("image"));
    m.def("_time_hough", &TimeHough, py::arg("image"), py::arg("repeats"), py::arg("low") = 50,
          py::arg("high") = 200, py::arg("min_radius") = 105, py::arg("max_radius") = 115,
          py::arg("count") = 1, py::arg("min_votes") = 1);
    m.def("_time_finder", &TimeFinder, py::arg("image"), py::arg("repeats"));
}
