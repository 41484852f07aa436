"""The record of everything the simulated servers received, read back through the control port.

Entries carry "t", the seconds since the simulator started, so that tests can see order and
pauses. Received zip files are kept whole beside the record and can be fetched by index.
"""

import copy
import threading
import time

# Bytes of only this many of the latest zips are kept, so long runs do not fill the memory.
KEEP_ZIP_BYTES = 256


class Recorder:
    def __init__(self):
        self._lock = threading.Lock()
        self._started = time.monotonic()
        self.clear()

    def clear(self):
        with self._lock:
            self._data = {
                "sheet": {"connections": [], "starts": [], "zips": [], "stops": [], "errors": [],
                          "tasks": {}},
                "signins": [],
                "calls": [],
                "downloads": [],
                "tls_errors": [],
                "faults": [],
            }
            self._zip_bytes = []

    def now(self):
        return round(time.monotonic() - self._started, 3)

    def add(self, section, entry):
        """Appends an entry to a top-level list; the entry itself is the handle for update()."""
        with self._lock:
            entry.setdefault("t", self.now())
            self._data[section].append(entry)
            return entry

    def add_sheet(self, kind, entry):
        with self._lock:
            entry.setdefault("t", self.now())
            self._data["sheet"][kind].append(entry)
            return entry

    def update(self, entry, **fields):
        """Changes an entry added before; an entry dropped by clear() stays dropped."""
        with self._lock:
            entry.update(fields)

    def fault(self, server, what, **details):
        self.add("faults", dict(server=server, fault=what, **details))

    # Upload tasks, keyed by task id: state per task, whatever connection carried a command.

    def open_task(self, task_id, plan_id, user_id, ticket, connection):
        with self._lock:
            self._data["sheet"]["tasks"][task_id] = {
                "plan_id": plan_id, "user_id": user_id, "ticket": ticket,
                "connection": connection, "zips": [], "refused_zips": [], "stops": 0,
                "closed": None}

    def task_known(self, task_id):
        with self._lock:
            return task_id in self._data["sheet"]["tasks"]

    def add_zip(self, entry, body):
        """Records a received zip (whole or cut short) and keeps its bytes; its index in the
        record, also stored in the entry, fetches them again."""
        with self._lock:
            entry.setdefault("t", self.now())
            zips = self._data["sheet"]["zips"]
            index = len(zips)
            entry["index"] = index
            zips.append(entry)
            self._zip_bytes.append(bytes(body))
            if index >= KEEP_ZIP_BYTES:
                self._zip_bytes[index - KEEP_ZIP_BYTES] = None
            task = self._data["sheet"]["tasks"].get(entry.get("task_id"))
            if task is not None and entry.get("complete"):
                task["refused_zips" if entry.get("closed_task") else "zips"].append(index)
            return index

    def task_closed(self, task_id):
        with self._lock:
            task = self._data["sheet"]["tasks"].get(task_id)
            return task is not None and task["closed"] is not None

    def count_stop(self, task_id):
        with self._lock:
            task = self._data["sheet"]["tasks"].get(task_id)
            if task is None:
                return False
            task["stops"] += 1
            # The first stop closes the task: later zips for it are refused.
            if task["closed"] is None:
                task["closed"] = self.now()
            return True

    def zip_bytes(self, index):
        with self._lock:
            if 0 <= index < len(self._zip_bytes):
                return self._zip_bytes[index]
            return None

    def snapshot(self):
        with self._lock:
            return copy.deepcopy(self._data)
