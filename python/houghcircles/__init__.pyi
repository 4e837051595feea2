from ._native import canny_points as canny_points
from ._native import find_circles as find_circles
from ._native import hough_circles as hough_circles
from ._native import read_image as read_image

__all__ = ["canny_points", "find_circles", "hough_circles", "read_image"]
