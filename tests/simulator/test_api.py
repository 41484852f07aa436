"""The API: sign-in and the homework calls in their wire form, with the fault knobs."""

import http.client
import json
import os
import shutil
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.request
from urllib.parse import quote, urlencode

from simtest import SimulatorProcess, SimulatorTestCase, http_request

SIGN_IN_QUERY = "ticket=APPTICKET&device=c&_s=cas&_d=hd|c&_m=doHdLogin"
FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def encoded_data(value):
    return "data=" + quote(json.dumps(value, ensure_ascii=False, separators=(",", ":")), safe="")


def call_path(call, ticket="USERTICKET"):
    return "/api/w/invoke.htm?" + urlencode(
        {"ticket": ticket, "device": "c", "_s": "homework", "_d": "hd", "_m": call})


class ApiTest(SimulatorTestCase):
    def sign_in(self, login_name, password, raw=False):
        fields = {"loginName": login_name, "password": password}
        body = ("data=" + json.dumps(fields, separators=(",", ":")) if raw
                else encoded_data(fields))
        return http_request(self.ports["api"], "POST", "/api/w/invoke.htm?" + SIGN_IN_QUERY,
                            body.encode("utf-8"), FORM)

    def call(self, call, params, ticket="USERTICKET"):
        return http_request(self.ports["api"], "POST", call_path(call, ticket),
                            encoded_data(params).encode("utf-8"), FORM)

    def test_sign_in_accepts_only_matching_credentials(self):
        self.client.set_data({"accounts": [
            {"loginName": "teacher", "password": "ombi1880", "id": 10086, "userName": "王老师",
             "photo": "photo/teacher.png", "schoolId": 3},
            {"loginName": "李老师", "password": "a b&c+d%e=f", "id": 7, "userName": "李",
             "photo": "p.png", "schoolId": 9},
        ]})
        cases = [
            ("teacher", "ombi1880", False, 10086),
            ("teacher", "ombi1880", True, 10086),      # the JSON unencoded after data=
            ("李老师", "a b&c+d%e=f", False, 7),
            ("李老师", "ab&c+d%e=f", False, None),     # a blank lost on the way
            ("teacher", "wrong", False, None),
        ]
        for login_name, password, raw, user_id in cases:
            with self.subTest(login_name=login_name, password=password, raw=raw):
                status, _, body = self.sign_in(login_name, password, raw)
                answer = json.loads(body.decode("utf-8"))
                self.assertEqual(status, 200)
                if user_id is None:
                    self.assertEqual(answer, {"success": False, "message": "用户名或密码错误"})
                    continue
                self.assertEqual((answer["success"], answer["code"]), (True, "200"))
                self.assertRegex(answer["ticket"], r"^\S+$")
                self.assertEqual(answer["datas"]["user"]["id"], user_id)
                self.assertIsInstance(answer["datas"]["user"]["currentSchool"]["id"], int)

        signins = self.client.record()["signins"]
        self.assertEqual([(s["account"], s["password"], s["success"]) for s in signins],
                         [(c[0], c[1], c[3] is not None) for c in cases])
        self.assertEqual(signins[0]["query"]["_d"], "hd|c")
        self.assertEqual(signins[0]["query"]["ticket"], "APPTICKET")

    def test_sign_in_faults(self):
        def brace_in_headers(status, headers, body):
            return any("{" in value for _, value in headers)

        cases = [
            ("html_error", {}, lambda s, h, b: s == 500 and b"{" not in b),
            ("redirect", {}, lambda s, h, b: s == 302 and dict(h)["Location"] == "/sso/login.htm"),
            ("redirect", {"redirect_to": "/elsewhere"},
             lambda s, h, b: dict(h)["Location"] == "/elsewhere"),
            ("brace_in_header", {}, lambda s, h, b: brace_in_headers(s, h, b)
             and json.loads(b)["success"] is True),
            ("numeric_code", {}, lambda s, h, b: json.loads(b)["code"] == 200),
            ("large_id", {}, lambda s, h, b: json.loads(b)["datas"]["user"]["id"]
             == 10086 + (1 << 32)),
            ("refuse", {}, lambda s, h, b: json.loads(b)["success"] is False),
        ]
        for fault, extra, check in cases:
            with self.subTest(fault=fault, extra=extra):
                self.client.set_knobs({"signin": dict(extra, fault=fault, times=1)})
                status, headers, body = self.sign_in("teacher", "ombi1880")
                self.assertTrue(check(status, headers, body), (status, headers, body))
                # "times" used up: the next sign-in is normal again.
                status, _, body = self.sign_in("teacher", "ombi1880")
                self.assertTrue(json.loads(body)["success"])

        status, _, page = http_request(self.ports["api"], "GET", "/sso/login.htm")
        self.assertEqual(status, 200)
        self.assertNotIn(b"{", page)

    def test_stalled_sign_in_answers_late(self):
        self.client.set_knobs({"signin": {"fault": "stall", "stall_seconds": 0.5}})
        began = time.monotonic()
        status, _, body = self.sign_in("teacher", "ombi1880")
        self.assertGreaterEqual(time.monotonic() - began, 0.5)
        self.assertTrue(json.loads(body)["success"])

    def test_homework_round_trip(self):
        self.client.set_data({"plan_ids": ["planA"]})
        _, _, body = self.sign_in("teacher", "ombi1880")
        ticket = json.loads(body)["ticket"]

        _, _, body = self.call("getExamList", {"wayOfCheck": 1, "schoolId": 3}, ticket)
        exams = json.loads(body.decode("utf-8"))
        self.assertEqual((exams["success"], exams["errorCode"]), (True, 0))
        self.assertIn("七年级数学期中考试", [e["title"] for e in exams["data"]])
        self.assertIn("七年级数学期中考试".encode("utf-8"), body)  # raw UTF-8, not \u escapes

        created = []
        for name in ("七年级数学期中考试", "第二次"):
            _, _, body = self.call("createSheetPlan", {"name": name, "schoolId": 3,
                                                       "wayOfCheck": 1, "examId": 11}, ticket)
            plan = json.loads(body)["data"]
            self.assertIsInstance(plan["id"], str)
            self.assertLessEqual(len(plan["id"].encode("utf-8")), 24)
            self.assertTrue(plan["accessUrl"].startswith(self.ports["files_base"]))
            created.append(plan["id"])
        self.assertEqual(created[0], "planA")  # canned ids first, then made ones

        _, _, body = self.call("findTopSheetPlans", {"userId": 10086, "limit": 0}, ticket)
        plans = json.loads(body)["data"]
        self.assertEqual([p["id"] for p in plans], created[::-1])
        self.assertEqual(plans[1]["createdBy"], 10086)
        self.assertIsInstance(plans[1]["createdOn"], float)
        self.assertEqual(plans[1]["wayOfCheck"], 1)

        _, _, body = self.call("createSheetPlan", {"name": "x", "schoolId": 3, "wayOfCheck": 1})
        self.assertEqual(json.loads(body)["success"], False)  # examId missing

        calls = self.client.record()["calls"]
        self.assertEqual([c["call"] for c in calls],
                         ["getExamList", "createSheetPlan", "createSheetPlan",
                          "findTopSheetPlans", "createSheetPlan"])
        self.assertEqual((calls[1]["service"], calls[1]["ticket"]), ("homework", ticket))
        self.assertEqual(calls[1]["params"], {"name": "七年级数学期中考试", "schoolId": 3,
                                              "wayOfCheck": 1, "examId": 11})

    def test_homework_faults(self):
        params = {"wayOfCheck": 0, "schoolId": 3}
        cases = [
            ("http_error", lambda s, b: s == 500),
            ("empty", lambda s, b: s == 200 and b == b""),
            ("array", lambda s, b: isinstance(json.loads(b), list)),
            ("success_false", lambda s, b: json.loads(b) == {
                "success": False, "errorCode": 5, "message": "操作失败"}),
            ("not_json", lambda s, b: s == 200 and not b.startswith((b"{", b"["))),
        ]
        for fault, check in cases:
            with self.subTest(fault=fault):
                self.client.set_knobs({"homework": {"fault": fault}})
                status, _, body = self.call("getExamList", params)
                self.assertTrue(check(status, body), (status, body))

        self.client.set_knobs({"homework": {"fault": "close"}})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.call("getExamList", params)

        self.client.set_knobs({"homework": {"fault": "empty", "only_call": "createSheetPlan"}})
        status, _, body = self.call("getExamList", params)
        self.assertTrue(json.loads(body)["success"])


def make_certificate(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed to make a test certificate")
class TlsApiTest(unittest.TestCase):
    def test_sign_in_over_https(self):
        with tempfile.TemporaryDirectory() as folder:
            cert, key = make_certificate(folder)
            with SimulatorProcess("--tls-cert", cert, "--tls-key", key) as sim:
                body = encoded_data({"loginName": "teacher", "password": "ombi1880"}).encode()
                url = sim.ports["tls_invoke_url"] + "?" + SIGN_IN_QUERY
                trusting = ssl.create_default_context(cafile=cert)
                with urllib.request.urlopen(url, body, context=trusting, timeout=5) as answer:
                    self.assertTrue(json.loads(answer.read())["success"])

                with self.assertRaises(Exception):
                    urllib.request.urlopen(url, body, context=ssl.create_default_context(),
                                           timeout=5)
                record = sim.client.wait_for(lambda r: r["tls_errors"])
                self.assertEqual(len(record["signins"]), 1)
