"""Writes the type stubs of the extension module _marlek_link, read from the
built module, and those of the package marlek_link, which re-exports it:

    python generate_stubs.py MODULE_STUBS PACKAGE_STUBS

MODULE_STUBS receives _marlek_link/ (installed as _marlek_link-stubs),
PACKAGE_STUBS the .pyi files of marlek_link and of its submodules, so that
`import marlek_link.meas.stop` type-checks as it runs.

The generator (pybind11-stubgen) reads the signatures pybind11 writes into
the docstrings, which do not tell a type checker all it needs:

- A class registered after the function that names it appears under its C++
  name ("ErrorObject", "MXml::MarlekFileInfo"), as the module's fixed order
  of registration makes it. Such a name is resolved to the one class of the
  module tree with that name.
- A duration parameter shows datetime.timedelta, which is what help() is to
  say, yet both duration conversions of the module also take a float number
  of seconds; the stubs accept both.
- The exception type is made with the C API and gets its attribute `error`
  only when it is raised; the stubs declare it.
- An enumeration's members are written as class variables of the
  enumeration's type, which pyright reads as Any, followed by an untyped
  `__new__`. The stubs give each member its value instead, as every checker
  reads an enumeration's members, and leave `__new__` to enum.Enum.
- A file name shows a bare os.PathLike, which checkers read as partly
  unknown; the conversion takes a path of text or of bytes.
- A class bound over a C++ variant (ErrorParameter) shows the variant's
  Python values as the type of `self` of its methods, which is always an
  instance of the class.
- A comparison operator shows the one type it compares with, where object
  declares `object`; any other operand gets NotImplemented, so Python falls
  back to identity, and the stubs take `object`. An unhashable class's
  `__hash__ = None` is declared as typeshed declares it.
- Constructor overloads all return None, so their order decides nothing for
  a checker; one taking any Iterable is registered first (it must see a
  generator before the others would exhaust it) and would hide those taking
  a Sequence, so the stubs put it last.
- The raising link inherits the returning link's methods, whose results are
  a value or an ErrorObject; those the raising link's core overrides raise
  instead, so its stub declares them with the value type alone.
- The generator adds an `__all__` to every module, which the extension's
  modules do not have; the stubs leave it out, as the modules do.

Whatever the generator still cannot resolve fails the build, so that no
signature silently turns into Any.
"""

from __future__ import annotations

import enum
import importlib
import inspect
import pathlib
import re
import sys
import types

from pybind11_stubgen import CLIArgs, Printer, Writer, arg_parser, run, stub_parser_from_args
from pybind11_stubgen.parser.interface import IParser
from pybind11_stubgen.structs import (
    Argument, Attribute, Docstring, Field, Function, Identifier, Method, QualifiedName, ResolvedType, Value,
)

MODULE = "_marlek_link"
PACKAGE = "marlek_link"

# A C++ or Python name that is not part of a dotted or "::" chain.
NATIVE_NAME = re.compile(r"(?<![\w.:])[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*(?![\w.:])")
TIMEDELTA = QualifiedName.from_str("datetime.timedelta")
# Not through the parser, which reads pybind11's "object" as typing.Any.
OBJECT = QualifiedName.from_str("object")
# A path parameter as the generator writes it, without its string type.
BARE_PATH_LIKE = re.compile(r"\bos\.PathLike\b(?!\[)")


def module_tree(module: types.ModuleType) -> list[types.ModuleType]:
    """The module and its submodules, parents first."""
    tree = [module]
    for value in vars(module).values():
        if inspect.ismodule(value) and value.__name__.startswith(module.__name__ + "."):
            tree.extend(module_tree(value))
    return tree


def own_classes(tree: list[types.ModuleType]):
    """(module, class) for every class registered into a module of the tree."""
    for module in tree:
        for value in vars(module).values():
            if inspect.isclass(value) and value.__module__ == module.__name__:
                yield module, value


def classes_by_name(tree: list[types.ModuleType]) -> dict[str, str | None]:
    """Full Python name of each class by its short name; None where two
    classes share a short name, which then stays unresolved."""
    found: dict[str, str | None] = {}
    for module, cls in own_classes(tree):
        full = f"{module.__name__}.{cls.__qualname__}"
        found[cls.__name__] = full if found.get(cls.__name__, full) == full else None
    return found


class ResolveNativeNames(IParser):
    classes: dict[str, str | None] = {}

    def parse_annotation_str(self, annotation_str: str):
        annotation_str = BARE_PATH_LIKE.sub("os.PathLike[str] | os.PathLike[bytes]", annotation_str)
        return super().parse_annotation_str(NATIVE_NAME.sub(self._python_name, annotation_str))

    def _python_name(self, match: re.Match[str]) -> str:
        return self.classes.get(match.group(0).split("::")[-1]) or match.group(0)


