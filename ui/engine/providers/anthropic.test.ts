// @vitest-environment node
import { describe, expect, test } from "vitest";
import { anthropicMessage, anthropicStream, type AnthropicEvent, type ScriptedReply } from "../../../e2e/provider_server";
import { AnthropicProvider } from "./anthropic";
import { assistant, logTexts, sendRequest, streamReply, summary, toolRow, useProviderServer, user } from "./testSupport";
import type { AIMessage } from "./types";

const KEY = "sk-ant-test-secret-5678";
const provider = () => new AnthropicProvider(KEY, "claude-default");
const ctx = useProviderServer();

describe("Anthropic message mapping", () => {
  const row = toolRow;
  test.each<[string, AIMessage[], unknown[]]>([
    ["an empty user message is skipped", [user(""), user("Hi")], [{ role: "user", content: "Hi" }]],
    [
      "an assistant message with text and answered calls gives tool_use blocks and one tool_result message",
      [
        assistant("Let me look", [
          row({ call_id: "toolu_1", response_success: "found" }),
          row({ call_id: "toolu_2", tool_id: "other", tool_args: "", response_error: "boom" }),
        ]),
      ],
      [
        {
          role: "assistant",
          content: [
            { type: "text", text: "Let me look", citations: null },
            { type: "tool_use", id: "toolu_1", name: "lookup", input: { q: "x" } },
            { type: "tool_use", id: "toolu_2", name: "other", input: {} },
          ],
        },
        {
          role: "user",
          content: [
            { type: "tool_result", tool_use_id: "toolu_1", content: "found" },
            { type: "tool_result", tool_use_id: "toolu_2", content: "Error: boom" },
          ],
        },
      ],
    ],
    [
      // A call still running when the thread is sent again, or one the app
      // was closed during; the service refuses every request holding a
      // tool_use block that no tool_result answers.
      "a call without an outcome is answered with the fallback text",
      [user("Q"), assistant("Looking", [row({ call_id: "toolu_1" }), row({ call_id: "toolu_2", response_success: "" })]), user("Again")],
      [
        { role: "user", content: "Q" },
        {
          role: "assistant",
          content: [
            { type: "text", text: "Looking", citations: null },
            { type: "tool_use", id: "toolu_1", name: "lookup", input: { q: "x" } },
            { type: "tool_use", id: "toolu_2", name: "lookup", input: { q: "x" } },
          ],
        },
        {
          role: "user",
          content: [
            { type: "tool_result", tool_use_id: "toolu_1", content: "[No response provided]" },
            { type: "tool_result", tool_use_id: "toolu_2", content: "" },
          ],
        },
        { role: "user", content: "Again" },
      ],
    ],
    [
      "stored arguments that read as nothing give an empty input",
      [assistant("", [row({ call_id: "a", tool_args: "null", response_success: "1" }), row({ call_id: "b", tool_args: "0", response_success: "2" })])],
      [
        {
          role: "assistant",
          content: [
            { type: "tool_use", id: "a", name: "lookup", input: {} },
            { type: "tool_use", id: "b", name: "lookup", input: {} },
          ],
        },
        {
          role: "user",
          content: [
            { type: "tool_result", tool_use_id: "a", content: "1" },
            { type: "tool_result", tool_use_id: "b", content: "2" },
          ],
        },
      ],
    ],
    [
      "an empty assistant message whose rows lack call ids sends nothing of it",
      [user("Q"), assistant("", [row({ call_id: null, response_success: "r" })]), user("Again")],
      [
        { role: "user", content: "Q" },
        { role: "user", content: "Again" },
      ],
    ],
    [
      "an empty assistant message without rows is skipped, leaving two user messages in a row",
      [user("Q"), assistant(""), user("Again")],
      [
        { role: "user", content: "Q" },
        { role: "user", content: "Again" },
      ],
    ],
  ])("%s", (_name, messages, expected) => {
    expect(provider().mapMessages(messages, "").messages).toEqual(expected);
  });

  test("the diagnostics of the mapping are logged", () => {
    provider().mapMessages(
      [user("Q"), assistant("", [row({ call_id: null, tool_id: "nameless" })]), assistant("", [row({ tool_args: "null" })]), assistant("Done")],
      "",
    );
    const logs = logTexts();
    expect(logs).toContainEqual(expect.stringMatching(/^Tool entry is missing call_id in AIMessage, cannot map correctly. Tool ID: nameless \[/));
    expect(logs).toContainEqual(expect.stringMatching(/^Skipping empty assistant message \(no text or tool calls found\): \[/));
    expect(logs).toContain('Could not parse tool args for assistant message reconstruction: lookup (Call ID: call_1) null');
    expect(logs).not.toContainEqual(expect.stringMatching(/^Consecutive messages/));
  });

  test("two user messages in a row are sent as built, with a warning", () => {
    provider().mapMessages([user("Q"), assistant(""), user("Again")], "");
    expect(logTexts()).toContainEqual(
      expect.stringMatching(/^Consecutive messages with the same role detected at index 1. This might cause API errors. \[/),
    );
  });

  test.each([
    ["  \n ", undefined],
    ["  Be brief \n", "Be brief"],
  ])("system text %j gives the system prompt %j", (system, expected) => {
    expect(provider().mapMessages([user("Hi")], system).system).toBe(expected);
  });
});

describe("Anthropic request on the wire", () => {
  test("carries the key, the API version and the browser-access header, and exactly the stated body", async () => {
    ctx.server.reply({ body: anthropicStream(anthropicMessage([{ text: ["ok"] }], "end_turn")) });
    const long = "x".repeat(120);
    await streamReply(
      provider(),
      sendRequest({
        messages: [user(long)],
        modelConfig: { modelName: "claude-3-5-sonnet-20241022", systemMessage: "  Sys  ", maxTokens: 8192 },
        tools: [
          { name: "lookup", description: "Looks up", parameters: { type: "object", properties: { q: {} }, required: ["q"], $schema: "x" } },
          { name: "bare", description: "" },
        ],
      }),
    );
    const [request] = ctx.server.requests;
    expect([request.method, request.path]).toEqual(["POST", "/v1/messages"]);
    expect(request.headers).toMatchObject({
      "x-api-key": KEY,
      "anthropic-version": "2023-06-01",
      "anthropic-dangerous-direct-browser-access": "true",
    });
    expect(request.headers["authorization"]).toBeUndefined();
    expect(request.json).toEqual({
      model: "claude-3-5-sonnet-20241022",
      messages: [{ role: "user", content: long }],
      max_tokens: 8192,
      stream: true,
      system: "Sys",
      tools: [
        { name: "lookup", description: "Looks up", input_schema: { type: "object", properties: { q: {} }, required: ["q"] } },
        { name: "bare", description: "", input_schema: { type: "object", properties: {}, required: [] } },
      ],
    });
    const paramsLog = logTexts().find((text) => text.startsWith("ANTHROPIC Request Params:"));
    expect(paramsLog).toContain(`"content":"${"x".repeat(50)}..."`);
    expect(paramsLog).toContain('"tools":["lookup","bare"]');
  });

  test("without tools or system text sends neither, and an empty model name falls back", async () => {
    ctx.server.reply({ body: anthropicStream(anthropicMessage([{ text: ["ok"] }], "end_turn")) });
    await streamReply(provider(), sendRequest({ modelConfig: { modelName: "", systemMessage: " ", maxTokens: 7 } }));
    expect(ctx.server.requests[0].json).toEqual({
      model: "claude-default",
      messages: [{ role: "user", content: "Hello" }],
      max_tokens: 7,
      stream: true,
    });
  });
});

describe("Anthropic streamed replies", () => {
  const tool = (id: string, name: string, inputPieces: string[]) => ({ toolUse: { id, name, inputPieces } });
  const sse = (events: AnthropicEvent[], extra: Partial<ScriptedReply> = {}): ScriptedReply => ({ body: anthropicStream(events), ...extra });
  const errorEvent = { event: "error", data: { type: "error", error: { type: "overloaded_error", message: "Overloaded" } } };

  test.each<[string, ScriptedReply, ReturnType<typeof summary>]>([
    [
      "text, then two tool-use blocks, in 5-byte pieces",
      sse(
        anthropicMessage(
          [{ text: ["Checking ", "twö things"] }, tool("toolu_a", "first", ['{"q":', '"ä"}']), tool("toolu_b", "second", ["[1]"])],
          "tool_use",
        ),
        { pieceBytes: 5 },
      ),
      {
        text: "Checking twö things",
        toolCalls: [[{ id: "toolu_a", name: "first", arguments: { q: "ä" } }, { id: "toolu_b", name: "second", arguments: [1] }]],
        ending: { stopReason: "tool_use" },
      },
    ],
    [
      "a tool-use block without input deltas, and one whose input is null",
      sse(anthropicMessage([tool("toolu_a", "empty", []), tool("toolu_b", "nothing", ["null"])], "tool_use")),
      {
        text: "",
        toolCalls: [[{ id: "toolu_a", name: "empty", arguments: { _raw: "" } }, { id: "toolu_b", name: "nothing", arguments: { _raw: "null" } }]],
        ending: { stopReason: "tool_use" },
      },
    ],
    [
      'stop reason "max_tokens" while a tool-use block streams reports no call',
      sse(anthropicMessage([{ text: ["Let me"] }, tool("toolu_a", "cut", ['{"q":"un'])], "max_tokens")),
      { text: "Let me", toolCalls: [], ending: { stopReason: "max_tokens" } },
    ],
    [
      "an error event after some text",
      sse([...anthropicMessage([{ text: ["So far"] }], null, { stop: false }).slice(0, 4), errorEvent]),
      {
        text: "So far",
        toolCalls: [],
        ending: { error: `Anthropic API Error (no status): ${JSON.stringify(errorEvent.data)}` },
      },
    ],
    [
      "events out of order",
      sse([...anthropicMessage([{ text: ["One"] }], null, { stop: false }).slice(0, 4), anthropicMessage([], null)[0]]),
      { text: "One", toolCalls: [], ending: { error: 'Unexpected event order, got message_start before receiving "message_stop"' } },
    ],
    [
      "a stream that ends without message_stop",
      sse(anthropicMessage([{ text: ["Half"] }], "end_turn", { stop: false })),
      { text: "Half", toolCalls: [], ending: { error: "The Anthropic stream ended before the reply was complete." } },
    ],
    [
      "an error status with a body",
      {
        status: 400,
        body: JSON.stringify({ type: "error", error: { type: "invalid_request_error", message: "max_tokens: too large" } }),
      },
      {
        text: "",
        toolCalls: [],
        ending: {
          error: `Anthropic API Error (400): 400 ${JSON.stringify({ type: "error", error: { type: "invalid_request_error", message: "max_tokens: too large" } })}`,
        },
      },
    ],
    [
      "an error status without a body",
      { status: 401, body: "" },
      { text: "", toolCalls: [], ending: { error: "Anthropic API Error (401): 401 status code (no body)" } },
    ],
    [
      "a connection dropped mid-stream",
      sse(anthropicMessage([{ text: ["Cut here"] }], null, { stop: false }).slice(0, 4), { cut: true }),
      { text: "Cut here", toolCalls: [], ending: { error: "Anthropic API Error (no status): Connection error." } },
    ],
    [
      "a refusal after some text fails, naming the stop reason",
      sse(anthropicMessage([{ text: ["I will not"] }], "refusal")),
      { text: "I will not", toolCalls: [], ending: { error: 'Anthropic refused the reply: stop reason "refusal"' } },
    ],
    [
      "a JSON error document in place of the stream shows the service's error",
      { body: JSON.stringify(errorEvent.data) },
      { text: "", toolCalls: [], ending: { error: `Anthropic API Error (no status): ${JSON.stringify(errorEvent.data)}` } },
    ],
  ])("%s", async (_name, reply, expected) => {
    ctx.server.reply(reply);
    const reported = await streamReply(provider(), sendRequest());
    expect(summary(reported)).toEqual(expected);
    const [onError, errorEvent] = reported.slice(-2);
    if (onError.via === "onError") {
      expect(errorEvent).toMatchObject({ via: "onEvent", type: "error", error: { message: onError.message } });
    }
    expect(reported.every((entry) => entry.via === "onError" || entry.responseId === "reply-1")).toBe(true);
    expect(logTexts().some((text) => text.includes(KEY))).toBe(false);
  });

  test("the tool calls are reported once, before completion, and logged by name", async () => {
    ctx.server.reply(sse(anthropicMessage([{ text: ["a"] }, tool("toolu_a", "first", ["{}"])], "tool_use")));
    const reported = await streamReply(provider(), sendRequest());
    expect(reported.map((entry) => (entry.via === "onError" ? "onError" : `${entry.via}:${entry.type}`))).toEqual([
      "onEvent:textChunk",
      "onEvent:toolCall",
      "onComplete:complete",
    ]);
    expect(logTexts()).toContain('ANTHROPIC Emitting toolCall event with calls: [["first"]]');
    expect(logTexts()).toContain('ANTHROPIC Stream finished. Stop Reason: ["tool_use"]');
  });
});

describe("Anthropic key check", () => {
  test.each<[string, ScriptedReply, boolean, string]>([
    ["an accepted key", { body: JSON.stringify({ data: [], has_more: false, first_id: null, last_id: null }) }, true, "Anthropic API key validated successfully. []"],
    [
      "a refused key",
      { status: 401, body: JSON.stringify({ type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } }) },
      false,
      "Authentication failed. Please check your Anthropic API key. []",
    ],
    [
      "another failure",
      { status: 404, body: JSON.stringify({ type: "error", error: { type: "not_found_error", message: "nope" } }) },
      false,
      'An unexpected error occurred during Anthropic API key validation: [{"kind":"NotFoundError","status":404}]',
    ],
  ])("%s", async (_name, reply, accepted, log) => {
    ctx.server.reply(reply);
    expect(await provider().validateApiKey("sk-ant-checked")).toBe(accepted);
    const [request] = ctx.server.requests;
    expect([request.method, request.path, request.headers["x-api-key"], request.headers["anthropic-version"]]).toEqual([
      "GET",
      "/v1/models",
      "sk-ant-checked",
      "2023-06-01",
    ]);
    expect(logTexts()).toContain(log);
  });

  test("construction is logged with the model", () => {
    provider();
    expect(logTexts()).toContain("AnthropicProvider initialized with model: claude-default []");
  });
});
