"""The Python code of the README and of its reference pages (docs/), as a
newcomer copies it."""

import ast
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[3]
README = ROOT / "README.md"
# The README first: the pages go on from its first script.
PAGES = [README, *sorted((ROOT / "docs").glob("*.md"))]


def page(name):
    """The text of a reference page, such as "python.md"."""
    return (ROOT / "docs" / name).read_text()


def section(title, text):
    """The text of the section of this title, up to the next heading."""
    return re.split(r"^#+ " + re.escape(title) + "\n", text, maxsplit=1, flags=re.MULTILINE)[1].split("\n#", 1)[0]


def python_blocks(text):
    """The python code blocks of the text."""
    return re.findall(r"```python\n(.*?)```", text, flags=re.DOTALL)


def all_python_blocks():
    """Every python code block of the README and the pages, in their order."""
    return [block for path in PAGES for block in python_blocks(path.read_text())]


def first_script():
    """The quick start's first script."""
    return python_blocks(README.read_text())[0]


def raising_snippet():
    """The raising link's snippet, as a script: it goes on from the README's
    first script, whose host, port and `job` it uses."""
    first = ast.parse(first_script())
    kept = [ast.unparse(node) for node in first.body
            if isinstance(node, (ast.Import, ast.Assign))
            and (isinstance(node, ast.Import) or ast.unparse(node.targets[0]) in ("(host, port)", "job"))]
    snippet = python_blocks(section("Raising instead of returning errors", page("python.md")))[0]
    return "\n".join([*kept, snippet])
