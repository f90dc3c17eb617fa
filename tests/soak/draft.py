"""What the generator knows about the script it is writing: its lines so
far, and the links the script holds at this point of its main thread."""

import dataclasses
import itertools
import textwrap

# The port names of the prelude.
PORT, ENDLESS, SILENT = "PORT", "ENDLESS_PORT", "SILENT_PORT"
HUNG, LEAVING = "HUNG_PORT", "LEAVING_PORT"
# What a forked child calls on a link it inherited: the prelude's CALLS, or
# a method without arguments.
INHERITED_CALLS = ["status", "do_job", "connect", "id", "is_connected", "disconnect",
                   "cancel_pending_operations", "get_connection_status"]


@dataclasses.dataclass
class LinkPlan:
    number: int
    cls: str
    port: str
    # Calm: its callbacks only make calls that end by themselves, so the
    # main thread may register on it, disconnect it or let go of it
    # without waiting forever. The others belong to the callbacks that
    # wait on them, or wait themselves.
    calm: bool = True
    # A thread of the script keeps calling it.
    busy: bool = False
    # Objects of the script that hold it (dropped with it).
    holders: list = dataclasses.field(default_factory=list)

    @property
    def name(self):
        return f"l{self.number}"


class Draft:
    def __init__(self, rng, forks, shapes=frozenset()):
        self.rng = rng
        self.forks = forks
        # The shapes drawn beyond the plain ones.
        self.shapes = shapes
        self.lines = []
        self.links = {}
        self.numbers = itertools.count(1)
        # Last lines of the tracebacks that the script raises on purpose.
        self.tails = set()
        # Lines the library writes to standard error as the script makes it.
        self.stderr_lines = set()
        self.plain_threads = False
        self.timer = False
        # What the exit may take beyond the usual: the longest callback that
        # may run then.
        self.exit_allowance_s = 0.0

    def number(self):
        return next(self.numbers)

    def emit(self, text):
        self.lines.append(textwrap.dedent(text).strip("\n"))

    def add_link(self, port, calm=True, cls=None):
        plan = LinkPlan(self.number(), cls or self.rng.choice(["ml.MarlekLink", "ml.MarlekLinkExc"]), port, calm)
        self.links[plan.name] = plan
        return plan

    def calm_links(self, where=lambda plan: True):
        return [plan for plan in self.links.values() if plan.calm and where(plan)]

    def pick(self, plans):
        return self.rng.choice(plans) if plans else None

    def fork(self, job=True, main_thread=False):
        """A call that forks, with a link for the child to call on (which
        may be gone by then); without forks, a call that does nothing. A
        child forked by the script's main thread may end through the
        interpreter's exit."""
        if not self.forks:
            return "pass"
        own = self.pick(list(self.links.values()))
        call = (f'fork_and_wait("{own.name if own else ""}", "{self.rng.choice(INHERITED_CALLS)}"'
                + ("" if job else ", job=False"))
        if main_thread and "fork-exits" in self.shapes:
            ending = self.rng.choice(["os._exit", "sys.exit", "raises"])
            if ending == "raises":
                self.tails.add("RuntimeError: soak: a forked child ends by raising")
            call += f', ending="{ending}"'
        return call + ")"
