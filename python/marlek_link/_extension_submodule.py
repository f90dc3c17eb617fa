"""Makes a submodule of the extension module the package's own module of
the same name.

Each submodule of the package is a file, so that every type checker finds
a module beside its stub, and `import marlek_link.meas.stop` runs as
imports of ordinary packages do. The file only hands its place in
sys.modules to the extension's submodule, so that `marlek_link.xml` is
`_marlek_link.xml` itself, with the same classes and docstring.
"""

import sys

import _marlek_link


def take_place_of(name: str) -> None:
    """Puts the extension's submodule in the place of the package's module
    `name` ("marlek_link.meas.stop" becomes _marlek_link.meas.stop)."""
    submodule = _marlek_link
    for part in name.split(".")[1:]:
        submodule = getattr(submodule, part)
    sys.modules[name] = submodule
