#!/usr/bin/env python3
"""A tool server for tests, with faults on request.

usage: scripted_server.py [--pidfile PATH] [--start-delay SECONDS] [--mute] [--noisy]
                          [--stop-on-init] [--linger] [--calls PATH] [--tools JSON]
                          [--nested-schema DEPTH]

--pidfile      append this process's id to PATH on start
--start-delay  wait before answering "initialize"
--mute         read everything, answer nothing
--noisy        before every response write a garbage line, a response to an id
               never sent, and requests of our own (ping, sampling, roots, a
               custom method), the ping with the id of the client's request;
               the client's replies are what the tool "replies" returns
--stop-on-init exit without a word when "initialize" arrives
--linger       keep running after standard input has closed
--calls        append the name of every tool called to PATH as it arrives
--tools        answer "tools/list" with this JSON list of tools
--nested-schema answer "tools/list" with one tool whose input schema's
               properties nest DEPTH objects deep

Tools: echo (text: the JSON of its arguments, "absent" without any), two_texts,
image_first, resource_first, audio_first, link_first, unnamed_link_first,
link_without_uri, unknown_first (a content type of no MCP revision), empty, flagged_error,
malformed_first (a text item without its text, then a text),
malformed_second (a text, then an item without a type), delay
({"ms": n}, answered from a thread after n ms), stall ({"ms": n}, reads
nothing more for n ms, then answers), exit (the process ends
mid-call), hang (never answered), replies, flood_stderr, first_lines (the
first two lines the client wrote, as received), invalid_utf8 (a text holding
bytes that are not UTF-8).
"""
import json
import os
import sys
import threading
import time

out_lock = threading.Lock()
replies = []
first_lines = []
own_methods = {}
own_counter = [1000]


def write(message):
    with out_lock:
        sys.stdout.write(json.dumps(message) + "\n")
        sys.stdout.flush()


def write_raw(text):
    with out_lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def write_bytes(line):
    with out_lock:
        sys.stdout.flush()
        sys.stdout.buffer.write(line + b"\n")
        sys.stdout.buffer.flush()


def result(msg_id, value):
    write({"jsonrpc": "2.0", "id": msg_id, "result": value})


def text(value):
    return {"type": "text", "text": value}


TOOLS = [
    {
        "name": "echo",
        "description": "Echoes its arguments",
        "inputSchema": {
            "$schema": "http://json-schema.org/draft-07/schema#",
            "type": "object",
            "properties": {"message": {"type": "string"}},
            "required": ["message"],
            "additionalProperties": False,
        },
        "annotations": {"readOnlyHint": True},
    },
    {"name": "bare", "inputSchema": {"type": "object", "required": []}},
]


def noise(client_id):
    write_raw("this line is not JSON {")
    write({"jsonrpc": "2.0", "id": 987654, "result": {"stray": True}})
    for method in ["ping", "sampling/createMessage", "roots/list", "custom/thing"]:
        # The ping reuses the id of the client's request that is waiting.
        if method == "ping" and isinstance(client_id, int):
            own = client_id
        else:
            own = own_counter[0]
            own_counter[0] += 1
        own_methods[own] = method
        write({"jsonrpc": "2.0", "id": own, "method": method, "params": {}})
    write({"jsonrpc": "2.0", "method": "notifications/message", "params": {"level": "info"}})


def nested_tools_result(msg_id, depth):
    # Written by hand: json.dumps recurses once per level and gives up long
    # before the depths this is for.
    nested = '{"a":' * depth + "{}" + "}" * depth
    write_raw('{"jsonrpc": "2.0", "id": %s, "result": {"tools": [{"name": "nested", '
              '"inputSchema": {"type": "object", "properties": %s}}]}}' % (json.dumps(msg_id), nested))


