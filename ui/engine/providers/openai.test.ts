// @vitest-environment node
import { describe, expect, test } from "vitest";
import { openaiFinish, openaiRefusal, openaiStream, openaiText, openaiToolFragment, type ScriptedReply } from "../../../e2e/provider_server";
import { OpenAIProvider } from "./openai";
import { assistant, logTexts, sendRequest, streamReply, summary, toolRow, useProviderServer, user } from "./testSupport";
import type { AIMessage } from "./types";

const KEY = "sk-test-secret-1234";
const provider = () => new OpenAIProvider(KEY, "gpt-default");
const ctx = useProviderServer();

describe("OpenAI message mapping", () => {
  const row = toolRow;
  const search = "search_docs_0195e900_1111_7abc_8def_0123456789ab";
  test.each<[string, AIMessage[], string, unknown[]]>([
    ["a system text of blanks sends no system element", [user("Hi")], "  \n\t", [{ role: "user", content: "Hi" }]],
    [
      "a system text keeps its surrounding blanks",
      [user("Hi")],
      "  Be brief \n",
      [{ role: "system", content: "  Be brief \n" }, { role: "user", content: "Hi" }],
    ],
    ["an assistant message without tools", [assistant("Sure")], "", [{ role: "assistant", content: "Sure" }]],
    [
      "an empty assistant message without tools is left out",
      [user("Hi"), assistant(""), user("Again")],
      "",
      [
        { role: "user", content: "Hi" },
        { role: "user", content: "Again" },
      ],
    ],
    [
      "an empty assistant message with tools is sent with content null, its calls and their results",
      [assistant("", [row({ response_success: "42" })])],
      "",
      [
        {
          role: "assistant",
          content: null,
          tool_calls: [{ id: "call_1", type: "function", function: { name: "lookup", arguments: '{"q":"x"}' } }],
        },
        { role: "tool", tool_call_id: "call_1", content: "42" },
      ],
    ],
    [
      // Gemini's calls carry no id. The service refuses an id longer than 40
      // characters, as a documentation search's tool name is, and the same
      // id given twice.
      "rows without a call id use their own ids",
      [
        assistant("Checking", [
          row({ id: "0195e900-0000-7000-8000-000000000001", call_id: null, tool_id: search, response_success: "a" }),
          row({ id: "0195e900-0000-7000-8000-000000000002", call_id: null, tool_id: search, response_success: "b" }),
        ]),
      ],
      "",
      [
        {
          role: "assistant",
          content: "Checking",
          tool_calls: [
            { id: "0195e900-0000-7000-8000-000000000001", type: "function", function: { name: search, arguments: '{"q":"x"}' } },
            { id: "0195e900-0000-7000-8000-000000000002", type: "function", function: { name: search, arguments: '{"q":"x"}' } },
          ],
        },
        { role: "tool", tool_call_id: "0195e900-0000-7000-8000-000000000001", content: "a" },
        { role: "tool", tool_call_id: "0195e900-0000-7000-8000-000000000002", content: "b" },
      ],
    ],
  ])("%s", (_name, messages, system, expected) => {
    expect(provider().mapMessages(messages, system)).toEqual(expected);
  });

  test.each<[string, Partial<ReturnType<typeof row>>, string]>([
    ["an empty success text is sent as it is", { response_success: "" }, ""],
    ["a success text", { response_success: '{"hits":[]}' }, '{"hits":[]}'],
    ["an error text", { response_error: "timed out" }, "Error: timed out"],
    ["an empty error text", { response_error: "" }, "[No response provided]"],
    ["no outcome", {}, "[No response provided]"],
  ])("tool result: %s", (_name, outcome, content) => {
    const [, toolMessage] = provider().mapMessages([assistant("", [row(outcome)])], "");
    expect(toolMessage).toEqual({ role: "tool", tool_call_id: "call_1", content });
  });
});

