"""The README's Python code, as a newcomer copies it."""

import ast
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[3] / "README.md"


def section(title):
    """The text of the README's section of this title, up to the next heading."""
    return README.read_text().split(f"### {title}\n", 1)[1].split("\n#", 1)[0]


def python_blocks(text=None):
    """The python code blocks of the text (the whole README by default)."""
    return re.findall(r"```python\n(.*?)```", README.read_text() if text is None else text, flags=re.DOTALL)


def raising_snippet():
    """The raising link's snippet, as a script: it goes on from the README's
    first example, whose `job` it runs."""
    first = ast.parse(python_blocks()[0])
    job = next(ast.unparse(node) for node in first.body
               if isinstance(node, ast.Assign) and ast.unparse(node.targets[0]) == "job")
    snippet = python_blocks(section("Raising instead of returning errors"))[0]
    return "\n".join(["import marlek_link as ml", job, snippet])
