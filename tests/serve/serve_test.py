#!/usr/bin/env python3
# Runs the built `tandrel serve` against tandrel-sim processes and a real
# Prometheus server, all on loopback with ephemeral ports:
#     serve_test.py --tandrel PATH --sim PATH [TestClass ...]
# What it checks is what a user sees: the value Prometheus answers, the
# exposition's counts, the exit status and message, the time a stop takes.
import argparse
import json
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
ARGS = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, seconds, step=0.2):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = what()
        if result:
            return result
        time.sleep(step)
    return what()


class Sim:
    def __init__(self, *args, port=0):
        self.process = subprocess.Popen([ARGS.sim, "--port", str(port), *args],
                                        stdout=subprocess.PIPE, text=True)
        self.port = re.search(r":(\d+) ", self.process.stdout.readline())[1]

    def stop(self):
        self.process.terminate()
        self.process.communicate()


class Serve:
    def __init__(self, test, site, *args):
        self.dir = tempfile.mkdtemp(prefix="serve-")
        self.site = os.path.join(self.dir, "site.txt")
        self.write_site(site)
        self.log = open(os.path.join(self.dir, "log.txt"), "w+")
        self.process = subprocess.Popen([ARGS.tandrel, "serve", self.site, "--listen",
                                         "127.0.0.1:0", *args], stderr=self.log, cwd=self.dir)
        test.addCleanup(self.stop)
        self.port = wait_for(lambda: (re.findall(r"http://127\.0\.0\.1:(\d+)/", self.text())
                                      or [None])[0], 10)

    def write_site(self, lines):
        with open(self.site, "w") as f:
            f.write("\n".join(lines) + "\n")

    def text(self):
        with open(self.log.name) as f:
            return f.read()

    def get(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=5) as r:
            return r.read().decode()

    # {(name, meter, phase): value} of the exposition's samples.
    def metrics(self):
        samples = {}
        for line in self.get("/metrics").splitlines():
            m = re.match(r'(\w+)(?:\{(.*)\})? (\S+)$', line)
            if m and not line.startswith("#"):
                labels = dict(re.findall(r'(\w+)="([^"]*)"', m[2] or ""))
                samples[(m[1], labels.get("meter"), labels.get("phase"))] = float(m[3])
        return samples

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)
        self.log.close()
        return self.process.returncode


def meter_value(samples, name, meter):
    return samples.get((name, meter, None))


class PrometheusTest(unittest.TestCase):
    def test_prometheus_scrapes_the_simulators_voltage(self):
        sim = Sim("--deterministic")
        self.addCleanup(sim.stop)
        serve = Serve(self, [f"127.0.0.1:{sim.port}"], "--live-every", "1")
        meter = f"127.0.0.1:{sim.port}/1"
        self.assertTrue(wait_for(lambda: meter_value(serve.metrics(), "tandrel_meter_up", meter), 10))
        text = serve.get("/metrics")
        check = subprocess.run(["promtool", "check", "metrics"], input=text, text=True,
                               capture_output=True)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
        # The simulator's values as the library's expected live document has
        # them, in base units: kW x 1000, % / 100, kWh x 3.6e6.
        with open(os.path.join(DATA, "integration", "live", "em235_defaults.json")) as f:
            expected = {r["name"]: r["value"] for r in json.load(f)["readings"]}
        samples = serve.metrics()
        for name, phase, value in [("tandrel_active_power_watts", "2", 10666),
                                   ("tandrel_voltage_thd_ratio", "1", 0.021),
                                   ("tandrel_active_energy_import_joules_total", None, 268437758400),
                                   ("tandrel_reactive_energy_export_volt_ampere_reactive_seconds_total",
                                    None, 3600000)]:
            self.assertEqual(samples[(name, meter, phase)], value, name)
        volts = self.prometheus_query(serve.port, 'tandrel_voltage_volts{phase="1"}')
        self.assertEqual(float(volts), expected["V1"])

    def prometheus_query(self, target_port, query):
        folder = tempfile.mkdtemp(prefix="prometheus-")
        config = os.path.join(folder, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global: {scrape_interval: 1s}\nscrape_configs:\n  - job_name: tandrel\n"
                    f"    static_configs: [{{targets: ['127.0.0.1:{target_port}']}}]\n")
        port = free_port()
        server = subprocess.Popen(["prometheus", f"--config.file={config}",
                                   f"--storage.tsdb.path={folder}/data",
                                   f"--web.listen-address=127.0.0.1:{port}"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait(10)))
        url = f"http://127.0.0.1:{port}/api/v1/query?query=" + urllib.parse.quote(query)

        def answer():
            try:
                with urllib.request.urlopen(url, timeout=2) as r:
                    result = json.load(r)["data"]["result"]
                return result[0]["value"][1] if result else None
            except OSError:
                return None
        value = wait_for(answer, 30, 0.5)
        self.assertIsNotNone(value, "Prometheus never answered with the voltage")
        return value


