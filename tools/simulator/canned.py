"""Canned data the simulated platform answers from: accounts, exams, plan ids, update files.

The defaults make the demo work end to end without any set-up: one teacher account, a few exams,
plan ids made as needed and an update description that reports the current version (no update).
"""

import copy
import hashlib
import os
import threading
import uuid
from xml.sax.saxutils import quoteattr

DEFAULT_ACCOUNTS = [{
    "loginName": "teacher",
    "password": "ombi1880",
    "id": 10086,
    "userName": "王老师",
    "photo": "photo/teacher.png",
    "schoolId": 3,
}]

DEFAULT_EXAMS = [
    {"id": 11, "title": "七年级数学期中考试"},
    {"id": 12, "title": "七年级语文第三单元测验"},
    {"id": 13, "title": "八年级英语十月月考"},
    {"id": 14, "title": "九年级物理期末模拟考试"},
]

DEFAULTS = {
    "accounts": DEFAULT_ACCOUNTS,
    "exams": DEFAULT_EXAMS,
    "plan_ids": [],
    "update": {"version": "1.8.8.0"},
    "setup": {"size": 409600},
    "stop_status": 0,
    "files_dir": None,
}


class CannedData:
    def __init__(self, files_dir=None):
        self._lock = threading.Lock()
        self._files_dir_default = files_dir
        self._setup_cache = (None, b"")
        self.reset()

    def reset(self):
        with self._lock:
            self._values = copy.deepcopy(DEFAULTS)
            self._values["files_dir"] = self._files_dir_default
            self._next_plan = 0

    def set(self, changes):
        """Replaces the given top-level values; raises ValueError and changes nothing on bad input."""
        if not isinstance(changes, dict):
            raise ValueError("data must be a JSON object")
        for key, value in changes.items():
            _check(key, value)
        with self._lock:
            for key, value in changes.items():
                self._values[key] = copy.deepcopy(value)
                if key == "plan_ids":
                    self._next_plan = 0

    def snapshot(self):
        with self._lock:
            return copy.deepcopy(self._values)

    def get(self, key):
        with self._lock:
            return copy.deepcopy(self._values[key])

    def find_account(self, login_name, password):
        with self._lock:
            for account in self._values["accounts"]:
                if account.get("loginName") == login_name and account.get("password") == password:
                    return copy.deepcopy(account)
        return None

    def take_plan_id(self):
        """The next canned plan id, or a new one of 20 characters when the canned ones ran out."""
        with self._lock:
            ids = self._values["plan_ids"]
            if self._next_plan < len(ids):
                self._next_plan += 1
                return ids[self._next_plan - 1]
        return uuid.uuid4().hex[:20]

    def update_xml(self):
        update = self.get("update")
        version = str(update.get("version", "1.8.8.0"))
        number = update.get("number", version_number(version))
        name = update.get("name", version)
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<OmbiMarking name=%s>%d</OmbiMarking>\n'
                % (quoteattr(name), number)).encode("utf-8")

    def setup_bytes(self):
        setup = self.get("setup")
        if "path" in setup:
            with open(setup["path"], "rb") as f:
                return f.read()
        size = setup.get("size", 0)
        with self._lock:
            if self._setup_cache[0] != size:
                self._setup_cache = (size, _pattern(size))
            return self._setup_cache[1]


def version_number(version):
    """1.8.8.0 -> 1880: major*1000 + minor*100 + build*10 + revision."""
    parts = [int(p) for p in version.split(".")] + [0, 0, 0, 0]
    return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3]


def _pattern(size):
    """Deterministic bytes that do not compress away: a SHA-256 chain."""
    out = bytearray(b"MZ")
    block = b"setup"
    while len(out) < size:
        block = hashlib.sha256(block).digest()
        out.extend(block)
    return bytes(out[:size])


def _check(key, value):
    if key not in DEFAULTS:
        raise ValueError("unknown data %r" % key)
    if key in ("accounts", "exams", "plan_ids"):
        if not isinstance(value, list):
            raise ValueError("%s must be a list" % key)
    if key == "accounts":
        for account in value:
            if not isinstance(account, dict) or not isinstance(account.get("loginName"), str) \
                    or not isinstance(account.get("password"), str):
                raise ValueError("each account needs a loginName and a password")
    if key == "exams":
        for exam in value:
            if not isinstance(exam, dict):
                raise ValueError("each exam must be a JSON object")
    if key == "plan_ids":
        for plan_id in value:
            if not isinstance(plan_id, str):
                raise ValueError("plan ids must be strings")
            # The sheet server's start command has 24 bytes for the plan id.
            if len(plan_id.encode("utf-8")) > 24:
                raise ValueError("plan ids must fit 24 bytes of UTF-8")
    if key == "update":
        if not isinstance(value, dict):
            raise ValueError("update must be a JSON object")
        try:
            version_number(str(value.get("version", "1.8.8.0")))
        except ValueError:
            raise ValueError("update.version must look like 1.8.8.0") from None
        if "number" in value and not isinstance(value["number"], int):
            raise ValueError("update.number must be an integer")
    if key == "setup":
        if not isinstance(value, dict) or not (
                isinstance(value.get("size"), int) and value["size"] >= 0
                or isinstance(value.get("path"), str) and os.path.isfile(value["path"])):
            raise ValueError("setup needs a size >= 0 or the path of an existing file")
    if key == "stop_status" and not (isinstance(value, int) and 0 <= value <= 255):
        raise ValueError("stop_status must be a byte value")
    if key == "files_dir" and value is not None and not os.path.isdir(value):
        raise ValueError("files_dir must be an existing folder")
