"""Circle detection on NumPy arrays with the toolkit's detectors.

find_circles    the circle finder: scored, sub-pixel circles with no per-image tuning
hough_circles   the demo's pipeline: grey, 3 x 3 Gaussian, Canny, circle Hough transform
canny_points    the sub-pixel Canny edge points and unit directions
read_image      the toolkit's image readers (BMP, PGM, PPM, PNG, JPEG)

Images are 2-D uint8 arrays (grey) or (H, W, 3) uint8 arrays (RGB). The functions release the GIL
while they work, so threads run them in parallel. houghcircles.batch runs the command-line
program over many files on a Dask cluster.
"""

from ._native import canny_points, find_circles, hough_circles, read_image

__all__ = ["canny_points", "find_circles", "hough_circles", "read_image"]
