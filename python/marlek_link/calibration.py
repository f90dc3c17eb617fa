"""The extension's submodule calibration (_marlek_link.calibration)."""

from ._extension_submodule import take_place_of

take_place_of(__name__)
