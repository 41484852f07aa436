"""Fault knobs: what each simulated server should do wrong, set through the control port.

Every server has its own set of knobs. A knob that is absent is off. The optional "times" knob of
a server limits how often its faults take effect: each request or reply that a fault changes
counts once, and when the count runs out all knobs of that server are cleared.
"""

import threading

NUMBER = (int, float)
SIGNED = {"length_mismatch"}  # the only knob that may be negative

SIGNIN_FAULTS = ("redirect", "html_error", "brace_in_header", "numeric_code", "large_id",
                 "stall", "refuse", "huge", "huge_announced")
HOMEWORK_FAULTS = ("http_error", "empty", "array", "success_false", "not_json", "stall", "close",
                   "huge")

# server -> knob -> (accepted types, allowed values or None)
KNOWN = {
    "sheet": {
        "refuse": (bool, None),
        "close_after_bytes": (int, None),
        "short_start_reply": (int, None),
        "reply_delay": (NUMBER, None),
        "no_stop_reply": (bool, None),
        "split_reply": (int, None),
        "split_pause": (NUMBER, None),
        "stop_reply_delay": (NUMBER, None),
        "stall_connection": (int, None),
        "times": (int, None),
    },
    "signin": {
        "fault": (str, SIGNIN_FAULTS),
        "stall_seconds": (NUMBER, None),
        "redirect_to": (str, None),
        "huge_bytes": (int, None),
        "times": (int, None),
    },
    "homework": {
        "fault": (str, HOMEWORK_FAULTS),
        "only_call": (str, None),
        "stall_seconds": (NUMBER, None),
        "stall_until_changed": (bool, None),
        "huge_bytes": (int, None),
        "times": (int, None),
    },
    "files": {
        "head_no_length": (bool, None),
        "length_mismatch": (int, None),
        "status": (int, None),
        "slow_body": (NUMBER, None),
        "cut_body_after": (int, None),
        "endless_body": (bool, None),
        "extra_body": (int, None),
        "stall": (NUMBER, None),
        "only_path": (str, None),
        "times": (int, None),
    },
}


class Knobs:
    def __init__(self):
        self._lock = threading.Lock()
        self._values = {server: {} for server in KNOWN}
        self._epochs = {server: 0 for server in KNOWN}
        self._listeners = []

    def add_listener(self, callback):
        """callback(server) runs after the knobs of that server changed."""
        self._listeners.append(callback)

    def set(self, changes):
        """Merges {server: {knob: value or None}}; None switches a knob off.

        Raises ValueError, and changes nothing, when a server, knob or value is unknown."""
        if not isinstance(changes, dict):
            raise ValueError("knobs must be a JSON object of servers")
        for server, knobs in changes.items():
            if server not in KNOWN:
                raise ValueError("unknown server %r" % server)
            if not isinstance(knobs, dict):
                raise ValueError("knobs of %r must be a JSON object" % server)
            for name, value in knobs.items():
                _check(server, name, value)
        with self._lock:
            for server, knobs in changes.items():
                for name, value in knobs.items():
                    if value is None:
                        self._values[server].pop(name, None)
                    else:
                        self._values[server][name] = value
                self._epochs[server] += 1
        for server in changes:
            self._notify(server)

    def clear(self):
        with self._lock:
            for server in KNOWN:
                self._values[server] = {}
                self._epochs[server] += 1
        for server in KNOWN:
            self._notify(server)

    def get(self, server):
        with self._lock:
            return dict(self._values[server])

    def epoch(self, server):
        with self._lock:
            return self._epochs[server]

    def snapshot(self):
        with self._lock:
            return {server: dict(values) for server, values in self._values.items()}

    def claim(self, server, applies):
        """Returns the server's knobs when applies(knobs) is true, counting one use of "times";
        otherwise None. Check and count are one step, so a fault limited to one use is taken
        by exactly one request."""
        with self._lock:
            values = self._values[server]
            if not applies(values):
                return None
            taken = dict(values)
            times = values.get("times")
            cleared = False
            if times is not None:
                if times <= 1:
                    self._values[server] = {}
                    self._epochs[server] += 1
                    cleared = True
                else:
                    values["times"] = times - 1
        if cleared:
            self._notify(server)
        return taken

    def _notify(self, server):
        for callback in self._listeners:
            callback(server)


def _check(server, name, value):
    if name not in KNOWN[server]:
        raise ValueError("unknown knob %r of %r" % (name, server))
    if value is None:
        return
    types, allowed = KNOWN[server][name]
    # bool is an int in Python; a knob that wants a number must not take true/false.
    if isinstance(value, bool) and types is not bool:
        raise ValueError("knob %s.%s takes a number or text, not %r" % (server, name, value))
    if not isinstance(value, types):
        raise ValueError("knob %s.%s has the wrong type: %r" % (server, name, value))
    if allowed is not None and value not in allowed:
        raise ValueError("knob %s.%s must be one of %s" % (server, name, ", ".join(allowed)))
    if isinstance(value, NUMBER) and not isinstance(value, bool) and value < 0 \
            and name not in SIGNED:
        raise ValueError("knob %s.%s must not be negative" % (server, name))