def call_tool(msg_id, params):
    name = params.get("name")
    args = params.get("arguments")
    if name == "echo":
        result(msg_id, {"content": [text("absent" if "arguments" not in params else json.dumps(args, sort_keys=True))]})
    elif name == "two_texts":
        result(msg_id, {"content": [text("first"), text("second")]})
    elif name == "image_first":
        result(msg_id, {"content": [{"type": "image", "data": "iVBORw0KGgo=", "mimeType": "image/png"}, text("after")]})
    elif name == "resource_first":
        result(msg_id, {"content": [{"type": "resource", "resource": {"uri": "demo://x", "text": "t"}}]})
    elif name == "audio_first":
        result(msg_id, {"content": [{"type": "audio", "data": "AAAA", "mimeType": "audio/wav"}, text("after")]})
    elif name == "link_first":
        result(msg_id, {"content": [{"type": "resource_link", "uri": "file:///srv/notes.md", "name": "notes.md",
                                     "mimeType": "text/markdown"}, text("after")]})
    elif name == "unnamed_link_first":
        result(msg_id, {"content": [{"type": "resource_link", "uri": "file:///srv/notes.md"}]})
    elif name == "unknown_first":
        result(msg_id, {"content": [{"type": "hologram", "data": "AAAA"}]})
    elif name == "link_without_uri":
        result(msg_id, {"content": [{"type": "resource_link", "name": "notes.md"}]})
    elif name == "malformed_first":
        result(msg_id, {"content": [{"type": "text"}, text("after")]})
    elif name == "malformed_second":
        result(msg_id, {"content": [text("first"), {"text": "no type"}]})
    elif name == "empty":
        result(msg_id, {"content": []})
    elif name == "flagged_error":
        result(msg_id, {"content": [text("it went wrong")], "isError": True})
    elif name == "delay":
        def later():
            time.sleep(args["ms"] / 1000.0)
            result(msg_id, {"content": [text(json.dumps(args, sort_keys=True))]})
        threading.Thread(target=later, daemon=True).start()
    elif name == "stall":
        time.sleep(args["ms"] / 1000.0)
        result(msg_id, {"content": [text("stalled")]})
    elif name == "exit":
        os._exit(3)
    elif name == "hang":
        pass
    elif name == "replies":
        result(msg_id, {"content": [text(json.dumps(replies, sort_keys=True))]})
    elif name == "first_lines":
        result(msg_id, {"content": [text(json.dumps(first_lines))]})
    elif name == "invalid_utf8":
        # A Latin-1 byte, then a character cut off after two of its three bytes.
        write_bytes(b'{"jsonrpc": "2.0", "id": %d, "result": {"content": [{"type": "text", '
                    b'"text": "caf\xe9 \xe2\x82 end"}]}}' % msg_id)
    elif name == "flood_stderr":
        for _ in range(2000):
            sys.stderr.write("x" * 1000 + "\n")
        sys.stderr.flush()
        result(msg_id, {"content": [text("flooded")]})
    else:
        write({"jsonrpc": "2.0", "id": msg_id, "error": {"code": -32602, "message": f"Unknown tool: {name}"}})


def main():
    argv = sys.argv[1:]
    opts = {"tools": TOOLS, "calls": None, "linger": False, "noisy": False, "mute": False, "stop_on_init": False, "start_delay": 0.0,
            "nested_schema": None}
    while argv:
        flag = argv.pop(0)
        if flag == "--pidfile":
            with open(argv.pop(0), "a") as f:
                f.write(f"{os.getpid()}\n")
        elif flag == "--start-delay":
            opts["start_delay"] = float(argv.pop(0))
        elif flag == "--noisy":
            opts["noisy"] = True
        elif flag == "--mute":
            opts["mute"] = True
        elif flag == "--stop-on-init":
            opts["stop_on_init"] = True
        elif flag == "--linger":
            opts["linger"] = True
        elif flag == "--tools":
            opts["tools"] = json.loads(argv.pop(0))
        elif flag == "--nested-schema":
            opts["nested_schema"] = int(argv.pop(0))
        elif flag == "--calls":
            opts["calls"] = argv.pop(0)
    for line in sys.stdin:
        if len(first_lines) < 2:
            first_lines.append(line.rstrip("\n"))
        message = json.loads(line)
        if opts["mute"]:
            continue
        method = message.get("method")
        msg_id = message.get("id")
        if method is None:
            if msg_id in own_methods:
                replies.append({"asked": own_methods.pop(msg_id), "reply": message})
            continue
        if msg_id is None:
            continue
        if opts["noisy"]:
            noise(msg_id)
        if method == "initialize":
            if opts["stop_on_init"]:
                os._exit(0)
            time.sleep(opts["start_delay"])
            result(msg_id, {"protocolVersion": "2024-11-05", "capabilities": {"tools": {}},
                            "serverInfo": {"name": "scripted", "version": "1"}})
        elif method == "tools/list" and opts["nested_schema"] is not None:
            nested_tools_result(msg_id, opts["nested_schema"])
        elif method == "tools/list":
            result(msg_id, {"tools": opts["tools"], "nextCursor": "page-2"})
        elif method == "tools/call":
            if opts["calls"]:
                with open(opts["calls"], "a") as f:
                    f.write(message.get("params", {}).get("name", "") + "\n")
            call_tool(msg_id, message.get("params", {}))
        else:
            write({"jsonrpc": "2.0", "id": msg_id, "error": {"code": -32601, "message": "Method not found"}})
    while opts["linger"]:
        time.sleep(60)


main()