class DurationsTakeSeconds(IParser):
    def handle_function(self, path: QualifiedName, func) -> list[Function]:
        functions = super().handle_function(path, func)
        for function in functions:
            for argument in function.args:
                if isinstance(argument.annotation, ResolvedType) and argument.annotation.name == TIMEDELTA:
                    argument.annotation = self.parse_annotation_str("datetime.timedelta | float")
        return functions


# Attributes that the module gives an instance when it raises it.
RAISED_ATTRIBUTES = {f"{MODULE}.MarlekLinkException": {"error": f"{MODULE}.ErrorObject"}}


class DeclareRaisedAttributes(IParser):
    def handle_class(self, path: QualifiedName, class_: type):
        result = super().handle_class(path, class_)
        if result is None:
            return None
        for name, annotation in RAISED_ATTRIBUTES.get(str(path), {}).items():
            attribute = Attribute(name=Identifier(name), value=None, annotation=self.parse_annotation_str(annotation))
            result.fields.append(Field(attribute=attribute, modifier=None))
        return result


class TypeStaticProperties(IParser):
    """A class constant made by a static property is written as a class
    variable, typed after its value: an empty list gives a bare `list`. The
    property's getter knows the element types."""

    def handle_class_member(self, path: QualifiedName, class_: type, member):
        result = super().handle_class_member(path, class_, member)
        static = class_.__dict__.get(str(path[-1]))
        if (isinstance(result, Field) and result.modifier == "static" and isinstance(static, property)
                and static.fget is not None):
            getters = self.handle_function(QualifiedName([*path, Identifier("")]), static.fget)
            if len(getters) == 1 and getters[0].returns is not None:
                result.attribute.annotation = ResolvedType(
                    name=self.parse_annotation_str("typing.ClassVar").name, parameters=[getters[0].returns])
        return result


class EnumMembersAsValues(IParser):
    def handle_class(self, path: QualifiedName, class_: type):
        result = super().handle_class(path, class_)
        if result is None or not issubclass(class_, enum.Enum):
            return result
        members = class_.__members__
        result.fields = [field for field in result.fields if field.attribute.name not in members]
        result.fields += [
            Field(attribute=Attribute(name=Identifier(name), value=Value(repr=repr(member.value), is_print_safe=True)),
                  modifier=None)
            for name, member in members.items()
        ]
        result.methods = [method for method in result.methods if method.function.name != "__new__"]
        return result


class MethodsTakeAnInstance(IParser):
    def handle_method(self, path: QualifiedName, method) -> list[Method]:
        methods = super().handle_method(path, method)
        for found in methods:
            arguments = found.function.args
            if found.modifier is None and arguments and arguments[0].name == "self":
                arguments[0].annotation = None
        return methods


class ComparisonsTakeAnyObject(IParser):
    def handle_class(self, path: QualifiedName, class_: type):
        result = super().handle_class(path, class_)
        if result is None:
            return None
        for name in ("__eq__", "__ne__"):
            found = [method for method in result.methods if method.function.name == name]
            if not found:
                continue
            docs = [str(method.function.doc).strip("\n") for method in found if method.function.doc]
            function = Function(
                name=Identifier(name),
                args=[Argument(name=Identifier("self")),
                      Argument(name=Identifier("other"), annotation=ResolvedType(name=OBJECT))],
                returns=self.parse_annotation_str("bool"),
                doc=Docstring("\n" + "\n\n".join(docs) + "\n") if docs else None,
            )
            position = result.methods.index(found[0])
            result.methods = [method for method in result.methods if method not in found]
            result.methods.insert(position, Method(function=function, modifier=None))
        return result


def takes_an_iterable(function: Function) -> bool:
    return any(isinstance(argument.annotation, ResolvedType)
               and str(argument.annotation.name) == "collections.abc.Iterable" for argument in function.args)


class IterableOverloadsLast(IParser):
    def handle_class(self, path: QualifiedName, class_: type):
        result = super().handle_class(path, class_)
        if result is None:
            return None
        constructors = [method for method in result.methods if method.function.name == "__init__"]
        if len(constructors) > 1:
            others = [method for method in result.methods if method.function.name != "__init__"]
            constructors.sort(key=lambda method: takes_an_iterable(method.function))
            result.methods = constructors + others
        return result


RAISING_LINK = f"{MODULE}.MarlekLinkExc"
# The returning link's methods whose core operation the raising link
# overrides to raise; the others (id among them) return their error.
RAISING_INHERITED = (
    "connect", "get_settings", "get_workstation_info", "get_workstation_status", "create_resource",
    "create_resource_from_file", "append_to_resource", "retrieve_resource", "download_resource_to_file",
    "delete_resource", "get_available_resources", "get_updated_resource_info",
)


