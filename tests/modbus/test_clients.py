"""The Modbus server with real clients: mbpoll and pymodbus against the built
talvane program serving the Modbus test application (app/modbus_app.st)."""
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

import pytest
from pymodbus.client import ModbusTcpClient
from pymodbus.diag_message import ReturnQueryDataRequest

PROGRAM = os.environ["TALVANE_PROGRAM"]
LIBRARY = os.environ["TALVANE_MODBUS_LIBRARY"]
MBPOLL = os.environ.get("TALVANE_MBPOLL", "mbpoll")

# Addresses of the test application's variables (0-based).
RUNNING_COIL, SWITCH_COIL, LAMP_COIL, FLAG_COIL = 1, 8, 9, 8195
READY_INPUT = 2
LEVEL_REGISTER = 3
SETPOINT, DOUBLED, OFFSET = 0, 1, 1029
STATUS = 2
PAIR, TARGET, ECHO, GAIN, SCALED = 2048, 2050, 2052, 2054, 2056
WIDE = 4096
ILLEGAL_FUNCTION, ILLEGAL_ADDRESS = 1, 2


class Run:
    """talvane run --modbus on a free port, until stopped."""

    def __init__(self, *options, address="0"):
        self.process = subprocess.Popen(
            [PROGRAM, "run", "--library", LIBRARY, "--modbus", address, "--quiet", "--seconds", "120", *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = []
        self.requests = 0  # at least this many were answered (counted where a test needs it)
        self.refusals = 0  # at least this many were refused
        for line in self.process.stdout:
            self.lines.append(line)
            m = re.search(r"Modbus TCP at [0-9.]+:(\d+)", line)
            if m:
                self.port = int(m.group(1))
                break
        else:
            raise AssertionError("no Modbus address in: " + "".join(self.lines))
        self.client = self.connect()
        # The first requests wait for the first trace; this one shows it came.
        assert not self.client.read_coils(0, 1, slave=1).isError()

    def connect(self):
        client = ModbusTcpClient("127.0.0.1", port=self.port, timeout=5)
        assert client.connect()
        return client

    def mbpoll(self, *options, values=()):
        result = subprocess.run([MBPOLL, "-m", "tcp", "-a", "1", "-p", str(self.port), "-0", "-1", *options,
                                 "127.0.0.1", *values],
                                capture_output=True, text=True, timeout=30)
        assert result.returncode == 0, result.stdout + result.stderr
        return {int(m.group(1)): m.group(2) for m in re.finditer(r"^\[(\d+)\]:\s+(\S+)", result.stdout, re.M)}

    def stop(self):
        self.client.close()
        self.process.send_signal(signal.SIGINT)
        out, _ = self.process.communicate(timeout=30)
        self.lines.append(out)
        return "".join(self.lines), self.process.returncode


def eventually(check, what, seconds=5):
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("never: " + what)
        time.sleep(0.01)


def dint_registers(value):
    return list(struct.unpack(">HH", struct.pack(">i", value)))


def dint_of(registers):
    return struct.unpack(">i", struct.pack(">HH", *registers))[0]


def real_registers(value):
    return list(struct.unpack(">HH", struct.pack(">f", value)))


def real_of(registers):
    return struct.unpack(">f", struct.pack(">HH", *registers))[0]


@pytest.fixture(scope="module")
def run():
    r = Run()
    yield r
    output, code = r.stop()
    assert code == 0, output
    # The summary counts the requests, the refusals and the clients.
    m = re.search(r"modbus requests\s+(\d+) \(errors (\d+)\), clients (\d+)", output)
    assert m, output
    # The refusal of a client over the limit is said once.
    assert output.count("a client was refused") == 1, output
    assert int(m.group(1)) >= r.requests and int(m.group(2)) >= r.refusals and int(m.group(3)) >= 1, m.group(0)


def test_mbpoll_reads_what_the_program_sets(run):
    assert run.mbpoll("-t", "0", "-r", str(RUNNING_COIL))[RUNNING_COIL] == "1"
    assert run.mbpoll("-t", "1", "-r", str(READY_INPUT))[READY_INPUT] == "1"
    assert run.mbpoll("-t", "3", "-r", str(LEVEL_REGISTER))[LEVEL_REGISTER] == "1234"
    assert run.mbpoll("-t", "4", "-r", str(OFFSET))[OFFSET] in ("-2", "65534")
    # An address that no variable holds reads 0.
    assert run.mbpoll("-t", "4", "-r", "700", "-c", "3") == {700: "0", 701: "0", 702: "0"}
    # The heartbeat coil toggles every cycle.
    seen = set()
    eventually(lambda: seen.add(run.client.read_coils(0, 1, slave=1).bits[0]) or len(seen) == 2, "a toggle")


def test_mbpoll_writes_a_register_and_a_coil_the_program_reacts_to(run):
    run.mbpoll("-t", "4", "-r", str(SETPOINT), values=["21"])
    # The write is answered once a cycle ran with it: the program's answer
    # is there at once.
    assert run.mbpoll("-t", "4", "-r", str(SETPOINT), "-c", "2") == {SETPOINT: "21", DOUBLED: "42"}
    run.mbpoll("-t", "0", "-r", str(SWITCH_COIL), values=["1"])
    assert run.mbpoll("-t", "0", "-r", str(SWITCH_COIL), "-c", "2") == {SWITCH_COIL: "1", LAMP_COIL: "1"}
    # The written value is the program's again after the write: it keeps
    # what the client wrote until it writes the variable itself.
    time.sleep(0.05)
    assert run.client.read_holding_registers(SETPOINT, 2, slave=1).registers == [21, 42]


def test_pymodbus_writes_and_reads_32_bit_values(run):
    for value in (123456789, -2, 0x7FFFFFFF, -0x80000000):
        assert not run.client.write_registers(TARGET, dint_registers(value), slave=1).isError()
        registers = run.client.read_holding_registers(TARGET, 4, slave=1).registers
        assert dint_of(registers[:2]) == value
        # ECHO = TARGET + 1, wrapping as a DINT does.
        assert dint_of(registers[2:]) == (value + 1 + 2**31) % 2**32 - 2**31


def test_pymodbus_writes_and_reads_reals_as_their_bit_patterns(run):
    assert real_of(run.client.read_holding_registers(GAIN, 2, slave=1).registers) == 1.5  # the initial value
    for value in (0.25, -3.0e7, 1.0e-30):
        assert not run.client.write_registers(GAIN, real_registers(value), slave=1).isError()
        registers = run.client.read_holding_registers(GAIN, 4, slave=1).registers
        # Exactly the bits written, and the program's double of them.
        assert registers[:2] == real_registers(value)
        assert real_of(registers[2:]) == struct.unpack(">f", struct.pack(">f", value * 2))[0]


def test_a_mask_write_keeps_the_bits_its_mask_keeps(run):
    assert run.client.read_holding_registers(STATUS, 1, slave=1).registers == [0x00F0]
    assert not run.client.mask_write_register(STATUS, 0x00FF, 0x1200, slave=1).isError()
    assert run.client.read_holding_registers(STATUS, 1, slave=1).registers == [0x12F0]


@pytest.mark.parametrize("address, words", [(PAIR, 2), (WIDE, 4)])
def test_a_32_or_64_bit_value_is_never_torn(run, address, words):
    # PAIR and WIDE hold the cycle count's low 16 bits in every word.
    # At least 1000 reads, and over at least ten cycles of the program.
    counts, reads = set(), 0
    deadline = time.monotonic() + 30
    while reads < 1000 or len(counts) < 10:
        registers = run.client.read_holding_registers(address, words, slave=1).registers
        reads += 1
        run.requests += 1
        assert len(set(registers)) == 1, registers
        counts.add(registers[0])
        assert time.monotonic() < deadline, "the program does not count"


def test_writes_outside_the_map_and_unsupported_functions_are_refused(run):
    before = run.client.read_holding_registers(0, 3, slave=1).registers
    for request in (lambda: run.client.write_register(700, 1, slave=1),      # no variable there
                    lambda: run.client.write_register(TARGET, 1, slave=1),   # half of a DINT
                    lambda: run.client.write_registers(1, [1, 2, 3], slave=1),  # beyond STATUS
                    lambda: run.client.write_coil(RUNNING_COIL + 1, True, slave=1)):
        answer = request()
        run.refusals += 1
        assert answer.isError() and answer.exception_code == ILLEGAL_ADDRESS, answer
    # Nothing of a refused request was written.
    assert run.client.read_holding_registers(0, 3, slave=1).registers == before
    # (pymodbus gives up a connection after this answer: a client of its own.)
    client = run.connect()
    answer = client.execute(ReturnQueryDataRequest(0, unit=1))
    client.close()
    run.refusals += 1
    assert answer.isError() and answer.exception_code == ILLEGAL_FUNCTION, answer


def test_malformed_frames_change_nothing(run):
    before = run.client.read_holding_registers(SETPOINT, 1, slave=1).registers
    for frame in (b"\x00\x01\x00\x00\x00\x06\x01\x10\x00\x00\x00\x7f",   # a write cut short
                  b"\xff" * 40,
                  b"\x00\x01\x00\x00\x00\x02\x01"):
        with socket.create_connection(("127.0.0.1", run.port), timeout=5) as s:
            s.sendall(frame)
            s.settimeout(2)
            try:
                s.recv(300)
            except (socket.timeout, ConnectionResetError):
                pass
    assert run.client.read_holding_registers(SETPOINT, 1, slave=1).registers == before


def test_a_seventeenth_client_is_refused(run):
    run.client.close()
    clients = []
    try:
        for _ in range(16):
            clients.append(socket.create_connection(("127.0.0.1", run.port), timeout=5))
        # Each is served before the next connects, so all are counted.
        time.sleep(0.2)
        extra = socket.create_connection(("127.0.0.1", run.port), timeout=5)
        extra.settimeout(5)
        extra.sendall(b"\x00\x01\x00\x00\x00\x06\x01\x03\x00\x00\x00\x01")
        try:
            assert extra.recv(100) == b""  # closed without an answer
        except ConnectionResetError:
            pass  # closed before it read the request
        extra.close()
    finally:
        for c in clients:
            c.close()
    # Once some have gone, a new client is served again.
    time.sleep(0.2)
    run.client = run.connect()
    assert not run.client.read_coils(0, 1, slave=1).isError()


def test_forced_variables_win_over_writes():
    r = Run("--force", "SETPOINT=7", "--force", "TARGET=100", "--force", "GAIN=2.5")
    try:
        assert not r.client.write_register(SETPOINT, 21, slave=1).isError()
        assert not r.client.write_registers(TARGET, dint_registers(5), slave=1).isError()
        # One request for two variables, one of them forced: the other is written.
        assert not r.client.write_registers(GAIN, real_registers(9.0) + real_registers(1.0), slave=1).isError()
        assert real_of(r.client.read_holding_registers(GAIN, 2, slave=1).registers) == 2.5
        # Reads give the forced values, and the program works with them.
        assert r.client.read_holding_registers(SETPOINT, 2, slave=1).registers == [7, 14]
        registers = r.client.read_holding_registers(TARGET, 4, slave=1).registers
        assert (dint_of(registers[:2]), dint_of(registers[2:])) == (100, 101)
    finally:
        output, code = r.stop()
    assert code == 0, output
    assert "held back by forcing 3" in output, output


def test_read_only_refuses_every_write():
    r = Run("--modbus-read-only")
    try:
        for answer in (r.client.write_register(SETPOINT, 5, slave=1), r.client.write_coil(SWITCH_COIL, True, slave=1)):
            assert answer.isError() and answer.exception_code == ILLEGAL_FUNCTION, answer
        assert r.client.read_holding_registers(SETPOINT, 1, slave=1).registers == [0]
    finally:
        output, code = r.stop()
    assert code == 0, output
    assert "read only" in output


def test_vars_lists_each_location_and_modbus_address():
    result = subprocess.run([PROGRAM, "vars", "--library", LIBRARY], capture_output=True, text=True, timeout=30)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert re.match(r"index\s+type\s+initial\s+location\s+modbus\s+path$", lines[0]), lines[0]
    rows = {line.split()[-1].rsplit(".", 1)[-1]: line for line in lines[1:]}
    assert re.search(r"%QX1\.0\s+coil 8\s+RES0", rows["SWITCH"]), rows["SWITCH"]
    assert re.search(r"%IX0\.2\s+discrete input 2\s+RES0", rows["READY"])
    assert re.search(r"%IW3\s+input register 3\s+RES0", rows["LEVEL"])
    assert re.search(r"%ML0\s+holding registers 4096-4099\s+RES0", rows["WIDE"])
    assert re.search(r"0\s+RES0\.INSTANCE0\.CYCLES$", rows["CYCLES"])  # not located: empty columns


def test_a_port_in_use_is_refused_before_the_start(run):
    result = subprocess.run([PROGRAM, "run", "--library", LIBRARY, "--modbus", str(run.port), "--seconds", "1"],
                            capture_output=True, text=True, timeout=30)
    assert result.returncode == 1
    assert "port %d is in use by another program" % run.port in result.stderr, result.stderr
    assert "running" not in result.stdout  # nothing was started


def test_a_wider_address_is_said_in_one_line():
    r = Run(address="0.0.0.0:0")
    try:
        r.lines.append(r.process.stdout.readline())  # the line after the address
        said = [line for line in r.lines if "beyond this machine" in line]
        assert len(said) == 1, r.lines
    finally:
        output, code = r.stop()
    assert code == 0, output


def test_the_located_variables_traced_for_the_server_stay_out_of_the_lines_and_files(tmp_path):
    csv = tmp_path / "run.csv"
    result = subprocess.run([PROGRAM, "run", "--library", LIBRARY, "--modbus", "0", "--trace", "CYCLES",
                             "--csv", str(csv), "--seconds", "0.3"], capture_output=True, text=True, timeout=30)
    assert result.returncode == 0, result.stdout + result.stderr
    assert csv.read_text().splitlines()[0] == "tick,RES0.INSTANCE0.CYCLES"
    lines = [line for line in result.stdout.splitlines() if " tick " in line]
    assert lines and all("CYCLES=" in line and "HEARTBEAT" not in line for line in lines), result.stdout


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"), reason="needs root to drop to an unprivileged user")
def test_a_privileged_port_refused_says_how_to_get_it():
    # The program and the library copied where an unprivileged user reaches
    # them (pytest's own folders are the owner's only).
    folder = tempfile.mkdtemp(prefix="talvane-modbus-")
    try:
        for source in (PROGRAM, LIBRARY,
                       LIBRARY.replace("libtalvane_modbusapp.so", "talvane_modbusapp.variables.csv")):
            shutil.copy(source, folder)
        os.chmod(folder, 0o755)
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 os.path.join(folder, os.path.basename(PROGRAM)), "run", "--library",
                                 os.path.join(folder, "libtalvane_modbusapp.so"), "--modbus", "502", "--seconds", "1"],
                                capture_output=True, text=True, timeout=30)
    finally:
        shutil.rmtree(folder)
    assert result.returncode == 1, result.stdout + result.stderr
    assert "port 502: ports below 1024 (Modbus's own is 502) need privileges" in result.stderr, result.stderr
    assert "setcap cap_net_bind_service+ep" in result.stderr
