"""The platform's sign-in call: reading the request body and making the answer."""

import json
import secrets
import threading
from urllib.parse import parse_qsl

LARGE_ID_OFFSET = 1 << 32
REFUSAL_MESSAGE = "用户名或密码错误"


def parse_data_field(body):
    """The JSON object in a form body "data=...": percent-encoded as a form value, or, failing
    that, the raw text after "data=". Returns (object or None, "form" / "raw" / None)."""
    text = body.decode("utf-8", "replace")
    candidates = [("form", value) for key, value in parse_qsl(text, keep_blank_values=True)
                  if key == "data"]
    if text.startswith("data="):
        candidates.append(("raw", text[len("data="):]))
    for form, value in candidates:
        try:
            parsed = json.loads(value)
        except ValueError:
            continue
        if isinstance(parsed, dict):
            return parsed, form
    return None, None


class SignIn:
    def __init__(self, data):
        self._data = data
        self._lock = threading.Lock()
        self._tickets = {}

    def reset(self):
        with self._lock:
            self._tickets = {}

    def user_for_ticket(self, ticket):
        """The user id of a ticket issued by a sign-in, 0 for any other ticket."""
        with self._lock:
            return self._tickets.get(ticket, 0)

    def answer(self, login_name, password, fault=None):
        """The answer object for these credentials; fault is one of the sign-in faults that
        change the answer's content ("refuse", "numeric_code", "large_id") or None."""
        account = None
        if isinstance(login_name, str) and isinstance(password, str) and fault != "refuse":
            account = self._data.find_account(login_name, password)
        if account is None:
            return {"success": False, "message": REFUSAL_MESSAGE}
        ticket = account.get("ticket") or secrets.token_hex(16)
        user_id = account.get("id", 0)
        with self._lock:
            self._tickets[ticket] = user_id
        if fault == "large_id":
            user_id += LARGE_ID_OFFSET
        return {
            "success": True,
            "code": 200 if fault == "numeric_code" else "200",
            "message": "ok",
            "ticket": ticket,
            "datas": {"user": {
                "id": user_id,
                "userName": account.get("userName", ""),
                "photo": account.get("photo", ""),
                "currentSchool": {"id": account.get("schoolId", 0)},
            }},
        }
