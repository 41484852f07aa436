"""The file server: update files by GET and HEAD with exact lengths, photos, a folder, knobs."""

import http.client
import os
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from simtest import SimulatorTestCase, http_request

XML = "/download/OmbiMarking-update.xml"
SETUP = "/download/OmbiMarking_Setup.exe"


def content_length(headers):
    lengths = [value for name, value in headers if name.lower() == "content-length"]
    return int(lengths[0]) if lengths else None


class FileServerTest(SimulatorTestCase):
    def get(self, path, method="GET"):
        return http_request(self.ports["files"], method, path)

    def test_update_files_have_exact_lengths(self):
        cases = [
            ({}, 1880, "1.8.8.0", 409600),
            ({"update": {"version": "1.8.9.0"}, "setup": {"size": 0}}, 1890, "1.8.9.0", 0),
            ({"update": {"version": "1.9.0.0", "name": "新版本"}, "setup": {"size": 20000}},
             1900, "新版本", 20000),
        ]
        for data, number, name, setup_size in cases:
            with self.subTest(data=data):
                self.client.reset()
                self.client.set_data(data)
                status, _, xml = self.get(XML)
                root = ElementTree.fromstring(xml)
                self.assertEqual((status, root.tag, root.text, root.get("name")),
                                 (200, "OmbiMarking", str(number), name))
                for path, size in ((XML, len(xml)), (SETUP, setup_size)):
                    _, head_headers, head_body = self.get(path, "HEAD")
                    _, get_headers, body = self.get(path)
                    self.assertEqual(len(body), size)
                    self.assertEqual(content_length(head_headers), size)
                    self.assertEqual(content_length(get_headers), size)
                    self.assertEqual(head_body, b"")
                    self.assertFalse(any(n.lower() == "transfer-encoding"
                                         for n, _ in get_headers))
        # The server notes a body as complete just after the client has read it.
        record = self.client.wait_for(lambda r: r["downloads"][-1]["complete"])
        self.assertEqual([(d["method"], d["path"], d["sent"]) for d in record["downloads"][-2:]],
                         [("HEAD", SETUP, 0), ("GET", SETUP, 20000)])

    def test_file_knobs(self):
        self.client.set_data({"setup": {"size": 3 * 4096}})
        cases = [
            ({"head_no_length": True}, "HEAD", SETUP, lambda s, h, n: content_length(h) is None),
            ({"length_mismatch": 5}, "HEAD", SETUP,
             lambda s, h, n: content_length(h) == 3 * 4096 + 5),
            ({"length_mismatch": -1}, "HEAD", SETUP,
             lambda s, h, n: content_length(h) == 3 * 4096 - 1),
            ({"status": 404}, "GET", SETUP, lambda s, h, n: s == 404),
            ({"status": 404, "only_path": SETUP}, "GET", XML, lambda s, h, n: s == 200),
            ({"head_no_length": True}, "GET", SETUP, lambda s, h, n: content_length(h) == n),
        ]
        for knobs, method, path, check in cases:
            with self.subTest(knobs=knobs, method=method, path=path):
                self.client.set_knobs({"files": dict(knobs, times=1)})
                status, headers, body = self.get(path, method)
                self.assertTrue(check(status, headers, len(body)), (status, headers))
                self.client.set_knobs({"files": {k: None for k in knobs}})

    def test_cut_and_slow_bodies(self):
        self.client.set_data({"setup": {"size": 3 * 4096}})
        self.client.set_knobs({"files": {"cut_body_after": 5000}})
        with self.assertRaises(http.client.IncompleteRead) as cut:
            self.get(SETUP)
        self.assertEqual(len(cut.exception.partial), 5000)
        self.client.wait_for(lambda r: r["downloads"][-1]["sent"] == 5000)

        self.client.set_knobs({"files": {"cut_body_after": None, "slow_body": 0.15}})
        began = time.monotonic()
        _, _, body = self.get(SETUP)
        self.assertGreaterEqual(time.monotonic() - began, 0.3)  # two pauses between 3 pieces
        self.assertEqual(len(body), 3 * 4096)

    def test_endless_and_over_long_bodies(self):
        self.client.set_data({"setup": {"size": 5000}})
        _, _, setup = self.get(SETUP)

        # Endless: no length anywhere, the file and then fill bytes for as long as it is read.
        self.client.set_knobs({"files": {"endless_body": True, "slow_body": 0.01}})
        _, head_headers, _ = self.get(SETUP, "HEAD")
        self.assertIsNone(content_length(head_headers))
        connection = http.client.HTTPConnection("127.0.0.1", self.ports["files"], timeout=5)
        connection.request("GET", SETUP)
        answer = connection.getresponse()
        self.assertIsNone(answer.getheader("Content-Length"))
        read = answer.read(4 * 4096)
        self.assertEqual(read, setup + b"\0" * (4 * 4096 - 5000))
        answer.close()
        connection.close()
        record = self.client.wait_for(lambda r: r["downloads"][-1]["sent"] >= len(read))
        self.assertEqual([(d["method"], d["content_length"], d["complete"])
                          for d in record["downloads"][-2:]],
                         [("HEAD", None, True), ("GET", None, False)])

        # Over-long: HEAD announces the file, GET sends and announces 3000 bytes more; the API
        # serves the update files the same way.
        self.client.set_knobs({"files": {"endless_body": None, "slow_body": None,
                                         "extra_body": 3000}})
        for port in (self.ports["files"], self.ports["api"]):
            with self.subTest(port=port):
                _, head_headers, _ = http_request(port, "HEAD", SETUP)
                _, get_headers, body = http_request(port, "GET", SETUP)
                self.assertEqual(content_length(head_headers), 5000)
                self.assertEqual(content_length(get_headers), 8000)
                self.assertEqual(body, setup + b"\0" * 3000)
        record = self.client.wait_for(lambda r: r["downloads"][-1]["complete"])
        self.assertEqual(record["downloads"][-1]["sent"], 8000)

    def test_stalled_answer(self):
        self.client.set_knobs({"files": {"stall": 0.5, "only_path": XML, "times": 1}})
        began = time.monotonic()
        status, _, body = self.get(XML)
        self.assertGreaterEqual(time.monotonic() - began, 0.5)
        self.assertEqual(status, 200)
        self.assertIn(b"OmbiMarking", body)
        began = time.monotonic()
        self.get(XML)
        self.assertLess(time.monotonic() - began, 0.5)  # the knob was used up

    def test_photo_and_folder_files(self):
        status, headers, png = self.get("/photo/teacher.png")
        self.assertEqual((status, png[:8]), (200, b"\x89PNG\r\n\x1a\n"))
        with tempfile.TemporaryDirectory() as outer:
            folder = os.path.join(outer, "served")
            os.makedirs(os.path.join(folder, "labels"))
            with open(os.path.join(folder, "labels", "批次1.zip"), "wb") as f:
                f.write(b"label archive")
            with open(os.path.join(outer, "outside.txt"), "wb") as f:
                f.write(b"secret")
            self.client.set_data({"files_dir": folder})
            status, _, body = self.get("/labels/%E6%89%B9%E6%AC%A11.zip")
            self.assertEqual((status, body), (200, b"label archive"))
            for path in ("/../outside.txt", "/labels/../../outside.txt", "/%2e%2e/outside.txt",
                         "/labels"):
                with self.subTest(path=path):
                    self.assertEqual(self.get(path)[0], 404)
