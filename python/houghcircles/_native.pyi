import os
from typing import Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

_Image = npt.NDArray[np.uint8]
_Points = npt.NDArray[np.float32]

def find_circles(
    image: _Image,
    *,
    min_radius: Optional[float] = None,
    max_radius: Optional[float] = None,
    max_count: Optional[int] = None,
    sensitivity: Optional[float] = None,
    polarity: str = "any",
) -> np.ndarray: ...
def hough_circles(
    image: _Image,
    *,
    low: int = 50,
    high: int = 200,
    min_radius: int = 105,
    max_radius: int = 115,
    count: int = 1,
    min_votes: int = 1,
) -> np.ndarray: ...
def canny_points(image: _Image, low: int = 50, high: int = 200, *, smooth: bool = True) -> Tuple[_Points, _Points]: ...
def read_image(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]) -> _Image: ...
def _pixel_address(image: _Image) -> int: ...
def _time_hough(
    image: _Image,
    repeats: int,
    low: int = 50,
    high: int = 200,
    min_radius: int = 105,
    max_radius: int = 115,
    count: int = 1,
    min_votes: int = 1,
) -> float: ...
def _time_finder(image: _Image, repeats: int) -> float: ...
