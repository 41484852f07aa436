"""The sheet server driven byte by byte with raw sockets."""

import hashlib
import io
import socket
import time
import zipfile

from simtest import SimulatorTestCase

PLAN_ID = "plan-2024-0001"
USER_ID = "5E4D3C2B1A00VKT5"
TICKET = "tkt-教师-42".encode("utf-8")


def padded(text, width):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return data[:width] + b"\0" * (width - len(data[:width]))


def start_frame(plan_id=PLAN_ID, user_id=USER_ID, ticket=TICKET):
    return (b"\x01" + padded(plan_id, 24) + padded(user_id, 128) + bytes([len(ticket)])
            + ticket)


def zip_frame(task_id, body, name="upload_zip_0.zip"):
    return b"\x07" + task_id + len(body).to_bytes(8, "big") + padded(name, 128) + body


def stop_frame(task_id):
    return b"\x05" + task_id


def make_zip(files):
    """Entries as the client packs them: deflate, every date and attribute field zero."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, content in files:
            info = zipfile.ZipInfo(name, date_time=(1980, 0, 0, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, content)
    return out.getvalue()


def recv_exactly(sock, size, timeout=3):
    sock.settimeout(timeout)
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


def recv_once(sock, timeout):
    """One receive, as the client does it; b"" when nothing arrives in time."""
    sock.settimeout(timeout)
    try:
        return sock.recv(64)
    except socket.timeout:
        return b""


def recv_until_quiet(sock, quiet=0.6):
    data = b""
    while True:
        chunk = recv_once(sock, quiet)
        if not chunk:
            return data
        data += chunk


IMAGES = [("0002.jpg", b"\xff\xd8" + bytes(range(256)) * 40 + b"\xff\xd9"),
          ("0001.jpg", b"\xff\xd8" + b"\x11" * 5000 + b"\xff\xd9")]


class SheetServerTest(SimulatorTestCase):
    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.ports["sheet"]), timeout=3)
        self.addCleanup(sock.close)
        return sock

    def start_task(self, sock):
        sock.sendall(start_frame())
        reply = recv_exactly(sock, 34)
        return reply[2:]

    def test_task_across_connections_is_recorded_byte_exact(self):
        first = self.connect()
        first.sendall(start_frame())
        reply = recv_exactly(first, 34)
        self.assertEqual(len(reply), 34)
        self.assertEqual(reply[:2], b"\0\0")
        task_id = reply[2:]
        self.assertRegex(task_id.decode("ascii"), r"^[0-9a-f]{32}$")

        body = make_zip(IMAGES)
        first.sendall(zip_frame(task_id, body, "upload_zip_0.zip"))
        self.assertEqual(recv_exactly(first, 2), b"\0\0")
        second = self.connect()
        second.sendall(zip_frame(task_id, make_zip(IMAGES[1:]), "upload_zip_1.zip"))
        self.assertEqual(recv_exactly(second, 2), b"\0\0")

        # One stop per channel; the third comes on a reconnected channel.
        first.sendall(stop_frame(task_id))
        self.assertEqual(recv_exactly(first, 2), b"\0\0")
        second.sendall(stop_frame(task_id))
        self.assertEqual(recv_exactly(second, 2), b"\0\0")
        second.close()
        third = self.connect()
        third.sendall(stop_frame(task_id))
        self.assertEqual(recv_exactly(third, 2), b"\0\0")

        record = self.client.record()["sheet"]
        task = record["tasks"][task_id.decode()]
        self.assertEqual((task["plan_id"], task["user_id"], task["ticket"]),
                         (PLAN_ID, USER_ID, TICKET.decode("utf-8")))
        self.assertEqual((task["zips"], task["stops"]), ([0, 1], 3))
        self.assertEqual(record["starts"][0]["frame_hex"], start_frame().hex())
        self.assertEqual(record["starts"][0]["ticket_length"], len(TICKET))

        zip_record = record["zips"][0]
        self.assertEqual((zip_record["name"], zip_record["length"], zip_record["complete"]),
                         ("upload_zip_0.zip", len(body), True))
        self.assertEqual([e["name"] for e in zip_record["entries"]], ["0002.jpg", "0001.jpg"])
        for entry, (_, content) in zip(zip_record["entries"], IMAGES):
            self.assertEqual(entry["method"], zipfile.ZIP_DEFLATED)
            self.assertTrue(entry["zero_dates"])
            self.assertEqual(entry["sha256"], hashlib.sha256(content).hexdigest())
        self.assertEqual(self.client.zip_bytes(0), body)
        self.assertEqual([s["known_task"] for s in record["stops"]], [True, True, True])

    def test_reply_status_for_unknown_task_and_broken_zip(self):
        sock = self.connect()
        task_id = self.start_task(sock)
        cases = [
            (b"f" * 32, make_zip(IMAGES[:1]), b"\0\x01"),
            (task_id, b"PK\x03\x04 not a zip at all", b"\0\x02"),
            (task_id, b"", b"\0\x02"),
        ]
        for task, body, status in cases:
            with self.subTest(task=task, body=body[:8]):
                sock.sendall(zip_frame(task, body))
                self.assertEqual(recv_exactly(sock, 2), status)
        sock.sendall(stop_frame(b"0" * 32))
        self.assertEqual(recv_exactly(sock, 2), b"\0\x01")

    def test_stop_closes_the_task_and_later_zips_are_refused(self):
        sock = self.connect()
        task_id = self.start_task(sock)
        sock.sendall(zip_frame(task_id, make_zip(IMAGES)))
        self.assertEqual(recv_exactly(sock, 2), b"\0\0")
        for _ in range(2):  # a repeated stop (one per channel) is acknowledged again
            sock.sendall(stop_frame(task_id))
            self.assertEqual(recv_exactly(sock, 2), b"\0\0")
        sock.sendall(zip_frame(task_id, make_zip(IMAGES[:1])))
        self.assertEqual(recv_exactly(sock, 2), b"\0\x03")

        record = self.client.record()["sheet"]
        task = record["tasks"][task_id.decode()]
        self.assertEqual((task["zips"], task["refused_zips"], task["stops"]), ([0], [1], 2))
        self.assertIsNotNone(task["closed"])
        self.assertEqual([z["closed_task"] for z in record["zips"]], [False, True])

    def test_stalled_connection_holds_its_zip_while_others_go_on(self):
        task_id = self.start_task(self.connect())
        self.client.set_knobs({"sheet": {"stall_connection": 2, "stop_reply_delay": 0.5}})
        first, stalled, third = self.connect(), self.connect(), self.connect()
        time.sleep(0.2)  # accepted in this order
        stalled.sendall(zip_frame(task_id, make_zip(IMAGES)))
        self.assertEqual(recv_once(stalled, 1), b"")
        for sock in (first, third):
            sock.sendall(zip_frame(task_id, make_zip(IMAGES)))
            self.assertEqual(recv_exactly(sock, 2), b"\0\0")
        began = time.monotonic()
        first.sendall(stop_frame(task_id))
        self.assertEqual(recv_exactly(first, 2), b"\0\0")
        self.assertGreaterEqual(time.monotonic() - began, 0.5)
        self.client.set_knobs({"sheet": {"stall_connection": None, "stop_reply_delay": None}})
        self.assertEqual(recv_until_quiet(stalled), b"")
        record = self.client.record()["sheet"]
        self.assertEqual(len(record["tasks"][task_id.decode()]["zips"]), 2)
        self.assertIn("stall", [c["closed_by"] for c in record["connections"]])

    def test_reply_knobs(self):
        # knobs, command, bytes of the first single receive, bytes in all, least time until the
        # last byte
        cases = [
            ({"short_start_reply": 10}, "start", 10, 10, 0),
            ({"split_reply": 10}, "start", 10, 34, 0.25),
            ({"reply_delay": 0.4}, "start", 34, 34, 0.4),
            ({"no_stop_reply": True}, "stop", 0, 0, 0),
            ({"split_reply": 1}, "stop", 1, 2, 0.25),
            ({"split_reply": 1, "split_pause": 0.8}, "stop", 1, 2, 0.8),
        ]
        for knobs, command, first_size, total, delay in cases:
            with self.subTest(knobs=knobs):
                self.client.reset()
                sock = self.connect()
                frame = start_frame()
                if command == "stop":
                    frame = stop_frame(self.start_task(sock))
                self.client.set_knobs({"sheet": knobs})
                began = time.monotonic()
                sock.sendall(frame)
                first = recv_once(sock, 1.5)
                rest, last = b"", time.monotonic()
                # Quiet for longer than any pause the case makes: the whole reply has come.
                for piece in iter(lambda: recv_once(sock, delay + 0.6), b""):
                    rest, last = rest + piece, time.monotonic()
                self.assertEqual(len(first), first_size)
                self.assertEqual(len(first + rest), total)
                self.assertGreaterEqual(last - began, delay)
                if command == "start" and first:
                    self.assertEqual(first, (first + rest)[:first_size])

    def test_connection_closed_mid_zip_then_server_comes_back(self):
        task_id = self.start_task(self.connect())
        body = make_zip(IMAGES)
        self.client.set_knobs({"sheet": {"close_after_bytes": 169 + 100, "times": 1}})
        cut = self.connect()
        try:
            cut.sendall(zip_frame(task_id, body))
            self.assertEqual(recv_once(cut, 3), b"")
        except (ConnectionResetError, BrokenPipeError):
            pass  # the server closed with unread bytes pending: as good as a close
        retry = self.connect()
        retry.sendall(zip_frame(task_id, body))
        self.assertEqual(recv_exactly(retry, 2), b"\0\0")

        record = self.client.record()
        zips = record["sheet"]["zips"]
        self.assertEqual([(z["received"], z["complete"]) for z in zips],
                         [(100, False), (len(body), True)])
        self.assertEqual(record["sheet"]["tasks"][task_id.decode()]["zips"], [1])
        self.assertEqual(record["sheet"]["connections"][1]["closed_by"], "knob")
        self.assertEqual(self.client.knobs()["sheet"], {})

    def test_refuse_keeps_open_channels_and_drop_closes_them(self):
        known = len(self.client.record()["sheet"]["connections"])
        open_channel = self.connect()
        # Refusing closes the listening socket: a connection not yet accepted would be reset.
        self.client.wait_for(lambda r: len(r["sheet"]["connections"]) > known)
        self.client.set_knobs({"sheet": {"refuse": True}})
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.ports["sheet"]), timeout=3)
        self.start_task(open_channel)  # a long-lived connection goes on working

        self.client.set_knobs({"sheet": {"refuse": None}})
        self.start_task(self.connect())
        # Channels of earlier tests may still be closing; these two are open for certain.
        self.assertGreaterEqual(self.client.drop_sheet_connections(), 2)
        self.assertEqual(recv_once(open_channel, 3), b"")
        record = self.client.wait_for(lambda r: all(
            c["closed"] is not None for c in r["sheet"]["connections"]))
        self.assertEqual([c["closed_by"] for c in record["sheet"]["connections"]],
                         ["drop", "drop"])
