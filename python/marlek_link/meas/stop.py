"""The extension's submodule meas.stop (_marlek_link.meas.stop)."""

from .._extension_submodule import take_place_of

take_place_of(__name__)