class SiteTest(unittest.TestCase):
    # 29 healthy units behind one address, a silent meter that comes back, a
    # slow one and one that drops its connection every third poll: 32 meters
    # polled every second for about 15 s (the minute of the requirement, shortened for CI).
    def test_thirty_two_meters(self):
        sims = {name: Sim("--scenario", os.path.join(DATA, "serve", name + ".json"))
                for name in ("silent", "slow_live", "flaky")}
        sims["healthy"] = Sim()
        self.addCleanup(lambda: [s.stop() for s in sims.values()])
        site = [f"127.0.0.1:{sims['healthy'].port} em235 {u}" for u in range(1, 30)]
        site += [f"127.0.0.1:{sims[n].port}" for n in ("silent", "slow_live", "flaky")]
        serve = Serve(self, site, "--live-every", "1", "--timeout", "2", "--per-host", "4")
        healthy = [f"127.0.0.1:{sims['healthy'].port}/{u}" for u in range(1, 30)]
        dead, slow, flaky = (f"127.0.0.1:{sims[n].port}/1" for n in ("silent", "slow_live", "flaky"))
        time.sleep(4)
        first, t0 = serve.metrics(), time.monotonic()
        time.sleep(8)
        last, elapsed = serve.metrics(), time.monotonic() - t0

        def grew(name, meter):
            return meter_value(last, name, meter) - meter_value(first, name, meter)
        for meter in healthy:
            self.assertGreaterEqual(grew("tandrel_meter_polls_total", meter), int(elapsed) - 1, meter)
            self.assertEqual(meter_value(last, "tandrel_meter_poll_failures_total", meter), 0, meter)
            self.assertEqual(meter_value(last, "tandrel_meter_up", meter), 1, meter)
        self.assertEqual(meter_value(last, "tandrel_meter_up", dead), 0)
        self.assertGreater(grew("tandrel_meter_poll_failures_total", dead), 0)
        self.assertEqual(meter_value(last, "tandrel_meter_up", slow), 1)
        self.assertGreater(meter_value(last, "tandrel_meter_polls_skipped_total", slow), 0)
        self.assertGreater(grew("tandrel_meter_poll_failures_total", flaky), 0)
        self.assertGreater(grew("tandrel_meter_polls_total", flaky),
                           grew("tandrel_meter_poll_failures_total", flaky))
        self.assertLessEqual(last[("process_open_fds", None, None)],
                             first[("process_open_fds", None, None)] + 2)
        self.assertLess(last[("process_resident_memory_bytes", None, None)],
                        first[("process_resident_memory_bytes", None, None)] + 4e6)
        port = sims["silent"].port
        sims["silent"].stop()
        sims["silent"] = Sim(port=port)
        self.assertTrue(wait_for(lambda: meter_value(serve.metrics(), "tandrel_meter_up", dead), 10))
        self.assertIn(f"{dead} is up", serve.text())


class DeadlineTest(unittest.TestCase):
    # Each request answers within the time-out, the poll as a whole does not.
    def test_a_poll_past_its_deadline_fails_and_the_meter_is_down(self):
        sim = Sim("--scenario", os.path.join(DATA, "serve", "slow_poll.json"))
        self.addCleanup(sim.stop)
        serve = Serve(self, [f"127.0.0.1:{sim.port}"], "--timeout", "2", "--live-every", "1")
        message = "is down: no answer within the poll's deadline of 2 s"
        self.assertTrue(wait_for(lambda: message in serve.text(), 10), serve.text())
        samples = serve.metrics()
        self.assertEqual(meter_value(samples, "tandrel_meter_up", f"127.0.0.1:{sim.port}/1"), 0)


class BadConfigTest(unittest.TestCase):
    def test_table(self):
        sim = Sim()
        self.addCleanup(sim.stop)
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        self.addCleanup(taken.close)
        good = f"127.0.0.1:{sim.port}\n"
        junk = os.path.join(tempfile.mkdtemp(prefix="serve-"), "junk.db")
        with open(junk, "w") as f:
            f.write("not a database\n")
        cases = [  # site file text, --listen, exit status, message
            (good + "127.0.0.1:99999\n", "127.0.0.1:0", 2, "site.txt:2: bad port in '127.0.0.1:99999'"),
            ("# nothing\n", "127.0.0.1:0", 2, "site.txt: no meters"),
            (None, "127.0.0.1:0", 2, "cannot read the site file"),
            (good, "127.0.0.1", 2, "--listen 127.0.0.1: expected HOST:PORT"),
            (good, "127.0.0.1:http", 2, "bad port"),
            (good, f"127.0.0.1:{taken.getsockname()[1]}", 1, "Address already in use"),
            (good, "192.0.2.1:9733", 1, "cannot listen on 192.0.2.1:9733"),
            (good, "127.0.0.1:0", 1, "junk.db is not a tandrel store", "--db", junk),
            (good, "127.0.0.1:0", 1, "Cannot connect to the store postgresql://u@127.0.0.1:",
             "--db", f"postgresql://u@127.0.0.1:{free_port()}/x"),
            (good, "127.0.0.1:0", 1, "postgresql://u:***@127.0.0.1:1/x holds a password",
             "--db", "postgresql://u:secret@127.0.0.1:1/x"),
        ]
        for site, listen, status, message, *db in cases:
            folder = tempfile.mkdtemp(prefix="serve-")
            path = os.path.join(folder, "site.txt")
            if site is not None:
                with open(path, "w") as f:
                    f.write(site)
            run = subprocess.run([ARGS.tandrel, "serve", path, "--listen", listen, *db],
                                 capture_output=True, text=True, timeout=10)
            self.assertEqual(run.returncode, status, run.stderr)
            self.assertIn(message, run.stderr)
            self.assertNotIn("polling", run.stderr)
            self.assertNotIn("secret", run.stderr)


