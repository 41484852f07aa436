"""A small client for the simulator's control port, and a helper that runs the simulator as a
child process. Standard library only; import it from tests and scripts:

    with SimulatorProcess() as sim:
        sim.client.set_knobs({"sheet": {"short_start_reply": 10}})
        ... point the programs at sim.ports["sheet"], sim.ports["invoke_url"], ...
        record = sim.client.record()
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SIMULATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ombisim.py")


class SimulatorError(Exception):
    pass


class SimClient:
    def __init__(self, control_url, timeout=10):
        self.base = control_url.rstrip("/")
        self.timeout = timeout

    @classmethod
    def from_ports_file(cls, path, timeout=10):
        with open(path, encoding="utf-8") as f:
            return cls(json.load(f)["control_url"], timeout)

    def _request(self, method, path, value=None, raw=False):
        body = None if value is None else json.dumps(value).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=body, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=self.timeout) as answer:
                content = answer.read()
        except urllib.error.HTTPError as error:
            raise SimulatorError("%s %s: %d %s" % (method, path, error.code,
                                                   error.read().decode("utf-8", "replace")))
        return content if raw else json.loads(content.decode("utf-8"))

    def ports(self):
        return self._request("GET", "/ports")

    def record(self):
        return self._request("GET", "/record")

    def clear_record(self):
        return self._request("POST", "/record/clear", {})

    def knobs(self):
        return self._request("GET", "/knobs")

    def set_knobs(self, changes):
        """changes: {server: {knob: value or None}}; returns all knobs that are on."""
        return self._request("POST", "/knobs", changes)

    def data(self):
        return self._request("GET", "/data")

    def set_data(self, changes):
        return self._request("POST", "/data", changes)

    def reset(self):
        return self._request("POST", "/reset", {})

    def drop_sheet_connections(self):
        return self._request("POST", "/sheet/drop", {})["dropped"]

    def zip_bytes(self, index):
        return self._request("GET", "/sheet/zips/%d" % index, raw=True)

    def shutdown(self):
        return self._request("POST", "/shutdown", {})

    def wait_for(self, condition, timeout=10, interval=0.05):
        """Polls the record until condition(record) is true; returns that record."""
        deadline = time.monotonic() + timeout
        while True:
            record = self.record()
            if condition(record):
                return record
            if time.monotonic() > deadline:
                raise SimulatorError("condition not met within %s s" % timeout)
            time.sleep(interval)


class SimulatorProcess:
    """Runs ombisim.py as a child process; ports holds the content of its ports file."""

    def __init__(self, *args, python=None):
        self.args = list(args)
        self.python = python or sys.executable
        self.process = None
        self.ports = None
        self.client = None
        self._folder = None

    def start(self, timeout=10):
        self._folder = tempfile.TemporaryDirectory(prefix="ombisim-")
        self.ports_file = os.path.join(self._folder.name, "ports.json")
        self.log_file = os.path.join(self._folder.name, "ombisim.log")
        with open(self.log_file, "wb") as log:
            self.process = subprocess.Popen(
                [self.python, SIMULATOR, "--ports-file", self.ports_file] + self.args,
                stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.ports_file):
            if self.process.poll() is not None:
                with open(self.log_file, encoding="utf-8", errors="replace") as log:
                    error = log.read()
                self._cleanup()
                raise SimulatorError("simulator ended at start: %s" % error.strip())
            if time.monotonic() > deadline:
                self.stop()
                raise SimulatorError("simulator did not start within %s s" % timeout)
            time.sleep(0.02)
        with open(self.ports_file, encoding="utf-8") as f:
            self.ports = json.load(f)
        self.client = SimClient(self.ports["control_url"])
        return self.ports

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Stops the simulator with the signal (None: waits for it to end, as after a shutdown
        request) and returns its exit code."""
        if self.process is None:
            return None
        if sig is not None and self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        self._cleanup()
        return code

    def _cleanup(self):
        if self._folder is not None:
            self._folder.cleanup()
            self._folder = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
