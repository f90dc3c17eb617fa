"""marlek_link library enabling programmatic control of Marlek TQ5 potentiostats.

Re-exports the extension module ``_marlek_link``; each of its submodules is
a module of this package too (see _extension_submodule.py), so that
``import marlek_link.meas.stop`` and ``from marlek_link.control import ...``
work like imports of ordinary packages.
"""

import _marlek_link

# Before the star import, which would bind these names to the same modules
# without loading the package's files for them.
from . import calibration, control, meas, xml  # noqa: F401
from _marlek_link import *  # noqa: F401,F403

__doc__ = _marlek_link.__doc__
__version__ = _marlek_link.MarlekLink.get_library_revision()
# Every public name of the extension module, its submodules included, so
# that help() and dir() show the whole API.
__all__ = sorted(name for name in vars(_marlek_link) if not name.startswith("_"))
