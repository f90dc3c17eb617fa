"""The extension's submodule meas (_marlek_link.meas)."""

from .._extension_submodule import take_place_of

# Its child first, while this module is still the package that holds it;
# later imports of marlek_link.meas.stop find it in sys.modules.
from . import stop  # noqa: F401

take_place_of(__name__)
