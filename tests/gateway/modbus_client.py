#!/usr/bin/python3
"""A Modbus TCP client for the gateway tests, on pymodbus (a client nobody here wrote).

modbus_client.py PORT STEPS
STEPS is a JSON list of [operation, unit, address, argument]; the output is one JSON list
with an answer per step: {"values": [...]}, {"exception": code}, {"objects": {...}},
{"seen": [[...], ...], "failed": n}, {"answers": [...]} or {"error": text}. A client that
cannot connect exits 1.
"""
import json
import socket
import struct
import sys
import time

from pymodbus.client import ModbusTcpClient
from pymodbus.mei_message import ReadDeviceInformationRequest
from pymodbus.pdu import ExceptionResponse


def answer(response, count=None, bits=False):
    if isinstance(response, ExceptionResponse):
        return {"exception": response.exception_code}
    if response.isError():
        return {"error": str(response)}
    if bits:
        return {"values": [int(b) for b in response.bits[:count]]}
    if hasattr(response, "registers"):
        return {"values": list(response.registers)}
    return {"values": []}


def raw_request(port, unit, address, count, whole):
    """A read of input registers sent whole or in part, then the connection closed at once."""
    frame = struct.pack(">HHHBBHH", 7, 0, 6, unit, 4, address, count)
    with socket.create_connection(("127.0.0.1", port), timeout=3) as s:
        s.sendall(frame if whole else frame[:9])
    return {"values": []}


def run(client, port, step):
    op, unit, address, arg = step
    if op == "read_coils":
        return answer(client.read_coils(address, arg, slave=unit), arg, bits=True)
    if op == "read_di":
        return answer(client.read_discrete_inputs(address, arg, slave=unit), arg, bits=True)
    if op == "read_hr":
        return answer(client.read_holding_registers(address, arg, slave=unit))
    if op == "read_ir":
        return answer(client.read_input_registers(address, arg, slave=unit))
    if op == "write_coil":
        return answer(client.write_coil(address, bool(arg), slave=unit))
    if op == "write_coils":
        return answer(client.write_coils(address, [bool(v) for v in arg], slave=unit))
    if op == "write_register":
        return answer(client.write_register(address, arg, slave=unit))
    if op == "write_registers":
        return answer(client.write_registers(address, arg, slave=unit))
    if op == "exception_status":  # function 7, which the gateway does not serve
        return answer(client.read_exception_status(slave=unit))
    if op == "ident":
        # This request takes its unit as "unit" (the client's calls take "slave").
        r = client.execute(ReadDeviceInformationRequest(read_code=arg, object_id=address,
                                                        unit=unit))
        if isinstance(r, ExceptionResponse):
            return {"exception": r.exception_code}
        if r.isError():
            return {"error": str(r)}
        return {"objects": {str(k): v.decode() for k, v in r.information.items()}}
    if op == "poll_ir":
        # arg: [count, times]; every distinct answer seen, and how many polls were
        # answered; the first failure ends the polling.
        seen, answered = [], 0
        for _ in range(arg[1]):
            try:
                r = answer(client.read_input_registers(address, arg[0], slave=unit))
            except Exception as e:  # the server ended the connection
                r = {"error": repr(e)}
            if "values" not in r:
                return {"seen": seen, "answered": answered, "failed": 1, "last": r}
            answered += 1
            if r["values"] not in seen:
                seen.append(r["values"])
        return {"seen": seen, "answered": answered, "failed": 0}
    if op == "repeat_ir":
        # arg: [count, times, pause in ms]; every answer, whatever it is.
        answers = []
        for _ in range(arg[1]):
            answers.append(answer(client.read_input_registers(address, arg[0], slave=unit)))
            time.sleep(arg[2] / 1000)
        return {"answers": answers}
    if op in ("drop", "half"):
        return raw_request(port, unit, address, arg, op == "drop")
    return {"error": "unknown step " + op}


def main():
    port = int(sys.argv[1])
    steps = json.loads(sys.argv[2])
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=5, retries=0)
    results = []
    try:
        # A client that cannot connect fails its test rather than answering nothing.
        if not client.connect():
            print("cannot connect to 127.0.0.1:%d" % port, file=sys.stderr)
            sys.exit(1)
        for step in steps:
            try:
                results.append(run(client, port, step))
            except Exception as e:  # a failed step is an answer too
                results.append({"error": repr(e)})
    finally:
        client.close()
    print(json.dumps(results))


if __name__ == "__main__":
    main()
