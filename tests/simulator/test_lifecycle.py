"""Starting and stopping the simulator, its ports file and the control port's checks."""

import json
import os
import signal
import socket
import tempfile
import unittest

from simtest import SimulatorError, SimulatorProcess

SERVERS = ("sheet", "api", "files", "control")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class LifecycleTest(unittest.TestCase):
    def test_ports_file_and_clean_stop(self):
        for how in ("SIGTERM", "SIGINT", "control"):
            with self.subTest(how=how):
                sheet_port = free_port()
                sim = SimulatorProcess("--sheet-port", str(sheet_port))
                ports = sim.start()
                ports_file = sim.ports_file
                with open(ports_file, encoding="utf-8") as f:
                    self.assertEqual(json.load(f), ports)
                self.assertEqual(ports["sheet"], sheet_port)
                self.assertEqual(ports["pid"], sim.process.pid)
                self.assertIsNone(ports["api_tls"])
                for server in SERVERS:
                    socket.create_connection(("127.0.0.1", ports[server]), timeout=3).close()

                if how == "control":
                    sim.client.shutdown()
                    code = sim.stop(sig=None)
                else:
                    code = sim.stop(sig=getattr(signal, how))
                self.assertEqual(code, 0)
                self.assertFalse(os.path.exists(ports_file))
                for server in SERVERS:
                    with self.assertRaises(ConnectionRefusedError):
                        socket.create_connection(("127.0.0.1", ports[server]), timeout=3)

    def test_busy_port_fails_the_start(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            with self.assertRaises(SimulatorError):
                SimulatorProcess("--api-port", str(taken.getsockname()[1])).start()

    def test_control_rejects_unknown_knobs_and_data(self):
        with SimulatorProcess() as sim:
            bad = [
                ("knobs", {"sheet": {"refuse_all": True}}),
                ("knobs", {"sheets": {"refuse": True}}),
                ("knobs", {"sheet": {"reply_delay": "1"}}),
                ("knobs", {"sheet": {"close_after_bytes": True}}),
                ("knobs", {"signin": {"fault": "crash"}}),
                ("data", {"plan_ids": [1]}),
                ("data", {"update": {"version": "one"}}),
            ]
            for kind, value in bad:
                with self.subTest(kind=kind, value=value):
                    setter = sim.client.set_knobs if kind == "knobs" else sim.client.set_data
                    with self.assertRaises(SimulatorError):
                        setter(value)
            self.assertEqual(sim.client.knobs(), {"sheet": {}, "signin": {}, "homework": {},
                                                  "files": {}})
            self.assertEqual(sim.client.data()["plan_ids"], [])

    def test_start_files_apply_and_a_reset_returns_to_them(self):
        with tempfile.TemporaryDirectory() as folder:
            data_file, knobs_file = (os.path.join(folder, n) for n in ("data.json", "knobs.json"))
            with open(data_file, "w", encoding="utf-8") as f:
                json.dump({"plan_ids": ["fromfile"], "stop_status": 3}, f)
            with open(knobs_file, "w", encoding="utf-8") as f:
                json.dump({"sheet": {"refuse": True}}, f)
            with SimulatorProcess("--data", data_file, "--knobs", knobs_file) as sim:
                for _ in range(2):
                    with self.assertRaises(ConnectionRefusedError):
                        socket.create_connection(("127.0.0.1", sim.ports["sheet"]), timeout=3)
                    self.assertEqual(sim.client.data()["plan_ids"], ["fromfile"])
                    sim.client.set_knobs({"sheet": {"refuse": None}})
                    sim.client.set_data({"plan_ids": []})
                    sim.client.reset()
