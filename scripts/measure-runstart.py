#!/usr/bin/env python3
"""Times how soon runs start on the live application, measured from outside.

Starts the built application headless with private XDG folders and a session
bus of its own, gives it webhook flows and a trivial flow exposed to agents
(written into its database between a first and a second start), then sends
webhook requests and MCP tools/call requests (straight to the loopback
endpoint and through the ferrowisps-mcp shim) and prints p50/p95 of:

  webhook reply        the HTTP round trip of a webhook request
  webhook -> start     the request's send time to the run's stored start time
  webhook -> row       the request's send time to its run row being readable
  mcp direct           tools/call round trip on the loopback endpoint
  mcp shim             tools/call round trip through the shim's stdin/stdout

Usage: scripts/measure-runstart.py [build-folder] [--webhooks N] [--calls N]
                                   [--app PATH]
--app runs another build of the application (a copy kept from before a
change, say) with the shim of the build folder. Only the standard library is
used.
"""

import argparse
import configparser
import http.client
import json
import os
import signal
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
# The servers refuse more than this many requests a second (per webhook path,
# and on the MCP endpoint); the requests are spaced to stay below.
WEBHOOK_PATHS = 4
WEBHOOK_SPACING = 0.12 / WEBHOOK_PATHS
MCP_SPACING = 0.025
MCP_PORT = 52916


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))
    return ordered[index]


class Log:
    """Collects a process's standard error on a thread, for markers."""

    def __init__(self, stream):
        self.lines = []
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self.changed:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.changed.notify_all()

    def wait_for(self, marker, timeout=30.0):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines:
                    if marker in line:
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("never logged %r; log:\n%s" % (marker, "\n".join(self.lines[-40:])))
                self.changed.wait(left)