describe("OpenAI request on the wire", () => {
  test("carries the key as a bearer token and exactly the stated body", async () => {
    ctx.server.reply({ body: openaiStream([openaiText("ok"), openaiFinish("stop")]) });
    const tools = [
      { name: "lookup", description: "Looks up", parameters: { type: "object", properties: { q: { type: "string" } } } },
      { name: "bare", description: "" },
    ];
    await streamReply(
      provider(),
      sendRequest({ tools, modelConfig: { modelName: "gpt-4o-2024-08-06", systemMessage: "Sys", maxTokens: 99 } }),
    );
    const [request] = ctx.server.requests;
    expect(request.method).toBe("POST");
    expect(request.path).toBe("/v1/chat/completions");
    expect(request.headers["authorization"]).toBe(`Bearer ${KEY}`);
    expect(request.json).toEqual({
      model: "gpt-4o-2024-08-06",
      messages: [
        { role: "system", content: "Sys" },
        { role: "user", content: "Hello" },
      ],
      stream: true,
      tools: [
        { type: "function", function: tools[0] },
        { type: "function", function: { name: "bare", description: "" } },
      ],
      tool_choice: "auto",
    });
  });

  test("without tools sends neither tools nor tool_choice, and an empty model name falls back", async () => {
    ctx.server.reply({ body: openaiStream([openaiFinish("stop")]) });
    await streamReply(provider(), sendRequest({ modelConfig: { modelName: "", systemMessage: "", maxTokens: 5 } }));
    expect(ctx.server.requests[0].json).toEqual({ model: "gpt-default", messages: [{ role: "user", content: "Hello" }], stream: true });
  });
});

