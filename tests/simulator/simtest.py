"""Shared helpers of the simulator tests: a simulator process per test class, raw HTTP."""

import http.client
import os
import sys
import unittest

SIMULATOR_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "..", "..", "tools", "simulator"))
sys.path.insert(0, SIMULATOR_DIR)

from simclient import SimClient, SimulatorError, SimulatorProcess  # noqa: E402,F401


class SimulatorTestCase(unittest.TestCase):
    """Runs one simulator for the class; every test starts from the defaults."""

    simulator_args = ()

    @classmethod
    def setUpClass(cls):
        cls.sim = SimulatorProcess(*cls.simulator_args)
        cls.ports = cls.sim.start()
        cls.client = cls.sim.client

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.client.reset()


def http_request(port, method, path, body=None, headers=None, timeout=5):
    """(status, headers as a list of pairs, body bytes) of one request on a new connection."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        answer = connection.getresponse()
        return answer.status, answer.getheaders(), answer.read()
    finally:
        connection.close()
