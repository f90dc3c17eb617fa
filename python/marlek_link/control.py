"""The extension's submodule control (_marlek_link.control)."""

from ._extension_submodule import take_place_of

take_place_of(__name__)