class SignalTest(unittest.TestCase):
    def test_sigterm_ends_a_hanging_poll_within_five_seconds(self):
        sim = Sim("--scenario", os.path.join(DATA, "serve", "silent_live.json"))
        self.addCleanup(sim.stop)
        serve = Serve(self, [f"127.0.0.1:{sim.port}"], "--timeout", "60")
        time.sleep(1.5)  # the first poll now waits for the live values
        self.assertNotIn("is up", serve.text())
        start = time.monotonic()
        self.assertEqual(serve.stop(), 0)
        self.assertLess(time.monotonic() - start, 5)

    def test_sighup_adds_and_removes_meters_and_keeps_them_on_a_bad_file(self):
        sim = Sim()
        self.addCleanup(sim.stop)
        one, two = (f"127.0.0.1:{sim.port}/{u}" for u in (1, 2))
        serve = Serve(self, [f"127.0.0.1:{sim.port} em235 1"], "--live-every", "0.5")
        self.assertTrue(wait_for(lambda: meter_value(serve.metrics(), "tandrel_meter_up", one), 10))
        serve.write_site([f"127.0.0.1:{sim.port} em235 2"])
        serve.process.send_signal(signal.SIGHUP)
        self.assertTrue(wait_for(lambda: meter_value(serve.metrics(), "tandrel_meter_up", two), 10))
        self.assertIsNone(meter_value(serve.metrics(), "tandrel_meter_up", one))
        serve.write_site(["127.0.0.1:0"])
        serve.process.send_signal(signal.SIGHUP)
        self.assertTrue(wait_for(lambda: "still polling the meters read before" in serve.text(), 5))
        polls = meter_value(serve.metrics(), "tandrel_meter_polls_total", two)
        self.assertTrue(wait_for(
            lambda: meter_value(serve.metrics(), "tandrel_meter_polls_total", two) > polls, 5))


class CollectTest(unittest.TestCase):
    def test_two_collections_store_the_logs_once(self):
        sim = Sim("--deterministic")
        self.addCleanup(sim.stop)
        listing = subprocess.run([ARGS.tandrel, "logs", f"127.0.0.1:{sim.port}", "--json"],
                                 capture_output=True, text=True, check=True)
        logs = json.loads(listing.stdout)["logs"]
        serve = Serve(self, [f"127.0.0.1:{sim.port}"], "--db", "history.db", "--logs-every", "2")
        meter = f"127.0.0.1:{sim.port}/1"
        self.assertTrue(wait_for(lambda: meter_value(
            serve.metrics(), "tandrel_meter_collections_total", meter) >= 2, 15), serve.text())
        samples = serve.metrics()
        check = subprocess.run(["promtool", "check", "metrics"], input=serve.get("/metrics"),
                               text=True, capture_output=True)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
        db = sqlite3.connect(os.path.join(serve.dir, "history.db"))
        self.addCleanup(db.close)
        tables = {"datalog": "datalog_rows", "eventlog": "event_rows"}
        rows = {kind: db.execute(f"SELECT count(*) FROM {table}").fetchone()[0]
                for kind, table in tables.items()}
        self.assertEqual(rows, {kind: sum(log["records"] for log in logs if log["type"] == kind)
                                for kind in tables})
        self.assertEqual(meter_value(samples, "tandrel_meter_stored_records_total", meter),
                         sum(rows.values()))
        self.assertEqual(meter_value(samples, "tandrel_meter_collection_failures_total", meter), 0)
        self.assertGreater(meter_value(samples, "tandrel_meter_last_collection_timestamp_seconds",
                                       meter), time.time() - 10)

    def test_sigterm_stops_a_long_collection_and_keeps_what_arrived(self):
        sim = Sim("--scenario", os.path.join(DATA, "serve", "slow_log.json"))
        self.addCleanup(sim.stop)
        serve = Serve(self, [f"127.0.0.1:{sim.port}"], "--db", "history.db")
        time.sleep(2.5)  # about 25 of the log's 122 slow blocks
        start = time.monotonic()
        self.assertEqual(serve.stop(), 0)
        self.assertLess(time.monotonic() - start, 5)
        with sqlite3.connect(os.path.join(serve.dir, "history.db")) as db:
            stored = db.execute("SELECT count(*) FROM datalog_rows").fetchone()[0]
        self.assertTrue(0 < stored < 12000, stored)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tandrel", required=True)
    parser.add_argument("--sim", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
