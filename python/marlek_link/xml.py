"""The extension's submodule xml (_marlek_link.xml)."""

from ._extension_submodule import take_place_of

take_place_of(__name__)