class RaisingLinkReturnsValues(IParser):
    def handle_class(self, path: QualifiedName, class_: type):
        result = super().handle_class(path, class_)
        if result is None or str(path) != RAISING_LINK:
            return result
        error = self.parse_annotation_str(f"{MODULE}.ErrorObject")
        base = class_.__base__
        base_path = QualifiedName([*path[:-1], Identifier(base.__name__)])
        own = {method.function.name for method in result.methods}
        for name in RAISING_INHERITED:
            assert name not in own, f"{name} is no longer inherited by the raising link"
            for method in self.handle_method(QualifiedName([*base_path, Identifier(name)]), base.__dict__[name]):
                returns = method.function.returns
                # A result that is an ErrorObject alone stays one: the
                # raising link returns the success object there.
                if not (isinstance(returns, ResolvedType) and str(returns.name) == "typing.Union"
                        and error in (returns.parameters or [])):
                    continue
                values = [part for part in returns.parameters if part != error]
                method.function.returns = values[0] if len(values) == 1 else ResolvedType(
                    name=returns.name, parameters=values)
                first_line = str(method.function.doc or "").strip("\n").splitlines()[0]
                method.function.doc = Docstring(
                    f"\n{first_line}\n\n    Raises :class:`marlek_link.MarlekLinkException` on failure.\n")
                result.methods.append(method)
        return result


class ModulesWithoutAll(IParser):
    def handle_module(self, path: QualifiedName, module: types.ModuleType):
        result = super().handle_module(path, module)
        if result is not None and not hasattr(module, "__all__"):
            result.attributes = [attribute for attribute in result.attributes if attribute.name != "__all__"]
        return result


class StubPrinter(Printer):
    def print_attribute(self, attr: Attribute) -> list[str]:
        # As typeshed declares an unhashable class: object's __hash__ is a
        # method, and None is what such a class assigns to it.
        if attr.name == "__hash__" and attr.value is not None and attr.value.repr == "None":
            return [f"__hash__: {self.print_annotation(attr.annotation)}  # type: ignore[assignment]"]
        return super().print_attribute(attr)


def write_module_stubs(tree: list[types.ModuleType], output: pathlib.Path) -> None:
    args = arg_parser().parse_args(["--exit-code", "-o", str(output), MODULE], namespace=CLIArgs())
    generated = type(stub_parser_from_args(args))

    class Parser(ResolveNativeNames, DurationsTakeSeconds, TypeStaticProperties, DeclareRaisedAttributes,
                 EnumMembersAsValues, MethodsTakeAnInstance, ComparisonsTakeAnyObject, IterableOverloadsLast,
                 RaisingLinkReturnsValues, ModulesWithoutAll, generated):
        pass

    parser = Parser()
    parser.classes = classes_by_name(tree)
    # Default values show enumeration members by their class's short name.
    parser.set_pybind11_enum_locations({
        re.compile(f"^{cls.__name__}$"): module.__name__
        for module, cls in own_classes(tree) if issubclass(cls, enum.Enum)
    })
    run(parser, StubPrinter(invalid_expr_as_ellipses=True), [MODULE], str(output), root_suffix=None, dry_run=False,
        writer=Writer())


def package_stub(module: types.ModuleType, extra: list[str]) -> str:
    """A stub that re-exports every public name of `module`, its submodules
    as the package's own."""
    names = sorted(name for name in vars(module) if not name.startswith("_"))
    submodules = [name for name in names if inspect.ismodule(getattr(module, name))]
    lines = [f'"""{module.__doc__ or ""}"""']
    exported = [name for name in names if name not in submodules]
    if exported:
        lines.append(f"from {module.__name__} import (")
        lines += [f"    {name} as {name}," for name in exported]
        lines.append(")")
    if submodules:
        lines.append(f"from . import {', '.join(f'{name} as {name}' for name in submodules)}")
    return "\n".join(lines + extra) + "\n"


def write_package_stubs(tree: list[types.ModuleType], output: pathlib.Path) -> None:
    for module in tree:
        parts = module.__name__.split(".")[1:]
        has_children = any(other.__name__.startswith(module.__name__ + ".") for other in tree)
        if not parts or has_children:
            path = output.joinpath(*parts, "__init__.pyi")
        else:
            path = output.joinpath(*parts[:-1], parts[-1] + ".pyi")
        extra = []
        if module.__name__ == MODULE:
            package = importlib.import_module(PACKAGE)
            extra = ["", "__version__: str", f"__all__: list[str] = {package.__all__!r}"]
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(package_stub(module, extra))


def main() -> None:
    module_output, package_output = map(pathlib.Path, sys.argv[1:3])
    tree = module_tree(importlib.import_module(MODULE))
    write_module_stubs(tree, module_output)
    write_package_stubs(tree, package_output)


if __name__ == "__main__":
    main()