class LiveApp:
    def __init__(self, build, root, program=None):
        self.build = build
        self.program = program or os.path.join(build, "src", "ferrowisps")
        self.root = root
        self.data_home = os.path.join(root, "data")
        self.config_home = os.path.join(root, "config")
        for folder in (self.data_home, self.config_home, os.path.join(root, "cache"),
                       os.path.join(root, "runtime")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.env = dict(os.environ)
        self.env.pop("FERROWISPS_TEST", None)
        self.env.update({
            "HOME": root,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
            "QT_QPA_PLATFORM": "offscreen",
        })
        self.bus = None
        self.process = None
        self.log = None

    def start_bus(self):
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + os.path.join(HERE, "test-session-bus.conf"),
             "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, env=self.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().decode().strip()

    def write_preferences(self, webhook_port):
        # QSettings' INI file of the user scope: keys without a group live
        # under [General].
        folder = os.path.join(self.config_home, "Ferrowisps")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        settings = configparser.ConfigParser()
        settings.optionxform = str
        settings["General"] = {
            "webhookPort": str(webhook_port),
            "webhookEnabled": "true",
            "mcpAgentRunsEnabled": "true",
            "docsServerPort": str(free_port()),
            "hasCompletedOnboarding": "true",
        }
        with open(os.path.join(folder, "Ferrowisps.ini"), "w") as out:
            settings.write(out, space_around_delimiters=False)

    def start(self, marker="started"):
        self.process = subprocess.Popen([self.program],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=self.env)
        self.log = Log(self.process.stderr)
        self.log.wait_for(marker)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def close(self):
        self.stop()
        if self.bus:
            self.bus.terminate()
            self.bus.wait()

    def data_folder(self):
        for name in ("Ferrowisps", "Ferrowisps-debug"):
            path = os.path.join(self.data_home, name)
            if os.path.exists(os.path.join(path, "ferrowisps.db")):
                return path
        raise RuntimeError("no database under " + self.data_home)


def upper_id():
    return str(uuid.uuid4()).upper()


def add_flow(db, name, trigger_type, config, agents):
    flow = upper_id()
    now = time.time()
    db.execute("INSERT INTO workflows (id, name, created_at, updated_at, is_enabled, allow_agent_runs) "
               "VALUES (?, ?, ?, ?, 1, ?)", (flow, name, now, now, 1 if agents else 0))
    db.execute("INSERT INTO nodes (id, workflow_id, type_id, position_x, position_y, config_json) "
               "VALUES (?, ?, ?, 0, 0, ?)", (upper_id(), flow, trigger_type, json.dumps(config)))
    return flow


def seed(app):
    """A first start makes the database; its flows are written while it is down."""
    app.start("Database ready")
    time.sleep(0.5)  # lets the start finish its own writes before it is told to quit
    app.stop()
    db = sqlite3.connect(os.path.join(app.data_folder(), "ferrowisps.db"))
    hooks = [add_flow(db, "Hook %d" % i, "trigger.webhook", {"path": "/bench%d" % i, "method": "POST"}, False)
             for i in range(WEBHOOK_PATHS)]
    agent = add_flow(db, "Bench Echo", "trigger.input", {}, True)
    db.commit()
    db.close()
    return hooks, agent


def run_rows(db):
    return db.execute("SELECT COUNT(*) FROM executions").fetchone()[0]


def measure_webhooks(app, port, count):
    db = sqlite3.connect(os.path.join(app.data_folder(), "ferrowisps.db"), isolation_level=None)
    db.execute("PRAGMA busy_timeout = 5000")
    reply, to_start, to_row = [], [], []
    seen = run_rows(db)
    for i in range(count):
        path = "/bench%d" % (i % WEBHOOK_PATHS)
        body = json.dumps({"n": i}).encode()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        sent_wall = time.time()
        sent = time.perf_counter()
        connection.request("POST", path, body=body, headers={"Content-Type": "application/json"})
        response = connection.getresponse()
        response.read()
        replied = time.perf_counter()
        connection.close()
        if response.status // 100 != 2:
            raise RuntimeError("webhook %s answered %d" % (path, response.status))
        reply.append((replied - sent) * 1000)
        # The run row: polled as a reader would, until it is there.
        while True:
            rows = run_rows(db)
            if rows > seen:
                break
            if time.perf_counter() - sent > 10:
                raise RuntimeError("no run row for webhook request %d" % i)
        visible = time.perf_counter()
        seen = rows
        to_row.append((visible - sent) * 1000)
        start = db.execute("SELECT start_time FROM executions ORDER BY start_time DESC LIMIT 1").fetchone()[0]
        to_start.append((start - sent_wall) * 1000)
        time.sleep(WEBHOOK_SPACING)
    db.close()
    return {"webhook reply": reply, "webhook -> start": to_start, "webhook -> row": to_row}


def rpc(method, params, ident):
    return json.dumps({"jsonrpc": "2.0", "id": ident, "method": method, "params": params}).encode()


def measure_mcp_direct(token, tool, count):
    times = []
    connection = None
    headers = {"Content-Type": "application/json", "Authorization": "Bearer " + token}
    for i in range(count):
        connection = http.client.HTTPConnection("127.0.0.1", MCP_PORT, timeout=30)
        body = rpc("tools/call", {"name": tool, "arguments": {}}, i + 1)
        sent = time.perf_counter()
        connection.request("POST", "/mcp", body=body, headers=headers)
        response = connection.getresponse()
        answer = response.read()
        times.append((time.perf_counter() - sent) * 1000)
        connection.close()
        check_call(response.status, answer)
        time.sleep(MCP_SPACING)
    return times


def check_call(status, answer):
    if status != 200:
        raise RuntimeError("tools/call answered %d: %r" % (status, answer[:300]))
    message = json.loads(answer)
    result = message.get("result")
    if not result or result.get("isError"):
        raise RuntimeError("tools/call failed: %r" % answer[:300])
    text = json.loads(result["content"][0]["text"])
    if text.get("status") not in ("success", "completed", "succeeded"):
        raise RuntimeError("the run did not complete: %r" % text)


def measure_mcp_shim(app, tool, count):
    shim = subprocess.Popen([os.path.join(app.build, "src", "ferrowisps-mcp")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=app.env)
    try:
        times = []
        for i in range(count):
            line = rpc("tools/call", {"name": tool, "arguments": {}}, i + 1) + b"\n"
            sent = time.perf_counter()
            shim.stdin.write(line)
            shim.stdin.flush()
            answer = shim.stdout.readline()
            times.append((time.perf_counter() - sent) * 1000)
            check_call(200, answer)
            time.sleep(MCP_SPACING)
        return times
    finally:
        shim.stdin.close()
        shim.wait(10)


def agent_tool(token, flow):
    connection = http.client.HTTPConnection("127.0.0.1", MCP_PORT, timeout=30)
    connection.request("POST", "/mcp", body=rpc("tools/list", {}, 0),
                       headers={"Content-Type": "application/json", "Authorization": "Bearer " + token})
    tools = json.loads(connection.getresponse().read())["result"]["tools"]
    connection.close()
    names = [t["name"] for t in tools if "Bench Echo" in t.get("description", "")]
    if not names:
        raise RuntimeError("the agent flow is not among the tools: %r" % [t["name"] for t in tools])
    return names[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--webhooks", type=int, default=200)
    parser.add_argument("--calls", type=int, default=300)
    parser.add_argument("--no-shim", action="store_true")
    parser.add_argument("--app", help="the application to run (default: the build folder's)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder and print it")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    root = tempfile.mkdtemp(prefix="ferrowisps-runstart-")
    app = LiveApp(build, root, args.app and os.path.abspath(args.app))
    results = {}
    try:
        app.start_bus()
        webhook_port = free_port()
        app.write_preferences(webhook_port)
        _, agent = seed(app)
        app.start("MCP server listening")
        app.log.wait_for("Listening on port")
        # Every flow armed and the library shown before the clock starts.
        time.sleep(1.0)
        token = open(os.path.join(app.data_folder(), "mcp-token")).read().strip()
        tool = agent_tool(token, agent)
        results.update(measure_webhooks(app, webhook_port, args.webhooks))
        results["mcp direct"] = measure_mcp_direct(token, tool, args.calls)
        if not args.no_shim:
            results["mcp shim"] = measure_mcp_shim(app, tool, args.calls)
    finally:
        app.close()
        if args.keep:
            print("kept", root)
        else:
            subprocess.run(["rm", "-rf", root])

    print("%-18s %6s %9s %9s" % ("", "n", "p50 ms", "p95 ms"))
    for name, values in results.items():
        print("%-18s %6d %9.2f %9.2f" % (name, len(values), statistics.median(values), percentile(values, 0.95)))


if __name__ == "__main__":
    sys.exit(main())