describe("OpenAI streamed replies", () => {
  const call = (index: number, id: string, name: string, args: string) => [
    openaiToolFragment(index, { id, name, arguments: "" }),
    openaiToolFragment(index, { arguments: args }),
  ];

  test.each<[string, ScriptedReply, ReturnType<typeof summary>]>([
    [
      "text cut into 3-byte pieces, also inside UTF-8 characters",
      { body: openaiStream([openaiText("héllo "), openaiText("wörld ✓"), openaiFinish("stop")]), pieceBytes: 3 },
      { text: "héllo wörld ✓", toolCalls: [], ending: { stopReason: "stop" } },
    ],
    [
      "events with CR LF line ends, keep-alive comments and an event name",
      {
        body: `: keep-alive\r\n\r\nevent: chunk\r\n${openaiStream([openaiText("a"), openaiText("b"), openaiFinish("stop")]).replaceAll("\n", "\r\n")}`,
        pieceBytes: 7,
      },
      { text: "ab", toolCalls: [], ending: { stopReason: "stop" } },
    ],
    [
      "whatever follows [DONE] is not read",
      { body: `${openaiStream([openaiText("done"), openaiFinish("stop")])}data: {not json\n\n` },
      { text: "done", toolCalls: [], ending: { stopReason: "stop" } },
    ],
    [
      "interleaved calls with indexes 1 and 0 are reported in index order",
      {
        body: openaiStream([
          openaiToolFragment(1, { id: "call_b", name: "second", arguments: '{"n":' }),
          openaiToolFragment(0, { id: "call_a", name: "first", arguments: "{}" }),
          openaiToolFragment(1, { arguments: "2}" }),
          openaiFinish("tool_calls"),
        ]),
      },
      {
        text: "",
        toolCalls: [[{ id: "call_a", name: "first", arguments: {} }, { id: "call_b", name: "second", arguments: { n: 2 } }]],
        ending: { stopReason: "tool_calls" },
      },
    ],
    [
      "a name before its id still assembles the call",
      {
        body: openaiStream([
          openaiToolFragment(0, { name: "lookup" }),
          openaiToolFragment(0, { id: "call_late" }),
          openaiToolFragment(0, { arguments: '{"q":"a"}' }),
          openaiFinish("tool_calls"),
        ]),
      },
      { text: "", toolCalls: [[{ id: "call_late", name: "lookup", arguments: { q: "a" } }]], ending: { stopReason: "tool_calls" } },
    ],
    [
      "calls without an id or without a name are dropped",
      {
        body: openaiStream([
          openaiToolFragment(0, { arguments: '{"a":1}' }),
          openaiToolFragment(0, { name: "no_id" }),
          openaiToolFragment(1, { id: "call_no_name", arguments: "{}" }),
          ...call(2, "call_ok", "ok", "{}"),
          openaiFinish("tool_calls"),
        ]),
      },
      { text: "", toolCalls: [[{ id: "call_ok", name: "ok", arguments: {} }]], ending: { stopReason: "tool_calls" } },
    ],
    [
      "arguments empty, null, cut off and an array",
      {
        body: openaiStream([
          ...call(0, "c0", "empty", ""),
          ...call(1, "c1", "nothing", "null"),
          ...call(2, "c2", "cut", '{"q":"unfinish'),
          ...call(3, "c3", "list", "[1,2]"),
          openaiFinish("tool_calls"),
        ]),
      },
      {
        text: "",
        toolCalls: [
          [
            { id: "c0", name: "empty", arguments: { _raw: "" } },
            { id: "c1", name: "nothing", arguments: { _raw: "null" } },
            { id: "c2", name: "cut", arguments: { _raw: '{"q":"unfinish' } },
            { id: "c3", name: "list", arguments: [1, 2] },
          ],
        ],
        ending: { stopReason: "tool_calls" },
      },
    ],
    [
      'finish reason "length" in the middle of a call reports no call',
      { body: openaiStream([openaiText("Let me"), ...call(0, "c0", "lookup", '{"q":'), openaiFinish("length")]) },
      { text: "Let me", toolCalls: [], ending: { stopReason: "length" } },
    ],
    [
      "a body that ends before any finish reason completes without a stop reason",
      { body: openaiStream([openaiText("partial")]) },
      { text: "partial", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      "a body that ends after the finish reason but before [DONE] completes",
      { body: openaiStream([openaiText("whole"), openaiFinish("stop")], { done: false }) },
      { text: "whole", toolCalls: [], ending: { stopReason: "stop" } },
    ],
    [
      // What the web view reads when the connection closes between two pieces
      // of a chunked answer: a body that simply ends.
      "a body that ends with neither a finish reason nor [DONE] was cut short",
      { body: openaiStream([openaiText("So far")], { done: false }) },
      { text: "So far", toolCalls: [], ending: { error: "OpenAI API Error (no status): Connection error." } },
    ],
    [
      "an error chunk after some text",
      { body: openaiStream([openaiText("So far"), { error: { message: "The server is overloaded", type: "server_error" } }]) },
      { text: "So far", toolCalls: [], ending: { error: "OpenAI API Error (no status): The server is overloaded" } },
    ],
    [
      "a chunk that is not JSON",
      { body: `${openaiStream([openaiText("So far")], { done: false })}data: {not json\n\n` },
      { text: "So far", toolCalls: [], ending: { error: expect.stringMatching(/JSON/) } },
    ],
    [
      "an error status with a body",
      {
        status: 400,
        body: JSON.stringify({ error: { message: "The model does not exist", type: "invalid_request_error", code: "model_not_found" } }),
      },
      { text: "", toolCalls: [], ending: { error: "OpenAI API Error (400): 400 The model does not exist" } },
    ],
    [
      "an error status without a body",
      { status: 401, body: "" },
      { text: "", toolCalls: [], ending: { error: "OpenAI API Error (401): 401 status code (no body)" } },
    ],
    [
      "a connection dropped mid-stream",
      { body: openaiStream([openaiText("So far")], { done: false }), cut: true },
      { text: "So far", toolCalls: [], ending: { error: "OpenAI API Error (no status): Connection error." } },
    ],
    [
      "the content filter after some text fails, naming the finish reason",
      { body: openaiStream([openaiText("So far"), openaiFinish("content_filter")]) },
      { text: "So far", toolCalls: [], ending: { error: 'OpenAI refused the reply: finish reason "content_filter"' } },
    ],
    [
      "a refusal fails with the model's words",
      { body: openaiStream([openaiRefusal("I can't help "), openaiRefusal("with that."), openaiFinish("stop")]) },
      { text: "", toolCalls: [], ending: { error: "OpenAI refused the reply: I can't help with that." } },
    ],
    [
      "a JSON error document in place of the stream shows the service's message",
      { body: JSON.stringify({ error: { message: "You exceeded your current quota.", type: "insufficient_quota", code: "insufficient_quota" } }) },
      { text: "", toolCalls: [], ending: { error: "OpenAI API Error (no status): You exceeded your current quota." } },
    ],
  ])("%s", async (_name, reply, expected) => {
    ctx.server.reply(reply);
    const reported = await streamReply(provider(), sendRequest());
    expect(summary(reported)).toEqual(expected);
    expect(reported.every((entry) => entry.via === "onError" || entry.responseId === "reply-1")).toBe(true);
  });

  test("tool calls arrive before completion, and a failure is reported twice with no completion", async () => {
    ctx.server.reply(
      { body: openaiStream([openaiText("a"), ...call(0, "c0", "t", "{}"), openaiFinish("tool_calls")]) },
      { body: openaiStream([openaiText("a")], { done: false }), cut: true },
    );
    const done = await streamReply(provider(), sendRequest());
    expect(done.map((entry) => (entry.via === "onError" ? "onError" : `${entry.via}:${entry.type}`))).toEqual([
      "onEvent:textChunk",
      "onEvent:toolCall",
      "onComplete:complete",
    ]);
    const failed = await streamReply(provider(), sendRequest());
    expect(failed.map((entry) => (entry.via === "onError" ? "onError" : `${entry.via}:${entry.type}`))).toEqual([
      "onEvent:textChunk",
      "onError",
      "onEvent:error",
    ]);
    const [, onError, errorEvent] = failed;
    expect(errorEvent).toMatchObject({ responseId: "reply-1", error: { message: (onError as { message: string }).message } });
  });

  test("fragment oddities and unparsable arguments are logged, the key never", async () => {
    ctx.server.reply({
      body: openaiStream([
        openaiToolFragment(0, { name: "lookup" }),
        openaiToolFragment(1, { arguments: "null" }),
        openaiToolFragment(1, { id: "c1", name: "other" }),
        openaiToolFragment(0, { id: "c0" }),
        openaiFinish("tool_calls"),
      ]),
    });
    await streamReply(provider(), sendRequest());
    const logs = logTexts();
    expect(logs).toContainEqual(expect.stringMatching(/^Received tool call function name before ID for index: \[0,/));
    expect(logs).toContainEqual(expect.stringMatching(/^Received tool call arguments before ID\/Name for index: \[1,/));
    expect(logs).toContain("Failed to parse tool arguments for other (ID: c1). Raw args: null");
    expect(logs).toContainEqual(expect.stringMatching(/^OPENAI Stream finished. Stop Reason: \["tool_calls"\]/));
    expect(logs.some((text) => text.includes(KEY))).toBe(false);
  });

  test("a server error is retried twice before it is reported", async () => {
    const failure = {
      status: 500,
      headers: { "retry-after-ms": "1" },
      body: JSON.stringify({ error: { message: "Internal failure", type: "server_error" } }),
    };
    ctx.server.reply(failure, failure, failure);
    const reported = await streamReply(provider(), sendRequest());
    expect(ctx.server.requests).toHaveLength(3);
    expect(summary(reported).ending).toEqual({ error: "OpenAI API Error (500): 500 Internal failure" });
    expect(logTexts()).toContainEqual(expect.stringMatching(/^OpenAI API Error Details: \[\{"status":500,/));
  });
});

describe("OpenAI key check", () => {
  test.each<[string, ScriptedReply, boolean, string]>([
    ["an accepted key", { body: JSON.stringify({ object: "list", data: [] }) }, true, "OpenAI API key validated successfully. []"],
    [
      "a refused key",
      { status: 401, body: JSON.stringify({ error: { message: "Incorrect API key provided", type: "invalid_request_error" } }) },
      false,
      "Authentication failed. Please check your API key. []",
    ],
    [
      "another failure",
      { status: 403, body: JSON.stringify({ error: { message: "Country not supported" } }) },
      false,
      "An unexpected error occurred during API key validation. []",
    ],
  ])("%s", async (_name, reply, accepted, log) => {
    ctx.server.reply(reply);
    expect(await provider().validateApiKey("sk-checked")).toBe(accepted);
    const [request] = ctx.server.requests;
    expect([request.method, request.path, request.headers["authorization"]]).toEqual(["GET", "/v1/models", "Bearer sk-checked"]);
    expect(logTexts()).toContain(log);
  });
});
