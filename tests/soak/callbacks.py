"""Callbacks of a drawn script: what they do, and the shapes users give them
(closures, bound methods of objects that hold the link, lambdas with
default arguments, classes made inside functions)."""

import textwrap

from .draft import SILENT

RAISED = "RuntimeError: soak: a callback raises on purpose"

# The link's registration, by event: the factory of the handler, or None
# for the connection-status callback.
EVENTS = {
    "rows": "make_live_data_rows_event_handler",
    "header": "make_live_data_header_event_handler",
    "job_done": "make_job_done_event_handler",
    "status": None,
}


def calm_actions(draft, own):
    """Lines a callback of the link `own` may run that end by themselves.
    Requests and disconnects only go to links made before the own one:
    two callbacks that wait on each other's link would wait for ever."""
    earlier = draft.calm_links(lambda plan: plan.number < own.number)
    silent = draft.calm_links(lambda plan: plan.port == SILENT)
    choices = [
        lambda: [f'on_link("{draft.pick(list(draft.links.values())).name}", "is_connected")'],
        lambda: ["gc.collect()"],
        lambda: [f'on_link("{own.name}", "disconnect")'],
        lambda: ["testing.loopback_discovery(200, int(UDP_PORT)).discover()"],
        lambda: [f'on_link("{silent[0].name}", "id", BRIEF)' if silent
                 else "new_link(ml.MarlekLink, SILENT_PORT).id(BRIEF)"],
        # From a callback, a registration never waits.
        lambda: ["spare = Handler.make_live_data_rows_event_handler(lambda rows: None)",
                 f'on_link("{(draft.pick(draft.calm_links()) or own).name}", "set_event_handler", spare)',
                 f'on_link("{(draft.pick(draft.calm_links()) or own).name}", "clear_event_handler", spare)'],
    ]
    if earlier:
        choices += [
            lambda: [f'on_link("{draft.pick(earlier).name}", "get_workstation_status")'],
            lambda: [f'on_link("{draft.pick(earlier).name}", "disconnect")'],
        ]
    return draft.rng.choice(choices)()


def body(draft, own, wild_lines=()):
    lines = [line for _ in range(draft.rng.randint(0, 2)) for line in calm_actions(draft, own)]
    if draft.rng.random() < 0.1:
        # The child of a connection's thread; without a job, so that the
        # callback is soon back.
        lines.append(draft.fork(job=False))
    lines += list(wild_lines)
    if draft.rng.random() < 0.15:
        draft.tails.add(RAISED)
        lines.append('raise RuntimeError("soak: a callback raises on purpose")')
    return lines or ["pass"]


def register(draft, own, event, lines):
    """Code that makes a callback of the drawn shape running the lines and
    registers it on the link."""
    number = draft.number()
    factory = EVENTS[event]
    indented = lambda depth: textwrap.indent("\n".join(lines), "    " * depth)

    def registration(callable_text):
        if factory is None:
            return f'links["{own.name}"].set_connection_status_callback({callable_text})'
        return f'h{number} = Handler.{factory}({callable_text})\nlinks["{own.name}"].set_event_handler(h{number})'

    shape = draft.rng.choice(["closure", "bound method", "lambda", "local class"])
    if shape == "bound method":
        # The object holds the link, and the link the object's method: a
        # cycle that only the collector takes apart.
        registered = (f"self.link.set_connection_status_callback(self.on_event)" if factory is None else
                      f"self.handler = Handler.{factory}(self.on_event)\n"
                      f"        self.link.set_event_handler(self.handler)")
        draft.emit(f"""
class Holder{number}:
    def __init__(self, name):
        self.link = links[name]
        {registered}

    def on_event(self, *args):
{indented(2)}


holder{number} = Holder{number}("{own.name}")
""")
        own.holders.append(f"holder{number}")
        return
    if shape == "closure":
        draft.emit(f"""
def make_callback{number}():
    calls = []

    def on_event(*args):
        calls.append(len(args))
{indented(2)}
    return on_event
""")
        code = registration(f"make_callback{number}()")
    elif shape == "lambda":
        draft.emit(f"""
def callback{number}(name, count):
{indented(1)}
""")
        code = registration(f'lambda *args, name="{own.name}", count={number}: callback{number}(name, count)')
    else:
        draft.emit(f"""
def make_callable{number}():
    class OnEvent:
        def __call__(self, *args):
{indented(3)}
    return OnEvent()
""")
        code = registration(f"make_callable{number}()")
    draft.emit(code)
